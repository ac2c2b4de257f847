#include "plugins/x11_window_control.h"

#include "plugins/x11_atoms.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcWindow, "runner.window")

namespace {

using x11::rootOf;

xcb_connection_t *x11Connection()
{
    return x11::connection();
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

// `start` moved so that `length` fits between `low` and `high`, or onto `low` when it cannot.
int fitted(int start, int length, int low, int high)
{
    return qMax(low, qMin(start, high - length + 1));
}

// What Qt reads of the window manager's frame. One that builds it in steps (openbox) first holds
// the window in a frame of no size, in which Qt reads sides below zero: that is no frame yet.
bool isFrame(const QMargins &margins)
{
    return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
            && margins.bottom() >= 0;
}

} // namespace

X11WindowControl::X11WindowControl(QWidget &window, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_focus([this](X11FocusTracker::WindowId id) { return isProgramDialog(id); })
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_answerSettle.setSingleShot(true);
    m_answerSettle.setInterval(kAnswerSettle);
    connect(&m_answerSettle, &QTimer::timeout, this, &X11WindowControl::settleAnswers);
    m_frameWatch.setInterval(kFrameCheckInterval);
    connect(&m_frameWatch, &QTimer::timeout, this, &X11WindowControl::checkFramed);
    m_withdrawalBound.setSingleShot(true);
    m_withdrawalBound.setInterval(kWithdrawalWait);
    connect(&m_withdrawalBound, &QTimer::timeout, this, &X11WindowControl::mapNow);
}

bool X11WindowControl::ensureInitialized()
{
    if (!m_window)
        return false;
    m_window->removeEventFilter(this);
    m_window->installEventFilter(this);
    xcb_connection_t *connection = x11Connection();
    if (connection && !m_connection) {
        m_connection = connection;
        m_root = rootOf(connection);
        m_states.init(connection);
        m_wmState = x11::internAtom(connection, "WM_STATE");
        m_frameExtents = x11::internAtom(connection, "_NET_FRAME_EXTENTS");
        m_focus.mainWindowIs(nativeWindow());
        watchActiveWindow(connection);
    }
    return true; // without EWMH only the stacking and taskbar states are lost
}

xcb_window_t X11WindowControl::nativeWindow() const
{
    // Never creates the native window.
    return m_window ? xcb_window_t(m_window->internalWinId()) : 0;
}

void X11WindowControl::watchActiveWindow(xcb_connection_t *connection)
{
    m_activeWindowAtom = x11::internAtom(connection, "_NET_ACTIVE_WINDOW");
    m_wmCheckAtom = x11::internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    m_supportedAtom = x11::internAtom(connection, "_NET_SUPPORTED");
    m_netWmState = x11::internAtom(connection, "_NET_WM_STATE");
    m_demandsAttention = x11::internAtom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
    m_userTimeAtom = x11::internAtom(connection, "_NET_WM_USER_TIME");
    m_userTimeWindowAtom = x11::internAtom(connection, "_NET_WM_USER_TIME_WINDOW");
    // The root's property changes reach this client only when it asks for them; the events Qt
    // asked for on the root stay asked.
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, m_root), nullptr)) {
        mask |= attributes->your_event_mask;
        std::free(attributes);
    }
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_xinput = x11::xinput::opcode(connection);
    x11::xinput::selectRawPresses(connection, m_xinput, m_root);
    xcb_flush(connection);
    windowManagerChanged();
}

void X11WindowControl::windowManagerChanged()
{
    // Started after the program, replaced or gone: the record is kept by whichever runs now.
    const xcb_window_t check = x11::windowManagerCheck(m_connection);
    if (check != 0 && check != m_wmCheck) {
        // Its check window goes with it.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, check, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    m_wmCheck = check;
    const bool known = check != 0 && x11::windowManagerSupports(m_connection, m_activeWindowAtom);
    qCDebug(lcWindow).noquote() << "window manager" << Qt::hex << check << "keeps the record"
                                << known;
    if (std::exchange(m_activeWindowKnown, known) != known && known)
        activeWindowChanged();
}

bool X11WindowControl::isManagedWindow(X11FocusTracker::WindowId id) const
{
    // Menus and tooltips bypass the window manager: it never records them, nor their end.
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows) {
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return window->type() != Qt::Popup && window->type() != Qt::ToolTip
                    && !window->flags().testFlag(Qt::BypassWindowManagerHint);
    }
    return false;
}

