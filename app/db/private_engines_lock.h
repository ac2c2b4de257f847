#pragma once

#include <QObject>
#include <qcorotask.h>

// Lets the private engines store's operations run one at a time: a write keeps its transaction
// open while it waits for the secure store, and nothing else may see or touch the table
// meanwhile. Owned by the store; UI thread only.
class PrivateEnginesLock final : public QObject
{
    Q_OBJECT

public:
    // Holds the lock while it lives.
    class Turn
    {
    public:
        explicit Turn(PrivateEnginesLock &lock)
            : m_lock(lock)
        {}
        ~Turn() { m_lock.release(); }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        PrivateEnginesLock &m_lock;
    };

    QCoro::Task<> acquire();
    // Waiters resume from the event loop, never inside the releasing coroutine.
    void release();

Q_SIGNALS:
    void released();

private:
    bool m_held = false;
};
