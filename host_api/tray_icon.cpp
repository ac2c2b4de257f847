#include "host_api/tray_icon.h"

TrayListener::~TrayListener() = default;
TrayIcon::~TrayIcon() = default;

void TrayIcon::addListener(TrayListener *listener)
{
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void TrayIcon::removeListener(TrayListener *listener)
{
    m_listeners.removeAll(listener);
}

void TrayIcon::notifyToggleClick()
{
    // A listener may remove itself while it is called.
    const QList<TrayListener *> listeners = m_listeners;
    for (TrayListener *listener : listeners) {
        if (m_listeners.contains(listener))
            listener->onTrayIconRightMouseDown();
    }
}
