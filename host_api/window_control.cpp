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

void WindowControl::notify(void (WindowListener::*event)())
{
    // A listener may remove itself or another one while it is told.
    const QList<WindowListener *> listeners = m_listeners;
    for (WindowListener *listener : listeners) {
        if (m_listeners.contains(listener))
            (listener->*event)();
    }
}