bool X11WindowControl::isProgramDialog(X11FocusTracker::WindowId id) const
{
    // An open or save dialog, a confirmation, a menu: the user is still with the program.
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows) {
        if (!window->handle() || xcb_window_t(window->winId()) != id)
            continue;
        switch (window->type()) {
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Popup:
        case Qt::Tool:
        case Qt::ToolTip:
            return true;
        default:
            return window->modality() != Qt::NonModal;
        }
    }
    return false;
}

void X11WindowControl::activeWindowChanged()
{
    const std::optional<std::uint32_t> active =
            x11::cardinalProperty(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW);
    const X11FocusTracker::Decision decision = m_focus.activeWindowIs(active.value_or(0));
    qCDebug(lcWindow).noquote() << "active window" << Qt::hex << active.value_or(0) << "main"
                                << nativeWindow() << "state" << int(m_focus.state()) << "decision"
                                << int(decision);
    decide(decision);
}

void X11WindowControl::decide(X11FocusTracker::Decision decision)
{
    if (!m_window || !m_window->isVisible())
        return;
    switch (decision) {
    case X11FocusTracker::Decision::Nothing:
        break;
    case X11FocusTracker::Decision::Blur:
        notify(&WindowListener::onWindowBlur);
        break;
    case X11FocusTracker::Decision::FocusAgain:
        // Once the events already come in are handled: after a stall, the user's press that
        // followed the fallback is among them.
        QTimer::singleShot(0, this, [this, at = m_activeChangedAt] { askBack(at); });
        break;
    }
}

bool X11WindowControl::lastPressInProgram() const
{
    return m_lastPressTime != 0 && m_lastUserTime == m_lastPressTime;
}

void X11WindowControl::askBack(std::uint32_t fallbackAt)
{
    if (!m_window || !m_window->isVisible())
        return;
    switch (m_focus.askingBack(lastPressInProgram())) {
    case X11FocusTracker::Decision::Nothing:
        break;
    case X11FocusTracker::Decision::Blur:
        qCDebug(lcWindow) << "pressed elsewhere after the window manager's fallback";
        notify(&WindowListener::onWindowBlur);
        break;
    case X11FocusTracker::Decision::FocusAgain:
        // Nothing was pressed between the user's last action here and the window manager's
        // fallback: asked as of that fallback, which the server, unlike an older time, lets
        // through after the focus change it made.
        focusAsOfLastUserAction(fallbackAt);
        break;
    }
}

void X11WindowControl::windowStateChanged()
{
    // Only the change counts: the state stays until the window has the focus again.
    const bool demanded =
            x11::listsAtom(m_connection, nativeWindow(), m_netWmState, m_demandsAttention);
    if (std::exchange(m_attentionDemanded, demanded) || !demanded)
        return;
    const X11FocusTracker::Decision decision = m_focus.focusRefused();
    qCDebug(lcWindow) << "the window manager wants the user's attention; decision" << int(decision);
    decide(decision);
}

bool X11WindowControl::inputEvent(const xcb_generic_event_t *event)
{
    const std::optional<x11::xinput::Event> input = x11::xinput::event(event, m_xinput);
    if (!input)
        return false;
    switch (input->type) {
    case x11::xinput::kKeyPress:
    case x11::xinput::kButtonPress:
        // Qt reads the pointer through the extension: a click in the program.
        m_lastUserTime = input->time;
        break;
    case x11::xinput::kRawKeyPress:
        m_lastPressTime = input->time;
        m_focus.userPressed();
        return true;
    case x11::xinput::kRawButtonPress:
        // The wheel scrolls where the pointer is; it moves no focus.
        if (input->detail >= 1 && input->detail <= 3) {
            m_lastPressTime = input->time;
            m_focus.userPressed();
        }
        return true;
    default:
        break;
    }
    return false;
}

