#include "plugins/x11_window_control.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Whether the focus the main window lost went to one of the program's own dialogs or menus (an
// open or save dialog, a confirmation, the tray menu): the user is still with the program.
bool focusStaysInProgram()
{
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    const QWidget *active = QApplication::activeWindow();
    return active
            && (qobject_cast<const QDialog *>(active) || active->windowType() == Qt::Dialog
                || active->windowType() == Qt::Popup);
}

// Whether the window manager still counts the window as one it manages (WM_STATE Normal or
// Iconic): after an unmap, until it has withdrawn the window.
bool managedByWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState)
{
    const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, window, wmState, wmState, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return false;
    constexpr std::uint32_t kNormal = 1;
    constexpr std::uint32_t kIconic = 3;
    bool managed = false;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const std::uint32_t state =
                *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        managed = state == kNormal || state == kIconic;
    }
    std::free(reply);
    return managed;
}

// Whether the window is back at the root: a reparenting window manager withdraws a window last by
// taking it out of its frame.
bool isChildOfRoot(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return true;
    const bool atRoot = tree->parent == tree->root;
    std::free(tree);
    return atRoot;
}

// `start` moved so that `length` fits between `low` and `high`, or onto `low` when it cannot.
int fitted(int start, int length, int low, int high)
{
    return qMax(low, qMin(start, high - length + 1));
}

} // namespace

X11WindowControl::X11WindowControl(QWidget &window, QObject *parent)
    : QObject(parent)
    , m_window(&window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_frameWatch.setInterval(kFrameCheckInterval);
    connect(&m_frameWatch, &QTimer::timeout, this, &X11WindowControl::checkFramed);
    m_answerSettle.setSingleShot(true);
    m_answerSettle.setInterval(kAnswerSettle);
    connect(&m_answerSettle, &QTimer::timeout, this, &X11WindowControl::settleAnswers);
}

bool X11WindowControl::ensureInitialized()
{
    if (!m_window)
        return false;
    m_window->removeEventFilter(this);
    m_window->installEventFilter(this);
    xcb_connection_t *connection = x11Connection();
    if (connection && !m_x11) {
        m_netWmState = internAtom(connection, "_NET_WM_STATE");
        m_above = internAtom(connection, "_NET_WM_STATE_ABOVE");
        m_skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
        m_motifHints = internAtom(connection, "_MOTIF_WM_HINTS");
        m_wmState = internAtom(connection, "WM_STATE");
        m_x11 = m_netWmState != XCB_ATOM_NONE && m_above != XCB_ATOM_NONE
                && m_skipTaskbar != XCB_ATOM_NONE;
    }
    return true; // without EWMH only the stacking and taskbar states are lost
}

bool X11WindowControl::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool X11WindowControl::isFocused() const
{
    return m_window && m_window->isActiveWindow();
}

void X11WindowControl::show()
{
    if (!m_window)
        return;
    awaitWithdrawal();
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
}

void X11WindowControl::awaitWithdrawal()
{
    // A window hidden a moment ago may be mapped again only once the window manager has withdrawn
    // it (ICCCM 4.1.4): WM_STATE no longer Normal and the window out of its frame. Mapped before
    // that, openbox drops the map request: the window stays unmapped while the program counts it
    // shown, and the states written for the mapping are erased. The window manager answers
    // within milliseconds; the wait has a bound all the same.
    xcb_connection_t *connection = x11Connection();
    if (!connection || !m_window || m_window->isVisible() || m_wmState == XCB_ATOM_NONE)
        return;
    const auto window = xcb_window_t(m_window->internalWinId());
    if (window == 0)
        return;
    const QDeadlineTimer deadline(kWithdrawalWait);
    while ((managedByWindowManager(connection, window, m_wmState)
            || !isChildOfRoot(connection, window))
           && !deadline.hasExpired())
        QThread::msleep(2);
}

void X11WindowControl::hide()
{
    if (m_window)
        m_window->hide();
}

void X11WindowControl::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
    // Hidden and shown again before the window manager's focus events of the hiding came in,
    // the window keeps the platform's focus while the widgets count it inactive, and no
    // activation follows: bring the two together again.
    if (m_window->isVisible() && QGuiApplication::focusWindow() == m_window->windowHandle()
        && QApplication::activeWindow() != m_window)
        QApplication::setActiveWindow(m_window);
}

