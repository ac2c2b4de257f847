#pragma once

#include <cstdint>
#include <xcb/xcb.h>

// The window's EWMH states (always on top, out of the taskbar) and its Motif decoration hint (the
// title bar), kept as wanted and written to the native window: through the window manager while
// it manages the window, into the window's own properties while it is unmapped, which the window
// manager reads when it maps it. Never creates a native window. UI thread only.
class X11WindowStates
{
public:
    enum State : std::uint8_t {
        Above = 1,
        SkipTaskbar = 2
    };

    // Looks the atoms up; false without EWMH (the states are then kept but not written).
    bool init(xcb_connection_t *connection);

    bool wants(State state) const { return (m_states & state) != 0; }
    bool wantsAny() const { return m_states != 0; }
    void want(State state, bool on);
    bool titleBarHidden() const { return m_titleBarHidden; }
    void wantTitleBarHidden(bool hidden) { m_titleBarHidden = hidden; }

    // The wanted states into the unmapped `window`'s _NET_WM_STATE, its other states kept.
    void writeStates(xcb_window_t window) const;
    // One state changed on the mapped `window`, asked of the window manager.
    void askWindowManager(xcb_window_t window, State state, bool on) const;
    void writeDecorationHints(xcb_window_t window) const;

private:
    xcb_connection_t *m_connection = nullptr;
    bool m_ewmh = false;
    std::uint8_t m_states = 0;
    bool m_titleBarHidden = false;
    xcb_atom_t m_netWmState = XCB_ATOM_NONE;
    xcb_atom_t m_above = XCB_ATOM_NONE;
    xcb_atom_t m_skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t m_motifHints = XCB_ATOM_NONE;
};
