#include "plugins/x11_focus_tracker.h"

#include <algorithm>
#include <utility>

X11FocusTracker::X11FocusTracker(std::function<bool(WindowId)> isProgramDialog)
    : m_isProgramDialog(std::move(isProgramDialog))
{}

void X11FocusTracker::mainWindowIs(WindowId window)
{
    m_main = window;
}

void X11FocusTracker::windowGone(WindowId window)
{
    if (window == 0)
        return;
    // What the window manager does next is its fallback for that window, not the user's act.
    m_pressed = false;
    // The record may still name it after it went; it was the program's.
    m_gone[m_goneNext] = window;
    m_goneNext = (m_goneNext + 1) % m_gone.size();
}

void X11FocusTracker::userPressed()
{
    m_pressed = true;
}

X11FocusTracker::Decision X11FocusTracker::focusRefused()
{
    // Each of these asked for the focus as of the user's last action in the program.
    if (m_state != State::Asked && m_state != State::DialogClosed)
        return Decision::Nothing;
    m_state = State::Away;
    return Decision::Blur;
}

X11FocusTracker::Decision X11FocusTracker::leftFor(WindowId active)
{
    if (m_pressed) {
        m_state = State::Away;
        return Decision::Blur;
    }
    m_state = State::Asked;
    m_askedOver = active;
    return Decision::FocusAgain;
}

X11FocusTracker::Decision X11FocusTracker::askingBack(bool lastPressInProgram)
{
    if (m_state != State::Asked)
        return Decision::Nothing;
    if (!m_pressed || lastPressInProgram)
        return Decision::FocusAgain;
    m_state = State::Away;
    return Decision::Blur;
}

void X11FocusTracker::mainWindowHidden()
{
    m_state = State::Away;
}

void X11FocusTracker::dialogClosed()
{
    m_state = State::DialogClosed;
    m_pressed = false;
}

X11FocusTracker::Decision X11FocusTracker::programDialogFocused(WindowId dialog)
{
    // The window manager records the dialog too; it may only be read once the user has left it.
    return m_isProgramDialog(dialog) ? activeWindowIs(dialog) : Decision::Nothing;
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
        if (m_pressed && active != 0)
            return Decision::Blur;
        // The window manager answers the request, or goes on with its fallback meanwhile: asked
        // again over each other window it falls back to.
        m_state = State::Asked;
        if (active == 0 || active == m_askedOver)
            return Decision::Nothing;
        m_askedOver = active;
        return Decision::FocusAgain;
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