QSizeF X11WindowControl::size() const
{
    return m_window ? QSizeF(m_window->size()) : QSizeF();
}

void X11WindowControl::setSize(QSizeF size)
{
    if (m_window)
        askSize(fittedSize(size.toSize()));
}

void X11WindowControl::setMinimumSize(QSizeF size)
{
    // A minimum larger than the screen would hold the window over its edge.
    if (!m_window)
        return;
    m_window->setMinimumSize(fittedSize(size.toSize()));
    // Qt grows a window below its new minimum itself: that size is the one asked for now.
    if (m_askedSize)
        m_askedSize = m_askedSize->expandedTo(m_window->minimumSize());
}

void X11WindowControl::setMaximumSize(QSizeF size)
{
    if (!m_window)
        return;
    m_window->setMaximumSize(size.toSize());
    if (m_askedSize)
        m_askedSize = m_askedSize->boundedTo(m_window->maximumSize());
}

QPointF X11WindowControl::position() const
{
    return m_window ? QPointF(framePosition()) : QPointF();
}

QPoint X11WindowControl::framePosition() const
{
    // Before the native window exists Qt keeps the frame's place itself.
    if (!m_window->testAttribute(Qt::WA_WState_Created))
        return m_window->pos();
    const QMargins frame = frameMargins();
    return m_window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void X11WindowControl::moveFrame(QPoint position)
{
    // Qt places the content by the frame it last saw. Just after the title bar was given back
    // or taken away that frame is out of date, and the window would end a title bar's height
    // off: the content is placed by the frame it is about to have.
    if (!m_window->testAttribute(Qt::WA_WState_Created)) {
        m_window->move(position);
        return;
    }
    const QMargins frame = frameMargins();
    const QPoint content = position + QPoint(frame.left(), frame.top());
    const QPoint seenOffset = m_window->geometry().topLeft() - m_window->pos();
    m_window->move(content - seenOffset);
}

void X11WindowControl::setPosition(QPointF position)
{
    if (m_window)
        askFramePosition(fittedPosition(position.toPoint()));
}

void X11WindowControl::center()
{
    if (!m_window)
        return;
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameMargins();
    const QSize size = m_window->size().grownBy(frame);
    const QPoint centred(available.x() + (available.width() - size.width()) / 2,
                         available.y() + (available.height() - size.height()) / 2);
    askFramePosition(QPoint(qMax(available.x(), centred.x()), qMax(available.y(), centred.y())));
}

QRect X11WindowControl::availableArea() const
{
    QScreen *screen = nullptr;
    if (m_window && m_window->isVisible())
        screen = QGuiApplication::screenAt(m_window->frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen && m_window)
        screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins X11WindowControl::frameMargins() const
{
    // Without its title bar the window has no frame, whatever was drawn around it before.
    if (m_titleBarHidden)
        return {};
    const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle && handle->isVisible() && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return m_frame;
}

QSize X11WindowControl::fittedSize(QSize size) const
{
    const QRect available = availableArea();
    if (available.isEmpty())
        return size;
    const QMargins frame = frameMargins();
    return size.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
}

QPoint X11WindowControl::fittedPosition(QPoint position) const
{
    const QRect available = availableArea();
    if (available.isEmpty() || !m_window)
        return position;
    // Positions are the frame's top-left corner.
    const QSize frame = m_window->size().grownBy(frameMargins());
    return {fitted(position.x(), frame.width(), available.left(), available.right()),
            fitted(position.y(), frame.height(), available.top(), available.bottom())};
}

void X11WindowControl::fitOnScreen()
{
    if (!m_window)
        return;
    // While an answer is awaited, what was asked is fitted, not what the window manager said last.
    const bool pending = answerPending();
    const QSize current = pending && m_askedSize ? *m_askedSize : m_window->size();
    const QSize size = fittedSize(current);
    if (m_window->minimumSize() != m_window->minimumSize().boundedTo(size))
        m_window->setMinimumSize(m_window->minimumSize().boundedTo(size));
    if (size != current || size != m_window->size())
        askSize(size);
    const QPoint place = pending && m_askedPosition ? *m_askedPosition : framePosition();
    const QPoint position = fittedPosition(place);
    if (position != place || position != framePosition())
        askFramePosition(position);
}

void X11WindowControl::beginAsk()
{
    if (!answerPending()) {
        m_askedSize.reset();
        m_askedPosition.reset();
        m_askedAgain = 0;
    }
    m_asked.start();
}

void X11WindowControl::askSize(QSize size)
{
    // Qt keeps the size within the window's limits.
    const QSize bounded =
            size.expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize());
    if (bounded != m_window->size() || answerPending()) {
        beginAsk();
        m_askedSize = bounded;
    }
    const QScopedValueRollback asking(m_asking, true);
    m_window->resize(size);
}

void X11WindowControl::askFramePosition(QPoint position)
{
    if (position != framePosition() || answerPending()) {
        beginAsk();
        m_askedPosition = position;
    }
    const QScopedValueRollback asking(m_asking, true);
    moveFrame(position);
}

bool X11WindowControl::answerPending() const
{
    return (m_askedSize || m_askedPosition) && m_asked.isValid()
            && m_asked.elapsed() < kAnswerWait.count();
}

bool X11WindowControl::answerMatches() const
{
    return (!m_askedSize || m_window->size() == *m_askedSize)
            && (!m_askedPosition || framePosition() == *m_askedPosition);
}

void X11WindowControl::endAsk()
{
    m_askedSize.reset();
    m_askedPosition.reset();
    m_answerSettle.stop();
}

bool X11WindowControl::userTookTheWindow() const
{
    // A state the window manager set on the user's word.
    if (m_window->windowState()
        & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return true;
    // A drag of the title bar or an edge.
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, rootOf(connection)), nullptr);
    if (!pointer)
        return false;
    constexpr std::uint16_t kButtons =
            XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    const bool dragging = (pointer->mask & kButtons) != 0;
    std::free(pointer);
    return dragging;
}

