#pragma once

#include "host_api/window_control.h"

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

// Window control over the main window on X11. Geometry, visibility and focus go through Qt;
// always-on-top and skip-taskbar are EWMH states (_NET_WM_STATE). The window manager's title bar
// stays unless a page hides it (Motif decoration hints, which the window manager follows at once).
// A close from the window manager hides the window; the process goes on. Every size and position
// is fitted into the available area of the window's screen, frame included; positions are the
// frame's, with the frame the window is about to have. What the window manager answers before it
// says what was last asked reaches no listener. Focus that moves to one of the program's dialogs
// or menus is no blur. Qt re-creating the native window of the shown window (its X id changes) is no blur either: the
// focus is brought back to the new one. Main thread only; lives as long as the window.
class X11WindowControl final : public QObject,
                               public QAbstractNativeEventFilter,
                               public WindowControl
{
    Q_OBJECT

public:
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
    // The work area of the screen the window is on (the pointer's screen when it is on none).
    QRect availableArea() const;
    // The frame around the content: as the window manager drew it last, or none before the
    // window was first mapped.
    QMargins frameMargins() const;
    // Where the frame's top-left corner is, or is asked to be, with the frame the window has now.
    QPoint framePosition() const;
    void moveFrame(QPoint position);
    QSize fittedSize(QSize size) const;
    QPoint fittedPosition(QPoint position) const;
    // Fits the window once its frame is known, after each mapping.
    void fitOnScreen();
    // Takes the frame once the window manager has drawn it, and fits the window then. A window
    // placed exactly where it asked gets no move event, so a shown window is also asked a few
    // times.
    void checkFramed();
    // Within the grace after the native window was re-created while shown.
    bool isRecreating() const;
    void refocusAfterRecreation();
    // A deactivation that is no re-creation and did not end meanwhile is a blur.
    void decideBlur();
    // Waits until the window manager has withdrawn the hidden window, at most kWithdrawalWait.
    void awaitWithdrawal();

    // The size and place last asked for, held until the window manager's answer says them: on a
    // loaded machine its answers to earlier requests (or to a new size limit applied to the old
    // size) can come first, and Qt takes each as the window's geometry. Such an answer reaches no
    // listener (nothing remembers it); once the answers have settled without the one asked for
    // (it went to a native window Qt has since re-created) the request is made again. A drag of
    // the user, or a state the user set through the window manager, ends the hold.
    void beginAsk();
    void askSize(QSize size);
    void askFramePosition(QPoint position);
    bool answerPending() const;
    bool answerMatches() const;
    void endAsk();
    bool userTookTheWindow() const;
    // Whether a move or resize Qt reports is to be held back from the listeners.
    bool holdsAnswer(QEvent::Type type);
    void settleAnswers();
    void tellHeldBack();

    // How long after a re-creation a lost focus still belongs to it (Qt reports a lost focus only
    // 400 ms after the X focus went, and a loaded machine adds to that).
    static constexpr std::chrono::milliseconds kRecreationGrace{3000};
    static constexpr std::chrono::milliseconds kRefocusRetry{100};
    static constexpr std::chrono::milliseconds kFrameCheckInterval{50};
    static constexpr int kFrameChecks = 60;
    static constexpr std::chrono::milliseconds kWithdrawalWait{2000};
    static constexpr std::chrono::milliseconds kAnswerWait{5000};
    static constexpr std::chrono::milliseconds kAnswerSettle{100};
    static constexpr int kAskAgainTimes = 3;

    enum State : std::uint8_t {
        Above = 1,
        SkipTaskbar = 2
    };
    void setState(State state, bool on);
    void writeStateProperty();
    void sendStateMessage(State state, bool on);
    void writeDecorationHints();

    QPointer<QWidget> m_window;
    bool m_x11 = false;
    std::uint8_t m_states = 0;
    bool m_preventClose = false;
    bool m_fitWhenFramed = false;
    QTimer m_frameWatch;
    int m_frameChecks = 0;
    QElapsedTimer m_recreated;
    bool m_refocusAfterRecreation = false;
    bool m_blurPending = false;
    QMargins m_frame;
    bool m_titleBarHidden = false;
    std::uint32_t m_motifHints = 0;
    std::uint32_t m_wmState = 0;
    std::uint32_t m_netWmState = 0;
    std::uint32_t m_above = 0;
    std::uint32_t m_skipTaskbar = 0;
    std::optional<QSize> m_askedSize;
    std::optional<QPoint> m_askedPosition;
    QElapsedTimer m_asked;
    int m_askedAgain = 0;
    QTimer m_answerSettle;
    bool m_asking = false;
    bool m_heldMove = false;
    bool m_heldResize = false;
};