void X11WindowControl::nativeWindowChanged()
{
    m_focus.mainWindowIs(nativeWindow());
    // A native window given back goes now: Qt's request to destroy it waits in the connection's
    // buffer for the next one, and an idle program may send none for long.
    if (m_connection && nativeWindow() == 0)
        xcb_flush(m_connection);
}

bool X11WindowControl::isVisible() const
{
    return m_window && (m_showPending || m_window->isVisible());
}

bool X11WindowControl::isFocused() const
{
    return m_window && m_window->isActiveWindow();
}

void X11WindowControl::show()
{
    if (!m_window)
        return;
    if (m_window->isMinimized()) {
        m_window->showNormal();
        return;
    }
    if (m_window->isVisible() || m_showPending)
        return;
    if (heldByWindowManager()) {
        // Mapped now, openbox would drop the map request: the window would stay unmapped while
        // the program counts it shown, and the states written for the mapping would be erased.
        m_showPending = true;
        m_window->setProperty(kShowPendingProperty, true);
        m_withdrawalBound.start();
        return;
    }
    mapNow();
}

bool X11WindowControl::heldByWindowManager() const
{
    const xcb_window_t window = nativeWindow();
    return m_connection && window != 0 && m_wmState != XCB_ATOM_NONE
            && x11::heldByWindowManager(m_connection, window, m_wmState);
}

void X11WindowControl::showWhenWithdrawn()
{
    if (m_showPending && !heldByWindowManager())
        mapNow();
}

void X11WindowControl::mapNow()
{
    m_withdrawalBound.stop();
    const bool wasPending = std::exchange(m_showPending, false);
    const bool focusWanted = std::exchange(m_focusPending, false);
    if (!m_window)
        return;
    m_window->setProperty(kShowPendingProperty, QVariant());
    if (wasPending || !m_window->isVisible())
        m_window->show();
    if (focusWanted)
        focus();
}

void X11WindowControl::hide()
{
    m_withdrawalBound.stop();
    m_showPending = false;
    m_focusPending = false;
    if (!m_window)
        return;
    m_window->setProperty(kShowPendingProperty, QVariant());
    m_window->hide();
}

void X11WindowControl::focus()
{
    if (!m_window)
        return;
    if (m_showPending) {
        m_focusPending = true;
        return;
    }
    m_window->raise();
    m_window->activateWindow();
    // Hidden and shown again before the window manager's focus events of the hiding came in,
    // the window keeps the platform's focus while the widgets count it inactive, and no
    // activation follows: bring the two together again.
    if (m_window->isVisible() && QGuiApplication::focusWindow() == m_window->windowHandle()
        && QApplication::activeWindow() != m_window)
        QApplication::setActiveWindow(m_window);
}

void X11WindowControl::focusAsOfLastUserAction(std::uint32_t notBefore)
{
    const xcb_window_t window = nativeWindow();
    if (!m_window || m_showPending || !m_activeWindowKnown || m_lastUserTime == 0 || window == 0) {
        focus();
        return;
    }
    // Server times wrap around: the later is the one less than half the range ahead.
    const std::uint32_t time =
            std::int32_t(notBefore - m_lastUserTime) > 0 ? notBefore : m_lastUserTime;
    qCDebug(lcWindow) << "focus asked as of" << time << "the user's last action" << m_lastUserTime;
    // Window managers weigh the request against the window's own record of the user's last
    // action, which Qt keeps per window: a click in the program's dialog is not in it.
    const xcb_window_t timeWindow =
            x11::cardinalProperty(m_connection, window, m_userTimeWindowAtom, XCB_ATOM_WINDOW)
                    .value_or(window);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, timeWindow, m_userTimeAtom,
                        XCB_ATOM_CARDINAL, 32, 1, &time);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_activeWindowAtom;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = time;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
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
    if (!m_window)
        return {};
    if (m_hiddenPlace && !m_window->isVisible())
        return QPointF(*m_hiddenPlace);
    return QPointF(framePosition());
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
    m_centredWith.reset();
    if (m_window)
        askFramePosition(fittedPosition(position.toPoint(), wantedSize()));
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
    const QSize size = wantedSize().grownBy(frame);
    const QPoint centred(available.x() + (available.width() - size.width()) / 2,
                         available.y() + (available.height() - size.height()) / 2);
    askFramePosition(QPoint(qMax(available.x(), centred.x()), qMax(available.y(), centred.y())));
    m_centredWith = frame;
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
    if (m_states.titleBarHidden())
        return {};
    const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle && handle->isVisible() && isFrame(handle->frameMargins()))
        return handle->frameMargins();
    if (!m_frame.isNull() || !m_window)
        return m_frame;
    // None seen here yet (the window was closed before its frame was looked at), but Qt may have
    // seen one, and places the next native window by it: so does this.
    const QRect outer = m_window->frameGeometry();
    const QRect inner = m_window->geometry();
    const QMargins seen(inner.left() - outer.left(), inner.top() - outer.top(),
                        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    return isFrame(seen) ? seen : QMargins();
}

