#include "core/turn_lock.h"

#include <qcorosignal.h>

namespace core {

QCoro::Task<> TurnLock::acquire()
{
    while (m_held)
        co_await qCoro(this, &TurnLock::released);
    m_held = true;
}

void TurnLock::release()
{
    m_held = false;
    QMetaObject::invokeMethod(this, &TurnLock::released, Qt::QueuedConnection);
}

} // namespace core
