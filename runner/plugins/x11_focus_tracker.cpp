#include "plugins/x11_focus_tracker.h"

#include <utility>

X11FocusTracker::X11FocusTracker(std::function<bool(WindowId)> isProgramDialog)
    : m_isProgramDialog(std::move(isProgramDialog))
{}

void X11FocusTracker::mainWindowIs(WindowId window)
{
    if (window == m_main)
        return;
    if (m_state == State::WithUser || m_state == State::Between) {
        m_former = m_main;
        m_state = m_former != 0 ? State::Replacing : State::Recreated;
    }
    m_main = window;
}

void X11FocusTracker::windowGone(WindowId window)
{
    if (window == 0 || window != m_former)
        return;
    m_former = 0;
    if (m_state == State::Replacing)
        m_state = State::Recreated;
}

void X11FocusTracker::mainWindowHidden()
{
    m_state = State::Away;
}

void X11FocusTracker::mainWindowMapped()
{
    // The window manager's fallback for the old window came before the new one was mapped.
    if (m_state == State::Recreated)
        m_state = State::WithUser;
}

void X11FocusTracker::dialogClosed()
{
    m_state = State::DialogClosed;
}

X11FocusTracker::Decision X11FocusTracker::programLostKeyboard()
{
    if (m_state != State::Between)
        return Decision::Nothing;
    m_state = State::Away;
    return Decision::Blur;
}

X11FocusTracker::Decision X11FocusTracker::activeWindowIs(WindowId active)
{
    if (active != 0 && active == m_main) {
        m_state = State::WithUser;
        return Decision::Nothing;
    }
    const State before = std::exchange(m_state, State::Away);
    const bool dialog = active != 0 && m_isProgramDialog(active);
    switch (before) {
    case State::Away:
        return Decision::Nothing;
    case State::Recreated:
        return dialog ? Decision::Nothing : Decision::FocusAgain;
    case State::Replacing:
        if (active == 0 || active == m_former) {
            m_state = State::Replacing;
            return Decision::Nothing;
        }
        return dialog ? Decision::Nothing : Decision::Blur;
    case State::DialogClosed:
        if (active == 0 || dialog) {
            m_state = State::DialogClosed;
            return Decision::Nothing;
        }
        return Decision::FocusAgain;
    case State::WithUser:
    case State::Between:
        if (active == 0) {
            m_state = State::Between;
            return Decision::Nothing;
        }
        return dialog ? Decision::Nothing : Decision::Blur;
    }
    return Decision::Nothing;
}