bool X11WindowControl::holdsAnswer(QEvent::Type type)
{
    // What Qt reports from within a request is that request.
    if (m_asking)
        return false;
    if (!answerPending()) {
        endAsk();
        return false;
    }
    // What was asked, as Qt reports it: told; older answers may still follow, and only the
    // window manager's own answer ends the hold.
    if (answerMatches())
        return false;
    if (userTookTheWindow()) {
        endAsk();
        return false;
    }
    (type == QEvent::Move ? m_heldMove : m_heldResize) = true;
    m_answerSettle.start();
    return true;
}

void X11WindowControl::settleAnswers()
{
    if (!m_window)
        return;
    if (answerPending() && !answerMatches() && m_askedAgain < kAskAgainTimes) {
        // The window manager has had its say for now, and it is not what was asked: the answer
        // to the last request may be lost, with the native window it went to.
        ++m_askedAgain;
        m_asked.start();
        const QScopedValueRollback asking(m_asking, true);
        if (m_askedSize)
            m_window->resize(*m_askedSize);
        if (m_askedPosition)
            moveFrame(*m_askedPosition);
        return;
    }
    endAsk();
    tellHeldBack();
}

void X11WindowControl::tellHeldBack()
{
    const bool moved = std::exchange(m_heldMove, false);
    const bool resized = std::exchange(m_heldResize, false);
    if (moved)
        notify(&WindowListener::onWindowMoved);
    if (resized)
        notify(&WindowListener::onWindowResized);
}

void X11WindowControl::checkFramed()
{
    const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (!handle || !m_window->isVisible()) {
        m_frameWatch.stop();
        return;
    }
    if (handle->frameMargins().isNull()) {
        if (m_frameWatch.isActive() && ++m_frameChecks >= kFrameChecks)
            m_frameWatch.stop(); // no window manager frames it
        return;
    }
    m_frameWatch.stop();
    m_frame = handle->frameMargins();
    if (m_fitWhenFramed) {
        m_fitWhenFramed = false;
        fitOnScreen();
    }
}

