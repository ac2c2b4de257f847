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
    return !std::exchange(m_readPending, true);
}

X11WindowManagerWatch::Time X11WindowManagerWatch::readingRecord()
{
    m_readPending = false;
    return m_noticedAt;
}
