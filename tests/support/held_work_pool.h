#pragma once

// Work handed to other threads in tests: the work pool held while its work's owner goes, and the
// wait for that work's end.
#include "core/thread_work.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>

#include <memory>

namespace testsupport {

// Holds every thread of the work pool while it lives, so that work handed to the pool meanwhile
// waits in its queue: a test can destroy the work's owner before the work runs, then let it run.
class HeldWorkPool
{
public:
    HeldWorkPool()
        : m_threads(core::workPool().maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            core::workPool().start([gate = m_gate, started = m_started] {
                started->release();
                gate->acquire();
            });
        }
    }
    ~HeldWorkPool() { release(); }
    HeldWorkPool(const HeldWorkPool &) = delete;
    HeldWorkPool &operator=(const HeldWorkPool &) = delete;

    // Waits until every thread is held (a loaded machine takes its time to start them); false
    // when they were not within 30 s.
    bool holding()
    {
        if (!m_held)
            m_held = m_started->tryAcquire(m_threads, 30000);
        return m_held;
    }

    // Lets the threads go, and with them the work queued meanwhile.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate->release(m_threads);
    }

private:
    const int m_threads;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    bool m_held = false;
    bool m_released = false;
};

// Waits until the work pool and Qt's global one have ended their work, then until whatever that
// work's end posted to the interface thread has been handled (a later event comes only after
// it); false when the work had not ended within a minute.
inline bool workDrained()
{
    if (!core::workPool().waitForDone(60000) || !QThreadPool::globalInstance()->waitForDone(60000))
        return false;
    bool turned = false;
    QObject later;
    QMetaObject::invokeMethod(
            &later, [&turned] { turned = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&turned] { return turned; }, 60000);
}

} // namespace testsupport
