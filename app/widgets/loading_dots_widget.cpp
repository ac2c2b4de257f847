/*
 * Paints three dots from one looping phase. Showing the widget starts the animation and hiding it
 * stops it; each new value is stored in m_t and asks for a repaint, in which dotScale() turns the
 * phase into a radius per dot.
 */
#include "widgets/loading_dots_widget.h"

#include "theme/theme_tokens.h"

#include <QPainter>

#include <cmath>
#include <numbers>

LoadingDotsWidget::LoadingDotsWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kCycleMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toDouble();
        update();
    });
}

double LoadingDotsWidget::dotScale(double t, int index)
{
    // For t = 0.8 and index 1, 1.1 wraps to 0.1 and the scale is about 0.79. The absolute sine
    // peaks twice a cycle, so a dot swells every 600 ms.
    const double shifted = std::fmod(t + 0.3 * index, 1.0);
    return 0.5 + 0.5 * std::abs(std::sin(2.0 * std::numbers::pi * shifted));
}

QSize LoadingDotsWidget::sizeHint() const
{
    return {3 * (kDotSize + 2 * kDotSpacing), kDotSize + 2 * kDotSpacing};
}

void LoadingDotsWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation.start(); // only animates while on screen: hidden dots cost nothing
}

void LoadingDotsWidget::hideEvent(QHideEvent *event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}

void LoadingDotsWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color(theme::colors::primary));
    // Cells of 6 px put the centres at 3, 9 and 15.
    const double cell = kDotSize + 2 * kDotSpacing;
    const double centreY = height() / 2.0;
    for (int i = 0; i < 3; ++i) {
        const double radius = kDotSize / 2.0 * dotScale(m_t, i);
        painter.drawEllipse(QPointF(cell * i + cell / 2.0, centreY), radius, radius);
    }
}
