#include "plugins/x11/x11_window_manager_watch.h"

#include <utility>

X11WindowManagerWatch::Change X11WindowManagerWatch::checked(WindowId check, bool keepsRecord)
{
    const WindowId before = std::exchange(m_check, check);
    m_keepsRecord = check != 0 && keepsRecord;
    if (check == before)
        return Change::None;
    return check == 0 ? Change::Left : Change::Arrived;
}

bool X11WindowManagerWatch::recordNoticed(Time time)
{
    m_noticedAt = time;
    if (m_reading) {
        m_noticedSince = true;
        return false;
    }
    m_reading = true;
    m_noticedSince = false;
    m_readFor = time;
    return true;
}

X11WindowManagerWatch::Answered X11WindowManagerWatch::recordRead()
{
    m_reading = false;
    const Answered answered{m_readFor, m_noticedSince};
    if (m_noticedSince) {
        // The next read is asked at once, for the notices that came meanwhile.
        m_reading = true;
        m_noticedSince = false;
        m_readFor = m_noticedAt;
    }
    return answered;
}
