#pragma once

#include <cstdint>

// The window manager as it comes and goes, and its record of the active window on the root
// (EWMH: _NET_SUPPORTING_WM_CHECK names a check window that names itself; _NET_SUPPORTED lists
// _NET_ACTIVE_WINDOW when the record is kept).
//
// Rules:
// - A window manager runs while a check window is named; a new check window is a new window
//   manager (started after the program, or a replacement), whose arrival asks for the windows' own
//   records to be told again (it may have read them before the program's changes that only a
//   running window manager hears) and for the active window to be read afresh.
// - A change notice of the record carries no value, and a read gives the record as it is when the
//   read is answered: read late (a stalled interface), every notice of a batch would give the last
//   one's value as its own. The record is read once after the batch of notices, and only the last
//   notice's time counts.
// Pure bookkeeping; UI thread only.
class X11WindowManagerWatch
{
public:
    using WindowId = std::uint32_t;
    using Time = std::uint32_t;

    enum class Change : std::uint8_t {
        None,
        Arrived, // a window manager started, or another replaced it
        Left
    };

    // What the root says now: its check window (0 for none) and whether the record is kept.
    Change checked(WindowId check, bool keepsRecord);
    bool runs() const { return m_check != 0; }
    WindowId checkWindow() const { return m_check; }
    bool keepsRecord() const { return m_keepsRecord; }

    // A notice that the record changed, at the server's `time`: true when a read is to be
    // scheduled (none waits yet).
    bool recordNoticed(Time time);
    // The scheduled read is made now: the time of the last notice it answers.
    Time readingRecord();
    bool readPending() const { return m_readPending; }

private:
    WindowId m_check = 0;
    bool m_keepsRecord = false;
    bool m_readPending = false;
    Time m_noticedAt = 0;
};
