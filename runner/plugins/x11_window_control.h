#pragma once

#include "host_api/window_control.h"
#include "plugins/x11_focus_tracker.h"
#include "plugins/x11_window_states.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEvent>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <xcb/xcb.h>

// Window control over the main window on X11. Geometry, visibility and focus go through Qt;
// always-on-top, skip-taskbar and the title bar are X11WindowStates. The window manager's title
// bar stays unless a page hides it. A close from the window manager hides the window; the process
// goes on. Every size and position is fitted into the available area of the window's screen, frame
// included; positions are the frame's, with the frame the window is about to have. What the window
// manager answers before it says what was last asked reaches no listener. A blur is what the
// window manager's record of the active window says (X11FocusTracker), never Qt's deactivation,
// which a move or resize by the window manager also brings. A show waits, without blocking, until
// the window manager has let the window hidden before go, and maps it where its frame was when it
// was hidden, wherever the window manager left the withdrawn window. Main thread only; lives as
// long as the window.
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
    // Asks the window manager for the focus as of the user's last action in the program, so
    // that its focus-stealing rules refuse where the user has acted elsewhere since.
    // With `notBefore` later, as of then instead.
    void focusAsOfLastUserAction(std::uint32_t notBefore = 0);
    // The work area of the screen the window is on (the pointer's screen when it is on none).
    QRect availableArea() const;
    // The frame around the content: as the window manager drew it last, or none before the
    // window was first mapped.
    QMargins frameMargins() const;
    // Where the frame's top-left corner is, or is asked to be, with the frame the window has now.
    QPoint framePosition() const;
    void moveFrame(QPoint position);
    QSize fittedSize(QSize size) const;
    // Where a frame around content of `size` fits, its corner as near `position` as it can be.
    QPoint fittedPosition(QPoint position, QSize size) const;
    // Fits the window once its frame is known, after each mapping.
    void fitOnScreen();
    // Takes the frame once the window manager has drawn it, and fits the window then: when the
    // window manager says the frame's extents or takes the window into its frame (a window placed
    // exactly where it asked gets no move event), and at each move or resize.
    void frameChanged();
    void checkFramed();
    // The native window is about to be mapped.
    void prepareMapping();
    // The place at a hide, and back to it before the next mapping.
    void rememberHiddenPlace();
    void restoreHiddenPlace();

    // The window manager's record of the active window, read when it changes, and the window
    // manager itself as it comes and goes.
    void watchActiveWindow(xcb_connection_t *connection);
    void windowManagerChanged();
    void activeWindowChanged();
    void decide(X11FocusTracker::Decision decision);
    // Asks for the focus back as of `fallbackAt`, unless the user pressed outside the program
    // since the fallback.
    // Whether the last key or button pressed anywhere was pressed in the program.
    // Whether `id` is a window of the program that the window manager manages.
    bool isManagedWindow(X11FocusTracker::WindowId id) const;
    bool lastPressInProgram() const;
    void askBack(std::uint32_t fallbackAt);
    // The window state the window manager keeps: one that wants the user's attention after the
    // focus was asked back says the request was refused.
    void windowStateChanged();
    // Takes the raw presses (true: Qt never sees them) and the time of the user's presses here.
    bool inputEvent(const xcb_generic_event_t *event);
    bool isProgramDialog(X11FocusTracker::WindowId window) const;
    void nativeWindowChanged();

    // A show asked while the window manager still holds the window hidden a moment ago maps it
    // once the window manager has let it go (its WM_STATE or parent changes), or at
    // kWithdrawalWait at the latest.
    bool heldByWindowManager() const;
    void showWhenWithdrawn();
    void mapNow();

    // The size and place last asked for, held until the window manager's answer says them: on a
    // loaded machine its answers to earlier requests (or to a new size limit applied to the old
    // size) can come first, and Qt takes each as the window's geometry. Such an answer reaches no
    // listener (nothing remembers it); once the answers have settled without the one asked for
    // (it went to a native window Qt has since re-created) the request is made again. A drag of
    // the user, or a state the user set through the window manager, ends the hold.
    void beginAsk();
    // What was last asked while its answer is awaited, else what Qt says now.
    QSize wantedSize() const;
    QPoint wantedFramePosition() const;
    // Asks for the size and the frame's place in one request.
    void requestGeometry(QSize size, QPoint framePosition);
    void askSize(QSize size);
    void askFramePosition(QPoint position);
    bool answerPending() const;
    bool answerMatches() const;
    void endAsk();
    bool userTookTheWindow() const;
    // Whether a move or resize Qt reports is to be held back from the listeners.
    bool holdsAnswer(QEvent::Type type);
    void settleAnswers();
    void answerArrived(const xcb_configure_notify_event_t &configure);
    void tellHeldBack();

    static constexpr std::chrono::milliseconds kWithdrawalWait{2000};
    // Qt learns a new frame only when it next asks: looked at again for a while after a mapping.
    static constexpr std::chrono::milliseconds kFrameCheckInterval{50};
    static constexpr int kFrameChecks = 60;
    static constexpr std::chrono::milliseconds kAnswerWait{5000};
    static constexpr std::chrono::milliseconds kAnswerSettle{100};
    static constexpr int kAskAgainTimes = 3;

    void setState(X11WindowStates::State state, bool on);
    xcb_window_t nativeWindow() const;

    QPointer<QWidget> m_window;
    X11WindowStates m_states;
    X11FocusTracker m_focus;
    bool m_preventClose = false;
    bool m_fitWhenFramed = false;
    QMargins m_frame;
    // Where the frame was as the window was last hidden, or was asked to be since. A window
    // manager may leave the withdrawn window elsewhere (metacity leaves the content where the
    // frame's corner was, whatever its gravity), and Qt takes that for the window's place: the
    // next mapping, of this native window or a new one, would start from there.
    std::optional<QPoint> m_hiddenPlace;
    // The frame a centring counted, while the window was last placed by centring: a window
    // manager that tells its frame only once the window is mapped gets the window centred again.
    std::optional<QMargins> m_centredWith;
    QTimer m_frameWatch;
    int m_frameChecks = 0;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
    xcb_atom_t m_activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t m_wmCheckAtom = XCB_ATOM_NONE;
    xcb_atom_t m_supportedAtom = XCB_ATOM_NONE;
    xcb_atom_t m_netWmState = XCB_ATOM_NONE;
    xcb_atom_t m_demandsAttention = XCB_ATOM_NONE;
    xcb_atom_t m_userTimeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_userTimeWindowAtom = XCB_ATOM_NONE;
    bool m_attentionDemanded = false;
    xcb_window_t m_wmCheck = 0;
    std::uint8_t m_xinput = 0;
    // Whether the window manager keeps the record of the active window; without it a deactivation
    // that leaves the program is the blur.
    bool m_activeWindowKnown = false;
    // The server time of the user's last key or button press in the program.
    std::uint32_t m_lastUserTime = 0;
    // The server time of the last key or button press anywhere.
    std::uint32_t m_lastPressTime = 0;
    // The server time of the record's last change.
    std::uint32_t m_activeChangedAt = 0;
    bool m_showPending = false;
    bool m_focusPending = false;
    QTimer m_withdrawalBound;
    std::optional<QSize> m_askedSize;
    std::optional<QPoint> m_askedPosition;
    // The content's geometry the last request asked for, while its answer is awaited.
    std::optional<QRect> m_requested;
    QElapsedTimer m_asked;
    int m_askedAgain = 0;
    QTimer m_answerSettle;
    bool m_asking = false;
    bool m_heldMove = false;
    bool m_heldResize = false;
};
