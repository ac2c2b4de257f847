/*
 * Turns the wanted window states into X properties and messages. init() has to come first, as it
 * keeps the connection and the atoms that the writing methods use. want() only changes bits in
 * memory; writeStates() carries those bits to a window, whereas askWindowManager() sends just the
 * state and value it is given and leaves the bits alone.
 */
#include "plugins/x11_window_states.h"

#include "plugins/x11_atoms.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

bool X11WindowStates::init(xcb_connection_t *connection)
{
    m_connection = connection;
    if (!connection)
        return false;
    m_netWmState = x11::internAtom(connection, "_NET_WM_STATE");
    m_above = x11::internAtom(connection, "_NET_WM_STATE_ABOVE");
    m_skipTaskbar = x11::internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    m_motifHints = x11::internAtom(connection, "_MOTIF_WM_HINTS");
    // The Motif atom is left out of this test, so writeDecorationHints() can still work when
    // init() returns false for want of EWMH.
    m_ewmh = m_netWmState != XCB_ATOM_NONE && m_above != XCB_ATOM_NONE
            && m_skipTaskbar != XCB_ATOM_NONE;
    return m_ewmh;
}

void X11WindowStates::want(State state, bool on)
{
    // With both bits set (3), turning Above off gives 3 & ~1 = 2, so SkipTaskbar stays.
    m_states = on ? (m_states | state) : (m_states & ~state);
}

void X11WindowStates::writeStates(xcb_window_t window) const
{
    if (!m_ewmh || window == 0)
        return;
    std::vector<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, window, m_netWmState, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            // The length is in bytes and an atom takes four: 12 bytes give 3 atoms. They are
            // copied because the data lies inside the reply freed below.
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    const auto apply = [&atoms](xcb_atom_t atom, bool on) {
        // Erasing first keeps an atom that was already there from being listed twice.
        std::erase(atoms, atom);
        if (on)
            atoms.push_back(atom);
    };
    apply(m_above, wants(Above));
    apply(m_skipTaskbar, wants(SkipTaskbar));
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_netWmState, XCB_ATOM_ATOM,
                        32, uint32_t(atoms.size()), atoms.data());
    xcb_flush(m_connection);
}

void X11WindowStates::askWindowManager(xcb_window_t window, State state, bool on) const
{
    if (!m_ewmh || window == 0)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_netWmState;
    event.data.data32[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = state == Above ? m_above : m_skipTaskbar;
    event.data.data32[2] = 0;
    event.data.data32[3] = 1; // source: a normal application
    // Sent to the root window, where a window manager listens with these masks; the window meant
    // is named in event.window.
    xcb_send_event(m_connection, 0, x11::rootOf(m_connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

void X11WindowStates::writeDecorationHints(xcb_window_t window) const
{
    if (!m_connection || window == 0 || m_motifHints == XCB_ATOM_NONE)
        return;
    // flags (decorations given), functions, decorations (none, or all), input mode, status.
    constexpr std::uint32_t kDecorationsFlag = 1u << 1;
    // A hidden title bar gives {2, 0, 0, 0, 0}, a shown one {2, 0, 1, 0, 0}.
    const std::uint32_t hints[5] = {kDecorationsFlag, 0, m_titleBarHidden ? 0u : 1u, 0, 0};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_motifHints, m_motifHints, 32,
                        5, hints);
    xcb_flush(m_connection);
}
