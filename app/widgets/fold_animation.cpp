#include "widgets/fold_animation.h"

#include "core/clock.h"

#include <QEasingCurve>

FoldAnimation::FoldAnimation(bool open, QObject *parent)
    : QVariantAnimation(parent)
    , m_open(open)
{
    setStartValue(0.0);
    setEndValue(1.0);
    setEasingCurve(QEasingCurve::InOutQuad);
    setDuration(int(intervals::scaled(kDuration).count()));
    setDirection(open ? Forward : Backward);
    setCurrentTime(open ? duration() : 0);
}

void FoldAnimation::setOpen(bool open, bool animate)
{
    const Direction direction = open ? Forward : Backward;
    m_open = open;
    if (!animate) {
        stop();
        setDirection(direction);
        setCurrentTime(open ? duration() : 0);
        return;
    }
    if (isRunning()) {
        setDirection(direction); // keeps the current time: it turns round where it is
        return;
    }
    if (currentTime() == (open ? duration() : 0))
        return; // already there
    setDirection(direction);
    start(); // from a stop a run starts at its own end: 0 forward, the duration backward
}
