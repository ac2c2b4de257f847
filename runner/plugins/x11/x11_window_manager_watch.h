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
//   server answers it, which may be ahead of the events the program has handled (a stalled
//   interface, or events not yet read off the connection): read as each notice is handled, every
//   notice of a batch would give the last one's value, before the presses that came between. So
//   the read is asked as a notice comes, with a marker behind it in the event stream, and the
//   value is taken only when the marker comes, once every event before the answer is handled.
//   One read at a time; notices that come while it is under way ask for one more after it.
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

    // A notice that the record changed, at the server's `time`: true when a read is to be asked
    // now (none is under way).
    bool recordNoticed(Time time);
    // The read under way is answered (its marker came).
    struct Answered
    {
        Time noticedAt; // the last notice the read answers
        bool readAgain; // a notice came after the read was asked
    };
    Answered recordRead();
    bool reading() const { return m_reading; }

private:
    WindowId m_check = 0;
    bool m_keepsRecord = false;
    bool m_reading = false;
    bool m_noticedSince = false;
    Time m_noticedAt = 0;
    Time m_readFor = 0;
};
