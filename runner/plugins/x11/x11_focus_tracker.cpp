#include "plugins/x11/x11_focus_tracker.h"

#include <algorithm>
#include <utility>

X11FocusTracker::X11FocusTracker(const X11UserClock &clock,
                                 std::function<bool(WindowId)> isProgramDialog)
    : m_clock(clock)
    , m_isProgramDialog(std::move(isProgramDialog))
{}

void X11FocusTracker::mainWindowIs(WindowId window)
{
    m_main = window;
}

void X11FocusTracker::windowGone(WindowId window)
{
    if (window == 0)
        return;
    // The record may still name it after it went; it was the program's.
    m_gone[m_goneNext] = window;
    m_goneNext = (m_goneNext + 1) % m_gone.size();
}

bool X11FocusTracker::pressedElsewhereSince(std::uint64_t presses) const
{
    return m_clock.presses() != presses && !m_clock.lastPressInProgram();
}

void X11FocusTracker::markPresses()
{
    m_mark = m_clock.presses();
}

X11FocusTracker::Decision X11FocusTracker::focusRefused()
{
    // Each of these asked for the focus as of the user's last action in the program.
    if (m_state != State::Asked && m_state != State::DialogClosed)
        return Decision::Nothing;
    m_state = State::Away;
    return Decision::Blur;
}

X11FocusTracker::Decision X11FocusTracker::askBackOver(WindowId active)
{
    m_state = State::Asked;
    m_askedOver = active;
    return Decision::FocusAgain;
}

X11FocusTracker::Decision X11FocusTracker::leftFor(WindowId active)
{
    if (!pressedElsewhere())
        return askBackOver(active);
    m_state = State::Away;
    return Decision::Blur;
}

X11FocusTracker::Decision X11FocusTracker::askingBack()
{
    if (m_state != State::Asked)
        return Decision::Nothing;
    if (!pressedElsewhere())
        return Decision::FocusAgain;
    m_state = State::Away;
    return Decision::Blur;
}

void X11FocusTracker::mainWindowHidden()
{
    m_state = State::Away;
    m_focusAsked.reset();
}

void X11FocusTracker::focusAskedBeforeMapping()
{
    m_focusAsked = m_clock.clicks();
}

bool X11FocusTracker::focusAtMapping()
{
    const std::optional<std::uint64_t> asked = std::exchange(m_focusAsked, std::nullopt);
    return asked && (m_clock.clicks() == *asked || m_clock.lastPressInProgram());
}

void X11FocusTracker::dialogClosed()
{
    m_state = State::DialogClosed;
    markPresses();
}

X11FocusTracker::Decision X11FocusTracker::programWindowFocused(WindowId window)
{
    // The window manager records it too; it may only be read once the user has left it.
    if (window != 0 && (window == m_main || m_isProgramDialog(window)))
        return activeWindowIs(window);
    return Decision::Nothing;
}

X11FocusTracker::Decision X11FocusTracker::programLostKeyboard()
{
    if (m_state != State::Between)
        return Decision::Nothing;
    // With nothing pressed elsewhere, the window manager took the keyboard on its own (a new
    // frame): the focus is asked back.
    return leftFor(0);
}

X11FocusTracker::Decision X11FocusTracker::activeWindowIs(WindowId active)
{
    if (active != 0 && active == m_main) {
        // Presses before this were the user's way here.
        if (m_state != State::WithUser)
            markPresses();
        m_state = State::WithUser;
        return Decision::Nothing;
    }
    const State before = std::exchange(m_state, State::Away);
    const bool dialog = active != 0
            && (m_isProgramDialog(active)
                || std::find(m_gone.begin(), m_gone.end(), active) != m_gone.end());
    switch (before) {
    case State::Away:
        return Decision::Nothing;
    case State::DialogClosed:
        if (active == 0 || dialog) {
            m_state = State::DialogClosed;
            return Decision::Nothing;
        }
        return leftFor(active);
    case State::Asked:
        if (dialog)
            return Decision::Nothing;
        if (pressedElsewhere() && active != 0)
            return Decision::Blur;
        // The window manager answers the request, or goes on with its fallback meanwhile: asked
        // again over each other window it falls back to.
        if (active == 0 || active == m_askedOver) {
            m_state = State::Asked;
            return Decision::Nothing;
        }
        return askBackOver(active);
    case State::WithUser:
    case State::Between:
        if (active == 0) {
            m_state = State::Between;
            return Decision::Nothing;
        }
        return dialog ? Decision::Nothing : leftFor(active);
    }
    return Decision::Nothing;
}
