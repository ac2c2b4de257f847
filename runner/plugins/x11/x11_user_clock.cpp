/*
 * Keeps press counts and server times, and derives from them whose press came last and when the
 * raw selection must change.
 */
#include "plugins/x11/x11_user_clock.h"

void X11UserClock::pressedAnywhere(Time time, Press press)
{
    ++m_presses;
    if (press == Press::Button)
        ++m_clicks;
    m_lastPressTime = time;
}

void X11UserClock::pressedInProgram(Time time)
{
    // Zero means no press yet; later() would prefer it to a first time above 0x80000000.
    m_lastUserTime = m_lastUserTime == 0 ? time : later(m_lastUserTime, time);
}

bool X11UserClock::lastPressInProgram() const
{
    if (m_lastUserTime == 0)
        return false;
    return m_presses == 0 || later(m_lastUserTime, m_lastPressTime) == m_lastUserTime;
}

void X11UserClock::setWindowShown(bool shown)
{
    m_windowShown = shown;
}

void X11UserClock::setDecisionWaiting(bool waiting)
{
    m_decisionWaiting = waiting;
}

std::optional<bool> X11UserClock::takeSelectionChange()
{
    if (wantsRawPresses() == m_selected)
        return std::nullopt;
    m_selected = wantsRawPresses();
    return m_selected;
}

X11UserClock::Time X11UserClock::later(Time a, Time b)
{
    // The unsigned difference wraps: from 0xFFFFFFF0 to 0x10 it is 32, so b is later.
    return std::int32_t(b - a) > 0 ? b : a;
}
