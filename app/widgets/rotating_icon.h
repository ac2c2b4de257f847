#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// A Material icon drawn turned by an angle (degrees, clockwise) about its centre: the fold arrows
// of the result cards and of the reasoning box, whose folds drive the angle. The glyph is drawn
// once per colour and pixel ratio; a turn only repaints.
class RotatingIcon final : public QWidget
{
    Q_OBJECT

public:
    RotatingIcon(QString iconName, const QColor &color, int size, QWidget *parent = nullptr);

    double angle() const { return m_angle; }
    void setAngle(double degrees);
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    QColor m_color;
    int m_size;
    double m_angle = 0.0;
    QPixmap m_glyph;
};