bool X11WindowControl::isRecreating() const
{
    return m_recreated.isValid() && m_recreated.elapsed() < kRecreationGrace.count();
}

void X11WindowControl::refocusAfterRecreation()
{
    if (!m_window || !m_window->isVisible() || m_window->internalWinId() == 0) {
        m_refocusAfterRecreation = false;
        return;
    }
    if (m_window->isActiveWindow()) {
        m_refocusAfterRecreation = false;
        return;
    }
    if (!isRecreating()) {
        m_refocusAfterRecreation = false;
        return; // the user went elsewhere meanwhile
    }
    focus();
    // The new window may not be mapped yet: asked again until it is active or the grace ends.
    QTimer::singleShot(kRefocusRetry, this, [this] { refocusAfterRecreation(); });
}

void X11WindowControl::decideBlur()
{
    m_blurPending = false;
    if (!m_window)
        return;
    if (isRecreating()) {
        m_refocusAfterRecreation = true;
        refocusAfterRecreation();
        return;
    }
    if (m_window->isActiveWindow())
        return; // back before the blur was decided
    notify(&WindowListener::onWindowBlur);
}

void X11WindowControl::setAlwaysOnTop(bool on)
{
    setState(Above, on);
}

void X11WindowControl::setSkipTaskbar(bool on)
{
    setState(SkipTaskbar, on);
}

void X11WindowControl::setOpacity(double opacity)
{
    if (m_window)
        m_window->setWindowOpacity(opacity);
}

void X11WindowControl::setTitleBarHidden(bool hidden)
{
    if (hidden == m_titleBarHidden)
        return;
    m_titleBarHidden = hidden;
    writeDecorationHints();
}

void X11WindowControl::writeDecorationHints()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !m_window || m_motifHints == XCB_ATOM_NONE)
        return;
    // Never creates the native window: one not created yet gets the hints when it is shown.
    const xcb_window_t window = xcb_window_t(m_window->internalWinId());
    if (window == 0)
        return;
    // flags (decorations given), functions, decorations (none, or all), input mode, status.
    constexpr std::uint32_t kDecorationsFlag = 1u << 1;
    const std::uint32_t hints[5] = {kDecorationsFlag, 0, m_titleBarHidden ? 0u : 1u, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, m_motifHints, m_motifHints, 32,
                        5, hints);
    xcb_flush(connection);
}

void X11WindowControl::setPreventClose(bool on)
{
    m_preventClose = on;
}

bool X11WindowControl::isPreventClose() const
{
    return m_preventClose;
}

void X11WindowControl::setState(State state, bool on)
{
    m_states = on ? (m_states | state) : (m_states & ~state);
    if (!m_x11 || !m_window || !m_window->windowHandle())
        return; // applied when the window is shown
    // A managed window changes state through the window manager; an unmapped one carries it in
    // its property, which the window manager reads when it maps the window.
    if (m_window->isVisible())
        sendStateMessage(state, on);
    else
        writeStateProperty();
}

void X11WindowControl::writeStateProperty()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !m_window)
        return;
    // Never creates the native window: one not created yet gets the states when it is shown.
    const xcb_window_t window = xcb_window_t(m_window->internalWinId());
    if (window == 0)
        return;
    std::vector<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, window, m_netWmState, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    const auto apply = [&atoms](xcb_atom_t atom, bool on) {
        std::erase(atoms, atom);
        if (on)
            atoms.push_back(atom);
    };
    apply(m_above, m_states & Above);
    apply(m_skipTaskbar, m_states & SkipTaskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, m_netWmState, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
    xcb_flush(connection);
}

void X11WindowControl::sendStateMessage(State state, bool on)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !m_window)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(m_window->winId());
    event.type = m_netWmState;
    event.data.data32[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = state == Above ? m_above : m_skipTaskbar;
    event.data.data32[2] = 0;
    event.data.data32[3] = 1; // source: a normal application
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

bool X11WindowControl::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // The window manager's answer that says what was asked ends the hold, though Qt, which had
    // taken that geometry at the request, reports no change for it.
    if (eventType != "xcb_generic_event_t" || !m_window || !answerPending())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
        return false;
    const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(message);
    if (configure->window != xcb_window_t(m_window->internalWinId()))
        return false;
    const QSize size(configure->width, configure->height);
    if (m_askedSize && size != *m_askedSize)
        return false;
    if (m_askedPosition) {
        // Only the window manager's own (synthetic) notices carry the place on the screen.
        if (!(event->response_type & 0x80))
            return false;
        const QMargins frame = frameMargins();
        if (QPoint(configure->x, configure->y)
            != *m_askedPosition + QPoint(frame.left(), frame.top()))
            return false;
    }
    endAsk();
    return false;
}

