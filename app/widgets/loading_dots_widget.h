#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Three pulsing blue dots shown while something is working. Each dot is 4 x 4 px with 1 px on
// either side; one value t runs from 0 to 1 every 1200 ms, and dot i is drawn at dotScale(t, i),
// 0.3 of a cycle behind the one before it. The animation lives and dies with the widget.
class LoadingDotsWidget final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDotSize = 4;
    static constexpr int kDotSpacing = 1;
    static constexpr int kCycleMs = 1200;

    explicit LoadingDotsWidget(QWidget *parent = nullptr);

    // 0.5 + 0.5 * |sin(2 pi ((t + 0.3 i) mod 1))|: between half and full size.
    static double dotScale(double t, int index);
    double phase() const { return m_t; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_animation;
    double m_t = 0.0;
};
