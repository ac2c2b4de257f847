#include "host_api/window_control.h"

WindowListener::~WindowListener() = default;

WindowControl::~WindowControl() = default;

void WindowControl::setTitleBarHidden(bool) {}

void WindowControl::addListener(WindowListener *listener)
{
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void WindowControl::removeListener(WindowListener *listener)
{
    m_listeners.removeAll(listener);
}

void WindowControl::setListenerGate(std::function<bool(WindowListener *)> gate)
{
    m_gate = std::move(gate);
}

void WindowControl::notify(void (WindowListener::*event)())
{
    // Who hears the event is decided when it comes: a listener may go back to a page whose own
    // listener must not hear the same event, or remove itself or another one.
    QList<WindowListener *> listeners;
    for (WindowListener *listener : std::as_const(m_listeners)) {
        if (!m_gate || m_gate(listener))
            listeners.append(listener);
    }
    for (WindowListener *listener : std::as_const(listeners)) {
        if (m_listeners.contains(listener))
            (listener->*event)();
    }
}
