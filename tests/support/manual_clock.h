#pragma once

#include "core/clock.h"

// A clock that moves only when the test says so, or by a step at every reading (time passing
// while long work runs).
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000))
        : m_now(std::move(start))
    {}

    QDateTime now() const override
    {
        const QDateTime at = m_now;
        m_now = m_now.addMSecs(m_step);
        return at;
    }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }
    void set(QDateTime now) { m_now = std::move(now); }
    void stepEachReading(qint64 ms) { m_step = ms; }

private:
    mutable QDateTime m_now;
    qint64 m_step = 0;
};
