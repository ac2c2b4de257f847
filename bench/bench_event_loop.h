#pragma once

// The interface thread's event loop under a benchmark: how long it goes without turning, and
// running it until a condition holds.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace bench {

// The widest gap between turns of the interface thread's event loop while it lives.
class StallMeter
{
public:
    StallMeter()
    {
        m_sinceTick.start();
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker,
                         [this] { m_widest = std::max(m_widest, m_sinceTick.restart()); });
        m_ticker.start();
    }
    qint64 widestMs() const { return std::max(m_widest, m_sinceTick.elapsed()); }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_widest = 0;
};

// Runs the event loop until `done` holds (checked every checkMs) or limitMs passes; says whether
// it holds.
inline bool runUntil(const std::function<bool()> &done, int limitMs, int checkMs)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(checkMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
    return done();
}

} // namespace bench
