#include "plugins/x11/x11_window_states.h"

#include "plugins/x11/x11_atoms.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

class XcbWriter final : public X11WindowStates::Writer
{
public:
    explicit XcbWriter(xcb_connection_t *connection)
        : m_connection(connection)
        , m_netWmState(x11::internAtom(connection, "_NET_WM_STATE"))
        , m_above(x11::internAtom(connection, "_NET_WM_STATE_ABOVE"))
        , m_skipTaskbar(x11::internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"))
        , m_motifHints(x11::internAtom(connection, "_MOTIF_WM_HINTS"))
    {}

    bool ewmh() const
    {
        return m_netWmState != XCB_ATOM_NONE && m_above != XCB_ATOM_NONE
                && m_skipTaskbar != XCB_ATOM_NONE;
    }

    void writeStates(X11WindowStates::WindowId window, std::uint8_t states) override
    {
        if (!ewmh() || window == 0)
            return;
        std::vector<xcb_atom_t> atoms = x11::atomList(m_connection, window, m_netWmState);
        const auto apply = [&atoms](xcb_atom_t atom, bool on) {
            std::erase(atoms, atom);
            if (on)
                atoms.push_back(atom);
        };
        apply(m_above, (states & X11WindowStates::Above) != 0);
        apply(m_skipTaskbar, (states & X11WindowStates::SkipTaskbar) != 0);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_netWmState,
                            XCB_ATOM_ATOM, 32, uint32_t(atoms.size()), atoms.data());
        xcb_flush(m_connection);
    }

    void askWindowManager(X11WindowStates::WindowId window, X11WindowStates::State state,
                          bool on) override
    {
        if (!ewmh() || window == 0)
            return;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_netWmState;
        event.data.data32[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.data.data32[1] = state == X11WindowStates::Above ? m_above : m_skipTaskbar;
        event.data.data32[2] = 0;
        event.data.data32[3] = 1; // source: a normal application
        xcb_send_event(m_connection, 0, x11::rootOf(m_connection),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    void writeDecorations(X11WindowStates::WindowId window, bool titleBarHidden) override
    {
        if (window == 0 || m_motifHints == XCB_ATOM_NONE)
            return;
        // flags (decorations given), functions, decorations (none, or all), input mode, status.
        constexpr std::uint32_t kDecorationsFlag = 1u << 1;
        const std::uint32_t hints[5] = {kDecorationsFlag, 0, titleBarHidden ? 0u : 1u, 0, 0};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_motifHints, m_motifHints,
                            32, 5, hints);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection;
    xcb_atom_t m_netWmState;
    xcb_atom_t m_above;
    xcb_atom_t m_skipTaskbar;
    xcb_atom_t m_motifHints;
};

} // namespace

X11WindowStates::Writer::~Writer() = default;

std::unique_ptr<X11WindowStates::Writer> X11WindowStates::xcbWriter(xcb_connection_t *connection)
{
    return std::make_unique<XcbWriter>(connection);
}

X11WindowStates::X11WindowStates(Writer &writer)
    : m_writer(writer)
{}

void X11WindowStates::windowIs(WindowId window)
{
    m_window = window;
    if (window == 0)
        m_mapped = false;
}

void X11WindowStates::mappedIs(bool mapped)
{
    m_mapped = mapped && m_window != 0;
}

void X11WindowStates::windowManagerArrived()
{
    m_windowManager = true;
    if (!m_mapped)
        return;
    // It may have taken the window before, from a record that missed the last changes.
    m_writer.writeStates(m_window, m_states);
    for (const State state : {Above, SkipTaskbar})
        m_writer.askWindowManager(m_window, state, wants(state));
}

void X11WindowStates::want(State state, bool on)
{
    m_states = on ? (m_states | state) : (m_states & ~state);
    if (m_window == 0)
        return; // carried into the mapping
    if (throughWindowManager())
        m_writer.askWindowManager(m_window, state, on);
    else
        m_writer.writeStates(m_window, m_states);
}

void X11WindowStates::wantTitleBarHidden(bool hidden)
{
    if (hidden == m_titleBarHidden)
        return;
    m_titleBarHidden = hidden;
    // One not created yet gets the hint when it is mapped.
    if (m_window != 0)
        m_writer.writeDecorations(m_window, hidden);
}

void X11WindowStates::mapping()
{
    if (m_window == 0)
        return;
    m_writer.writeStates(m_window, m_states);
    if (m_titleBarHidden)
        m_writer.writeDecorations(m_window, true);
}
