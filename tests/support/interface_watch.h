#pragma once

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace testsupport {

// Watches the interface thread from a thread of its own: every few milliseconds it asks the
// interface thread's event loop to answer, and keeps the longest time an ask went unanswered.
// Measured outside the interface thread, a stall counts while it lasts, not only once the loop
// runs again. Reads the longest wait on any thread.
class InterfaceWatch final
{
public:
    explicit InterfaceWatch(std::chrono::milliseconds every = std::chrono::milliseconds(5))
    {
        m_thread.reset(QThread::create([this, every] { watch(every); }));
        m_thread->start();
    }
    ~InterfaceWatch()
    {
        m_stop = true;
        m_thread->wait();
        // An ask still queued refers to this object: let it run now that the watch has ended.
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    }
    InterfaceWatch(const InterfaceWatch &) = delete;
    InterfaceWatch &operator=(const InterfaceWatch &) = delete;

    qint64 longestMs() const { return m_longest.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void watch(std::chrono::milliseconds every)
    {
        while (!m_stop) {
            const Clock::time_point asked = Clock::now();
            m_answered = false;
            QMetaObject::invokeMethod(
                    qApp, [this] { m_answered = true; }, Qt::QueuedConnection);
            while (!m_answered && !m_stop) {
                QThread::msleep(1);
                note(asked);
            }
            note(asked);
            QThread::msleep(std::chrono::duration_cast<std::chrono::milliseconds>(every).count());
        }
    }
    void note(Clock::time_point asked)
    {
        if (m_stop && !m_answered)
            return; // the test ended the watch, not a stall
        const qint64 waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        qint64 longest = m_longest.load();
        while (waited > longest && !m_longest.compare_exchange_weak(longest, waited)) {}
    }

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_answered = false;
    std::atomic<qint64> m_longest = 0;
};

} // namespace testsupport
