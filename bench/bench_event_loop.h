#pragma once

// The interface thread's event loop under a benchmark: how long it goes without turning, seen
// from inside and from another thread, and running it until a condition holds.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

// The widest stall of the interface thread as another thread sees it: every 5 ms that thread
// posts an event to an object of the interface thread and waits for it to be handled, as a window
// system's or a client's request waits for the program. The wait of the slowest one.
class OutsideStallMeter
{
public:
    OutsideStallMeter()
        : m_probe(std::make_unique<QObject>())
        , m_thread([this] { probe(); })
    {}
    ~OutsideStallMeter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_answered.notify_all();
        m_thread.join();
    }
    OutsideStallMeter(const OutsideStallMeter &) = delete;
    OutsideStallMeter &operator=(const OutsideStallMeter &) = delete;

    qint64 widestMs() const
    {
        std::lock_guard lock(m_mutex);
        return m_widest;
    }

private:
    void probe()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            QElapsedTimer waited;
            waited.start();
            m_pending = true;
            QMetaObject::invokeMethod(
                    m_probe.get(),
                    [this] {
                        std::lock_guard answered(m_mutex);
                        m_pending = false;
                        m_answered.notify_all();
                    },
                    Qt::QueuedConnection);
            m_answered.wait(lock, [this] { return !m_pending || m_stop; });
            if (!m_pending)
                m_widest = std::max(m_widest, waited.elapsed());
            m_answered.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_stop; });
        }
    }

    std::unique_ptr<QObject> m_probe; // lives on the interface thread
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_pending = false;
    bool m_stop = false;
    qint64 m_widest = 0;
    std::thread m_thread;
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
