#pragma once

#include <cstdint>
#include <memory>
#include <xcb/xcb.h>

// The main window's own record as the window manager reads it: its EWMH states (always on top, out
// of the taskbar) and its Motif decoration hint (the title bar), kept as wanted and told to the
// native window. Never creates a native window.
//
// Rules:
// - A window that a window manager manages changes state through the window manager (a
//   _NET_WM_STATE message to the root); an unmapped one, or one mapped while no window manager
//   runs, carries its states in its own _NET_WM_STATE, which a window manager reads when it
//   takes the window. Its other states there are kept.
// - About to be mapped, the window carries every wanted state, and the decoration hint when its
//   title bar is hidden.
// - A window manager that arrives while the window is mapped may have read the window's record
//   before the last changes: the record is written again, and each state asked of it as well.
// UI thread only.
class X11WindowStates
{
public:
    using WindowId = std::uint32_t;

    enum State : std::uint8_t {
        Above = 1,
        SkipTaskbar = 2
    };

    // Where the record goes: the X server, or a test's list.
    class Writer
    {
    public:
        virtual ~Writer();
        // `states` into the window's _NET_WM_STATE; what else it lists stays.
        virtual void writeStates(WindowId window, std::uint8_t states) = 0;
        virtual void askWindowManager(WindowId window, State state, bool on) = 0;
        virtual void writeDecorations(WindowId window, bool titleBarHidden) = 0;
    };
    // Writes through `connection`; none without EWMH's atoms for the states.
    static std::unique_ptr<Writer> xcbWriter(xcb_connection_t *connection);

    // `writer` outlives this record.
    explicit X11WindowStates(Writer &writer);

    bool wants(State state) const { return (m_states & state) != 0; }
    bool titleBarHidden() const { return m_titleBarHidden; }

    // The native window now (0 for none), and whether it is shown (mapped, or about to be).
    void windowIs(WindowId window);
    void mappedIs(bool mapped);
    // A window manager started, or replaced the one before; or the last one went.
    void windowManagerArrived();
    void windowManagerLeft() { m_windowManager = false; }

    void want(State state, bool on);
    void wantTitleBarHidden(bool hidden);
    // The native window is about to be mapped.
    void mapping();

private:
    Writer &m_writer;
    WindowId m_window = 0;
    bool m_mapped = false;
    bool m_windowManager = false;
    std::uint8_t m_states = 0;
    bool m_titleBarHidden = false;

    bool throughWindowManager() const { return m_mapped && m_windowManager; }
};
