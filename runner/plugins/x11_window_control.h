#pragma once

#include "host_api/window_control.h"
#include "plugins/x11/x11_focus_tracker.h"
#include "plugins/x11/x11_user_clock.h"
#include "plugins/x11/x11_window_geometry.h"
#include "plugins/x11/x11_window_manager_watch.h"
#include "plugins/x11/x11_window_states.h"
#include "plugins/x11/x11_withdrawal_wait.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

// Window control over the main window on X11: it reads the X events into the facts its parts
// decide on (runner/plugins/x11: the window manager watch, the user's clock, the focus tracker,
// the window's states, the withdrawal wait, the window's geometry) and does what they decide,
// through Qt where Qt does it. A close from the window manager hides the window and the process
// goes on. A blur is what the focus tracker decides, never Qt's deactivation alone, which a move
// or resize by the window manager also brings. Main thread only; lives as long as the window.
class X11WindowControl final : public QObject,
                               public QAbstractNativeEventFilter,
                               public WindowControl
{
    Q_OBJECT

public:
    // Set on the window while a show waits for the window manager: the window must keep its
    // native window until then.
    static constexpr const char *kShowPendingProperty = "tavoluneShowPending";

    explicit X11WindowControl(QWidget &window, QObject *parent = nullptr);
    ~X11WindowControl() override;

    bool ensureInitialized() override;

    bool isVisible() const override;
    bool isFocused() const override;
    void show() override;
    void hide() override;
    void focus() override;

    QSizeF size() const override;
    void setSize(QSizeF size) override;
    void setMinimumSize(QSizeF size) override;
    void setMaximumSize(QSizeF size) override;
    QPointF position() const override;
    void setPosition(QPointF position) override;
    void center() override;

    void setAlwaysOnTop(bool on) override;
    void setSkipTaskbar(bool on) override;
    void setOpacity(double opacity) override;
    void setTitleBarHidden(bool hidden) override;
    void setPreventClose(bool on) override;
    bool isPreventClose() const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using WindowId = X11FocusTracker::WindowId;

    xcb_window_t nativeWindow() const;
    void nativeWindowChanged();

    // The root's records and the window manager.
    void watchRoot();
    void checkWindowManager();
    void propertyChanged(const xcb_property_notify_event_t &property);
    void focusIn(const xcb_focus_in_event_t &focus);
    // Takes the raw presses (true: Qt never sees them) and the presses in the program.
    bool inputEvent(const xcb_generic_event_t *event);
    void pressedOn(xcb_window_t window, std::uint32_t time);
    // Raw presses are selected only while the user's clock wants them.
    void updateRawSelection();

    // Focus decisions. The record of the active window is asked as a change is told, and its
    // answer taken once the events before it are handled (X11WindowManagerWatch).
    void askActiveWindow();
    void activeWindowAnswered();
    void decide(X11FocusTracker::Decision decision);
    // Asks for the focus back as of `fallbackAt`, unless the user pressed outside the program
    // since the fallback.
    void askBack(std::uint32_t fallbackAt);
    // Asks the window manager for the focus as of the user's last action in the program, so
    // that its focus-stealing rules refuse where the user has acted elsewhere since; with
    // `notBefore` later, as of then instead.
    void focusAsOfLastUserAction(std::uint32_t notBefore = 0);
    void windowStateChanged();
    void dialogClosed();
    bool isManagedWindow(WindowId id) const;
    bool isProgramDialog(WindowId id) const;
    bool isOtherTopLevel(WindowId id) const;

    // Showing.
    void activate();
    // The native window was mapped, and the events that came with it are handled.
    void mapped();
    bool heldByWindowManager() const;
    void withdrawalChanged();
    void mapNow();
    void prepareMapping();

    QPointer<QWidget> m_window;
    std::unique_ptr<X11WindowStates::Writer> m_writer;
    X11WindowStates m_states;
    X11UserClock m_clock;
    X11FocusTracker m_focus;
    X11WindowManagerWatch m_watch;
    X11WithdrawalWait m_withdrawal;
    X11WindowGeometry m_geometry;
    bool m_preventClose = false;
    bool m_mapped = false;
    std::optional<std::uint32_t> m_hiddenAt; // the request sequence just after the last hide
    bool m_attentionDemanded = false;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::uint8_t m_xinput = 0;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t m_wmCheckAtom = XCB_ATOM_NONE;
    xcb_atom_t m_supportedAtom = XCB_ATOM_NONE;
    xcb_atom_t m_netWmState = XCB_ATOM_NONE;
    xcb_atom_t m_demandsAttention = XCB_ATOM_NONE;
    xcb_atom_t m_userTimeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_userTimeWindowAtom = XCB_ATOM_NONE;
    // The server time of the record's last change that was read.
    std::uint32_t m_activeChangedAt = 0;
    xcb_window_t m_marker = 0;
    xcb_atom_t m_markerAtom = XCB_ATOM_NONE;
    xcb_get_property_cookie_t m_activeRead{};
};
