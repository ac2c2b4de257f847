/*
 * Paints a background-coloured child over a page and animates its opacity from 1 to 0, so the page
 * seems to appear. fadeIn builds the veil and a value animation owned by it; each tick passes
 * through setLevel, which requests the paintEvent that draws at the new opacity.
 */
#include "widgets/fade_veil.h"

#include "theme/theme_tokens.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

FadeVeil::FadeVeil(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"fadeInVeil"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FadeVeil::fadeIn(QWidget *page, int durationMs)
{
    auto *veil = new FadeVeil(page);
    veil->setGeometry(page->rect());
    veil->show();
    veil->raise();
    auto *fade = new QVariantAnimation(veil);
    fade->setDuration(durationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Ease-out: cubic-bezier(0, 0, 0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    fade->setEasingCurve(easeOut);
    QObject::connect(fade, &QVariantAnimation::valueChanged, veil,
                     [page, veil](const QVariant &value) {
                         // No layout holds the veil, so each tick fits it again to a page resized
                         // during the fade.
                         veil->setGeometry(page->rect());
                         veil->setLevel(value.toReal());
                     });
    // The animation is the veil's child and the veil the page's, so a page destroyed mid-fade
    // takes both along.
    QObject::connect(fade, &QAbstractAnimation::finished, veil, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FadeVeil::setLevel(qreal level)
{
    m_level = level;
    update();
}

void FadeVeil::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_level);
    painter.fillRect(rect(), theme::color(theme::colors::background));
}
