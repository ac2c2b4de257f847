#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// A pill-shaped chip that runs an action: a 14 px icon and a 12 px semibold label in the given
// colour, on a ground of that colour at 10 % with a 1 px border at 30 %. A click anywhere on it,
// or Space while it has the focus, runs the action. Stateless.
class ActionChipWidget final : public QAbstractButton
{
    Q_OBJECT

public:
    ActionChipWidget(const QString &icon, const QString &label, std::function<void()> onTap,
                     const QColor &color, QWidget *parent = nullptr);

    const QString &iconName() const { return m_icon; }
    const QColor &color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    std::function<void()> m_onTap;
    QColor m_color;
    bool m_hovered = false;
};
