#pragma once

#include <QObject>
#include <qcorotask.h>

namespace core {

// Lets coroutines of one thread take turns: acquire() resumes once no one holds the lock, and
// waiters resume from the event loop, in arrival order, never inside the releasing coroutine.
// Interface thread only.
class TurnLock final : public QObject
{
    Q_OBJECT

public:
    // Holds an acquired lock while it lives.
    class Turn
    {
    public:
        explicit Turn(TurnLock &lock)
            : m_lock(lock)
        {}
        ~Turn() { m_lock.release(); }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        TurnLock &m_lock;
    };

    QCoro::Task<> acquire();
    void release();

Q_SIGNALS:
    void released();

private:
    bool m_held = false;
};

} // namespace core
