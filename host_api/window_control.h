#pragma once

#include "host_api/host_api_export.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

// Receives the main window's events. Called on the main thread.
class HOST_API_EXPORT WindowListener
{
public:
    virtual ~WindowListener();
    virtual void onWindowFocus() {}
    virtual void onWindowBlur() {}
    virtual void onWindowMoved() {}
    virtual void onWindowResized() {}
    // The user closed the window; it is hidden unless close was prevented when the close came,
    // and the process goes on.
    virtual void onWindowClose() {}
    virtual void onWindowMinimize() {}
};

// Control over the one main window: sizes and limits, placement, stacking, taskbar, opacity,
// visibility and focus, and its events. Sizes are the window's content; positions are the
// top-left corner of its frame, in screen points. Main thread only; lives until exit.
class HOST_API_EXPORT WindowControl
{
public:
    static constexpr const char *kPluginName = "window_manager";

    virtual ~WindowControl();

    // Prepares the facility; false when there is no window to control.
    virtual bool ensureInitialized() = 0;

    virtual bool isVisible() const = 0;
    virtual bool isFocused() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;

    virtual QSizeF size() const = 0;
    virtual void setSize(QSizeF size) = 0;
    virtual void setMinimumSize(QSizeF size) = 0;
    virtual void setMaximumSize(QSizeF size) = 0;
    virtual QPointF position() const = 0;
    virtual void setPosition(QPointF position) = 0;
    // Centres the window on the screen under the pointer.
    virtual void center() = 0;

    virtual void setAlwaysOnTop(bool on) = 0;
    virtual void setSkipTaskbar(bool on) = 0;
    virtual void setOpacity(double opacity) = 0;
    // Hides or brings back the window manager's title bar and frame. Where the window cannot lose
    // its frame this does nothing.
    virtual void setTitleBarHidden(bool hidden);
    // While on, the close button only tells the listeners; the window stays as it is. A close
    // is refused or let through as the switch stood when it came, whatever a listener changes
    // while it is told.
    virtual void setPreventClose(bool on) = 0;
    virtual bool isPreventClose() const = 0;

    // Listeners are not owned; remove one before it dies.
    void addListener(WindowListener *listener);
    void removeListener(WindowListener *listener);

protected:
    void notify(void (WindowListener::*event)());

private:
    QList<WindowListener *> m_listeners;
};
