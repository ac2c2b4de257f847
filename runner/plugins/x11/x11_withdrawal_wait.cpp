#include "plugins/x11/x11_withdrawal_wait.h"

#include <utility>

X11WithdrawalWait::X11WithdrawalWait(std::function<void()> mapNow)
    : m_mapNow(std::move(mapNow))
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(kBound);
    QObject::connect(&m_bound, &QTimer::timeout, [this] { boundReached(); });
}

X11WithdrawalWait::Step X11WithdrawalWait::showAsked(bool held)
{
    if (m_waiting)
        return Step::Wait;
    if (!held)
        return Step::MapNow;
    m_waiting = true;
    m_bound.start();
    return Step::Wait;
}

X11WithdrawalWait::Step X11WithdrawalWait::windowChanged(bool held)
{
    return m_waiting && !held ? Step::MapNow : Step::Wait;
}

bool X11WithdrawalWait::mapping()
{
    m_bound.stop();
    m_waiting = false;
    return std::exchange(m_focusWanted, false);
}

void X11WithdrawalWait::hidden()
{
    m_bound.stop();
    m_waiting = false;
    m_focusWanted = false;
}

bool X11WithdrawalWait::focusAsked()
{
    if (!m_waiting)
        return true;
    m_focusWanted = true;
    return false;
}

void X11WithdrawalWait::boundReached()
{
    if (m_waiting && m_mapNow)
        m_mapNow();
}
