/*
 * Grants turns through one flag: acquire sets it, release clears it and queues the signal that
 * wakes waiters.
 */
#include "db/private_engines_lock.h"

#include <qcorosignal.h>

QCoro::Task<> PrivateEnginesLock::acquire()
{
    // A loop, since one release wakes every waiter and the first to resume sets the flag again.
    while (m_held)
        co_await qCoro(this, &PrivateEnginesLock::released);
    m_held = true;
}

void PrivateEnginesLock::release()
{
    m_held = false;
    QMetaObject::invokeMethod(this, &PrivateEnginesLock::released, Qt::QueuedConnection);
}
