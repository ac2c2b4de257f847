#pragma once

#include "host_api/host_api_export.h"

#include <QList>
#include <QString>

#include <functional>

// One row of the tray icon's menu: a label with a click action, or a separator (disabled).
struct TrayMenuItem
{
    QString label;
    std::function<void()> onClick;
    bool separator = false;

    static TrayMenuItem row(QString label, std::function<void()> onClick)
    {
        return {std::move(label), std::move(onClick), false};
    }
    static TrayMenuItem divider() { return {{}, {}, true}; }
};

// Receives the clicks on the icon itself; the menu's rows carry their own actions.
class HOST_API_EXPORT TrayListener
{
public:
    virtual ~TrayListener();
    // The click that toggles the window: the primary button on Linux, where the secondary one
    // opens the menu.
    virtual void onTrayIconRightMouseDown() {}
};

// The application's icon in the system tray (the menu bar) with its context menu, and the
// system's light or dark appearance the icon image follows. Main thread only; lives until exit.
class HOST_API_EXPORT TrayIcon
{
public:
    static constexpr const char *kPluginName = "tray_manager";

    virtual ~TrayIcon();

    // Takes the icon out of the tray.
    virtual void destroy() = 0;
    // Shows the icon with the image at `path` (a file or a ":/" resource).
    virtual void setIcon(const QString &path) = 0;
    // Replaces the whole context menu.
    virtual void setContextMenu(QList<TrayMenuItem> items) = 0;

    virtual bool isDarkAppearance() const = 0;
    // Called on every switch between light and dark; replaces the previous callback.
    virtual void setAppearanceChangedCallback(std::function<void()> callback) = 0;

    // Listeners are not owned; remove one before it dies.
    void addListener(TrayListener *listener);
    void removeListener(TrayListener *listener);

protected:
    void notifyToggleClick();

private:
    QList<TrayListener *> m_listeners;
};
