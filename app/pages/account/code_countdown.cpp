#include "pages/account/code_countdown.h"

#include "core/clock.h"

using namespace Qt::StringLiterals;

CodeCountdown::CodeCountdown(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &CodeCountdown::tick);
}

void CodeCountdown::start()
{
    m_remaining = kSeconds;
    m_timer.start(intervals::scaled(kTick));
    Q_EMIT changed();
}

QString CodeCountdown::label(const QString &idleText) const
{
    return m_remaining > 0 ? QString::number(m_remaining) + u's' : idleText;
}

void CodeCountdown::tick()
{
    if (m_remaining > 0)
        --m_remaining;
    if (m_remaining == 0)
        m_timer.stop();
    Q_EMIT changed();
}