QSize X11WindowControl::fittedSize(QSize size) const
{
    const QRect available = availableArea();
    if (available.isEmpty())
        return size;
    const QMargins frame = frameMargins();
    return size.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
}

QPoint X11WindowControl::fittedPosition(QPoint position, QSize size) const
{
    const QRect available = availableArea();
    if (available.isEmpty())
        return position;
    // Positions are the frame's top-left corner.
    const QSize frame = size.grownBy(frameMargins());
    return {fitted(position.x(), frame.width(), available.left(), available.right()),
            fitted(position.y(), frame.height(), available.top(), available.bottom())};
}

void X11WindowControl::fitOnScreen()
{
    if (!m_window)
        return;
    // While an answer is awaited, what was asked is fitted, not what the window manager said
    // last; and it is asked again only if the fit changes it, as Qt's view of the window may be
    // an answer to an older request.
    const QSize current = wantedSize();
    const QPoint place = wantedFramePosition();
    const QSize size = fittedSize(current);
    if (m_window->minimumSize() != m_window->minimumSize().boundedTo(size))
        m_window->setMinimumSize(m_window->minimumSize().boundedTo(size));
    const QPoint position = fittedPosition(place, size);
    const QMargins frame = frameMargins();
    const QRect target(position + QPoint(frame.left(), frame.top()), size);
    const QRect asked = answerPending() && m_requested ? *m_requested : m_window->geometry();
    if (target == asked)
        return;
    qCDebug(lcWindow) << "fitted from" << QRect(place, current) << "to" << QRect(position, size);
    beginAsk();
    m_askedSize = size;
    m_askedPosition = position;
    requestGeometry(size, position);
}

void X11WindowControl::rememberHiddenPlace()
{
    // Told already while the window manager has yet to answer the last move.
    m_hiddenPlace = wantedFramePosition();
}