bool X11WindowControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // The window is about to be mapped: carry the wanted states into the mapping.
        if (m_x11 && m_states)
            writeStateProperty();
        if (m_titleBarHidden)
            writeDecorationHints();
        // Fitted again once the window manager has framed this mapping: a place given while the
        // window was hidden counts the frame only now.
        m_fitWhenFramed = true;
        m_frameChecks = 0;
        m_frameWatch.start();
        break;
    case QEvent::WindowActivate:
        notify(&WindowListener::onWindowFocus);
        break;
    case QEvent::WinIdChange:
        // Qt re-creates the native window of a shown window when a child first needs OpenGL (the
        // first web view): the X window changes under the user, who never left it. Qt takes the
        // activation away first, before the old X window goes: that is no blur either.
        if (m_window->isVisible()) {
            m_recreated.start();
            if (m_window->internalWinId() == 0 && m_blurPending)
                m_refocusAfterRecreation = true;
            if (m_window->internalWinId() != 0) {
                // The new X window carries the states and hints of the old one.
                if (m_x11 && m_states)
                    writeStateProperty();
                if (m_titleBarHidden)
                    writeDecorationHints();
                m_fitWhenFramed = true;
            }
            if (m_window->isActiveWindow() || m_refocusAfterRecreation) {
                m_refocusAfterRecreation = true;
                QTimer::singleShot(0, this, [this] { refocusAfterRecreation(); });
            }
        }
        break;
    case QEvent::WindowDeactivate:
        if (isRecreating()) {
            // The focus went with the old X window: it comes back to the new one, no blur.
            m_refocusAfterRecreation = true;
            QTimer::singleShot(0, this, [this] { refocusAfterRecreation(); });
            break;
        }
        if (focusStaysInProgram())
            break;
        if (!m_window->isHidden() && m_window->windowHandle()
            && QGuiApplication::focusWindow() == m_window->windowHandle()) {
            // Qt took the activation from a window that stays shown and keeps the desktop's
            // focus: it is about to re-create the native window, from within the call that
            // deactivated it, and a hide on blur there would leave the new X window unmapped.
            // Decided once that call is over.
            if (!m_blurPending) {
                m_blurPending = true;
                QTimer::singleShot(0, this, [this] { decideBlur(); });
            }
            break;
        }
        notify(&WindowListener::onWindowBlur);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        checkFramed();
        if (holdsAnswer(event->type()))
            break;
        if (event->type() == QEvent::Move)
            m_heldMove = false;
        else
            m_heldResize = false;
        notify(event->type() == QEvent::Move ? &WindowListener::onWindowMoved
                                             : &WindowListener::onWindowResized);
        tellHeldBack();
        break;
    case QEvent::Close: {
        // The close goes on to the window, which hides itself; the process stays. Refused or not
        // as the switch stood when the close came: a listener that goes back to a page that
        // lets closes through must not let this one through.
        const bool prevented = m_preventClose;
        notify(&WindowListener::onWindowClose);
        if (prevented) {
            event->ignore();
            return true;
        }
        break;
    }
    case QEvent::WindowUnblocked:
        // A modal dialog over the window closed. Some window managers then leave the focus
        // nowhere; it goes back to the window the dialog belonged to, as the user expects.
        QTimer::singleShot(0, this, [this] {
            const QWidget *active = QApplication::activeWindow();
            if (m_window && m_window->isVisible() && (!active || !active->isVisible()))
                focus();
        });
        break;
    case QEvent::WindowStateChange:
        if (m_window->isMinimized())
            notify(&WindowListener::onWindowMinimize);
        break;
    default:
        break;
    }
    return false;
}
