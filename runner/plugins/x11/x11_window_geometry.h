#pragma once

#include "plugins/x11/x11_frame_placement.h"
#include "plugins/x11/x11_geometry_request.h"

#include <QEvent>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <xcb/xcb.h>

// The main window's size and place through Qt, as the window manager gives them: the frame and
// placement (X11FramePlacement) and the request held until answered (X11GeometryRequest) over
// the widget. Every size and place is fitted into the work area of the window's screen, frame
// included; positions are the frame's, with the frame the window is about to have. What the
// window manager answers before it says what was last asked reaches no listener. A show maps the
// window where its frame was when it was hidden, wherever the window manager left the withdrawn
// window. Main thread only; lives as long as its window control.
class X11WindowGeometry
{
public:
    // `titleBarHidden` tells whether the window goes without its frame; `tell` passes a move or
    // resize on to the listeners.
    X11WindowGeometry(QWidget &window, std::function<bool()> titleBarHidden,
                      std::function<void(QEvent::Type)> tell);

    void connected(xcb_connection_t *connection, xcb_window_t root);

    QSize size() const;
    void setSize(QSize size);
    void setMinimumSize(QSize size);
    void setMaximumSize(QSize size);
    // The frame's top-left corner.
    QPoint position() const;
    void setPosition(QPoint position);
    // Centres the window on the screen under the pointer.
    void center();

    // Qt shows the window (`spontaneous`: the window manager restores it, frame kept).
    void showing(bool spontaneous);
    void hiding(bool spontaneous);
    // Qt reports a Move or Resize.
    void reported(QEvent::Type type);
    // The window manager's notice of the native window's geometry.
    void configured(const xcb_configure_notify_event_t &configure);

private:
    xcb_window_t nativeWindow() const;
    QRect availableArea() const;
    // The frame around the content: as the window manager drew it last, or none before the
    // window was first mapped.
    QMargins frameMargins() const;
    // Where the frame's top-left corner is, or is asked to be, with the frame the window has now.
    QPoint framePosition() const;
    void moveFrame(QPoint position);
    // What was last asked while its answer is awaited, else what Qt says now.
    QSize wantedSize() const;
    QPoint wantedFramePosition() const;
    // Asks for the size and the frame's place in one request.
    void requestGeometry(QSize size, QPoint framePosition);
    void askSize(QSize size);
    void askFramePosition(QPoint position);
    // Fits the size and place into the work area, near where the window is, or placed again as
    // it was asked.
    void fit(X11FramePlacement::Fit how);
    // Takes the frame once the window manager has drawn it, and fits the window then.
    void frameLooked();
    void restoreHiddenPlace();
    void answersSettled();
    void tellHeldBack();
    bool userTookTheWindow() const;

    QPointer<QWidget> m_window;
    std::function<bool()> m_titleBarHidden;
    std::function<void(QEvent::Type)> m_tell;
    X11FramePlacement m_placement;
    X11GeometryRequest m_request;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};