void X11WindowControl::restoreHiddenPlace()
{
    // Mapped where it was, not where the window manager left it as it withdrew it.
    const std::optional<QPoint> place = std::exchange(m_hiddenPlace, std::nullopt);
    if (!place)
        return;
    beginAsk();
    m_askedPosition = *place;
    {
        // Through the widget: Qt maps the window where the widget says it is.
        const QScopedValueRollback asking(m_asking, true);
        moveFrame(*place);
    }
    const QMargins frame = frameMargins();
    m_requested = QRect(*place + QPoint(frame.left(), frame.top()), m_window->size());
    if (!m_connection || !m_window->testAttribute(Qt::WA_WState_Created) || nativeWindow() == 0) {
        qCDebug(lcWindow) << "shown again at" << *place << "before its native window";
        return;
    }
    // Qt sends no move to where it believes the window is, though it may not have heard yet where
    // the window manager left it, and it knows no frame for a new window. The native window is
    // moved here too, after Qt's request, as the window manager reads its place when it maps it:
    // by its gravity, the frame's corner (NorthWest) or the content's (Static).
    const QPoint native = x11::windowGravity(m_connection, nativeWindow()) == XCB_GRAVITY_STATIC
            ? *place + QPoint(frame.left(), frame.top())
            : *place;
    qCDebug(lcWindow) << "shown again at" << *place << "frame" << frame << "native" << native;
    const std::array<std::int32_t, 2> values{native.x(), native.y()};
    xcb_configure_window(m_connection, nativeWindow(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         values.data());
}

void X11WindowControl::prepareMapping()
{
    // Carry the wanted states into the mapping, and fit the window again once the window manager
    // has framed it: a place given while the window was hidden counts the frame only now.
    if (m_states.wantsAny())
        m_states.writeStates(nativeWindow());
    if (m_states.titleBarHidden())
        m_states.writeDecorationHints(nativeWindow());
    m_fitWhenFramed = true;
    m_frameChecks = 0;
    m_frameWatch.start();
}

void X11WindowControl::frameChanged()
{
    // Qt takes the new frame while it handles the same event, after this filter.
    QMetaObject::invokeMethod(this, &X11WindowControl::checkFramed, Qt::QueuedConnection);
}

void X11WindowControl::checkFramed()
{
    const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (!handle || !m_window->isVisible()) {
        m_frameWatch.stop();
        return;
    }
    if (!isFrame(handle->frameMargins())) {
        if (m_frameWatch.isActive() && ++m_frameChecks >= kFrameChecks)
            m_frameWatch.stop(); // no window manager frames it
        return;
    }
    m_frameWatch.stop();
    m_frame = handle->frameMargins();
    qCDebug(lcWindow) << "framed" << m_frame << "at" << m_window->geometry() << "fit"
                      << m_fitWhenFramed;
    if (m_fitWhenFramed) {
        m_fitWhenFramed = false;
        if (m_centredWith && *m_centredWith != m_frame)
            center(); // centred before the window manager told its frame (xfwm4, metacity)
        else
            fitOnScreen();
    }
}

void X11WindowControl::setAlwaysOnTop(bool on)
{
    setState(X11WindowStates::Above, on);
}

void X11WindowControl::setSkipTaskbar(bool on)
{
    setState(X11WindowStates::SkipTaskbar, on);
}

void X11WindowControl::setOpacity(double opacity)
{
    if (m_window)
        m_window->setWindowOpacity(opacity);
}

void X11WindowControl::setTitleBarHidden(bool hidden)
{
    if (hidden == m_states.titleBarHidden())
        return;
    m_states.wantTitleBarHidden(hidden);
    // One not created yet gets the hints when it is shown.
    m_states.writeDecorationHints(nativeWindow());
}

void X11WindowControl::setPreventClose(bool on)
{
    m_preventClose = on;
}

bool X11WindowControl::isPreventClose() const
{
    return m_preventClose;
}

void X11WindowControl::setState(X11WindowStates::State state, bool on)
{
    m_states.want(state, on);
    if (!m_window || !m_window->windowHandle())
        return; // applied when the window is shown
    // A managed window changes state through the window manager; an unmapped one carries it in
    // its property, which the window manager reads when it maps it.
    if (m_window->isVisible())
        m_states.askWindowManager(xcb_window_t(m_window->winId()), state, on);
    else
        m_states.writeStates(nativeWindow());
}

bool X11WindowControl::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(message);
        if (property->window == m_root
            && (property->atom == m_wmCheckAtom || property->atom == m_supportedAtom))
            windowManagerChanged();
        else if (m_activeWindowKnown && property->window == m_root
                 && property->atom == m_activeWindowAtom) {
            m_activeChangedAt = property->time;
            activeWindowChanged();
        } else if (property->window == nativeWindow() && property->atom == m_netWmState)
            windowStateChanged();
        if (m_showPending && property->window == nativeWindow() && property->atom == m_wmState)
            showWhenWithdrawn();
        break;
    }
    case XCB_REPARENT_NOTIFY:
        if (m_showPending
            && reinterpret_cast<const xcb_reparent_notify_event_t *>(message)->window
                    == nativeWindow())
            showWhenWithdrawn();
        break;
    case XCB_CONFIGURE_NOTIFY:
        answerArrived(*reinterpret_cast<const xcb_configure_notify_event_t *>(message));
        break;
    case XCB_FOCUS_IN: {
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(message);
        const bool itself = focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR
                || focus->detail == XCB_NOTIFY_DETAIL_NONLINEAR
                || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR;
        const bool moved = focus->mode == XCB_NOTIFY_MODE_NORMAL
                || focus->mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
        if (m_activeWindowKnown && itself && moved && focus->event != nativeWindow()
            && isManagedWindow(focus->event)) {
            const X11FocusTracker::Decision decision = m_focus.programDialogFocused(focus->event);
            qCDebug(lcWindow).noquote()
                    << "focus in" << Qt::hex << focus->event << "state" << int(m_focus.state());
            decide(decision);
        }
        break;
    }
    case XCB_KEY_PRESS:
    case XCB_BUTTON_PRESS:
        m_lastUserTime = reinterpret_cast<const xcb_key_press_event_t *>(message)->time;
        break;
    case XCB_GE_GENERIC:
        // The raw presses are this filter's alone: Qt never asked for them.
        return inputEvent(event);
    case XCB_UNMAP_NOTIFY: {
        // Only the program's own windows report their own unmapping to it.
        const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(message);
        if (unmap->event == unmap->window)
            m_focus.windowGone(unmap->window);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(message);
        if (m_wmCheck != 0 && destroyed->window == m_wmCheck)
            windowManagerChanged();
        else if (destroyed->event == destroyed->window)
            m_focus.windowGone(destroyed->window);
        break;
    }
    default:
        break;
    }
    return false;
}

