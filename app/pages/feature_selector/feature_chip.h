#pragma once

#include <QString>
#include <QWidget>

// One candidate of the feature chooser: the feature's icon and its label, drawn as a rounded
// chip. The highlighted chip is filled with the accent colour; the others are outlined. A click
// reports clicked(); the chip never takes the keyboard focus, so the chooser keeps its keys.
// Owned by the chooser page; UI thread only.
class FeatureChip final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIconSize = 18;

    FeatureChip(const QString &icon, const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont textFont() const;

    QString m_icon;
    QString m_text;
    bool m_selected = false;
    bool m_pressed = false;
};