bool X11WindowControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // A spontaneous one is the window manager's restoring, which kept the frame.
        if (!event->spontaneous())
            restoreHiddenPlace();
        prepareMapping();
        break;
    case QEvent::Hide:
        if (!event->spontaneous())
            rememberHiddenPlace();
        m_focus.mainWindowHidden();
        break;
    case QEvent::WindowActivate:
        notify(&WindowListener::onWindowFocus);
        break;
    case QEvent::WinIdChange:
        nativeWindowChanged();
        break;
    case QEvent::WindowDeactivate:
        // Qt's deactivation also comes while the window manager moves or resizes the window: it
        // decides only where the window manager's record names no window, or keeps no record.
        if (focusStaysInProgram() || !m_window->isVisible())
            break;
        if (!m_activeWindowKnown
            || m_focus.programLostKeyboard() == X11FocusTracker::Decision::Blur)
            notify(&WindowListener::onWindowBlur);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The place the window manager reports as it withdraws the window is no move of the user.
        if (event->type() == QEvent::Move && !m_window->isVisible())
            break;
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
    case QEvent::WindowUnblocked: {
        // A modal dialog over the window closed. The window manager may then leave the focus on
        // nothing, or hand it to a program the user visited meanwhile; where the user's last
        // word was to this program, the window takes the focus back. Read now, while the
        // closing dialog is still known as the program's.
        bool owed = !m_activeWindowKnown;
        if (m_activeWindowKnown) {
            const std::uint32_t recorded =
                    x11::cardinalProperty(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW)
                            .value_or(0);
            qCDebug(lcWindow).noquote() << "dialog closed, active window" << Qt::hex << recorded
                                        << "last press here" << lastPressInProgram();
            // Where the record names another program, the user is there already, unless the
            // user's last press was here (the click that closed the dialog): a window manager
            // slow to record the dialog's activation still names the program visited before.
            owed = recorded != nativeWindow()
                    && (recorded == 0 || isProgramDialog(recorded) || lastPressInProgram());
        }
        if (!owed)
            break;
        QTimer::singleShot(0, this, [this] {
            if (!m_window || !m_window->isVisible())
                return;
            const QWidget *active = QApplication::activeWindow();
            if (active && active != m_window && active->isVisible())
                return; // another dialog of the program holds the keyboard
            if (!m_activeWindowKnown) {
                if (!active)
                    focus();
                return;
            }
            // The window manager's fallback for the dialog may still hand the focus on.
            m_focus.dialogClosed();
            focusAsOfLastUserAction();
        });
        break;
    }
    case QEvent::WindowStateChange:
        if (m_window->isMinimized())
            notify(&WindowListener::onWindowMinimize);
        break;
    default:
        break;
    }
    return false;
}
