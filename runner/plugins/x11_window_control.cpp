#include "plugins/x11_window_control.h"

#include "plugins/x11/x11_atoms.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <utility>
#include <xcb/xinput.h>

Q_LOGGING_CATEGORY(lcWindow, "runner.window")

namespace {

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

const QWindow *programWindow(xcb_window_t id)
{
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows) {
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return window;
    }
    return nullptr;
}

} // namespace

X11WindowControl::X11WindowControl(QWidget &window, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_writer(X11WindowStates::xcbWriter(x11::connection()))
    , m_states(*m_writer)
    , m_focus(m_clock, [this](WindowId id) { return isProgramDialog(id); })
    , m_withdrawal([this] { mapNow(); })
    , m_geometry(
              window, [this] { return m_states.titleBarHidden(); },
              [this](QEvent::Type type) {
                  notify(type == QEvent::Move ? &WindowListener::onWindowMoved
                                              : &WindowListener::onWindowResized);
              })
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowControl::~X11WindowControl() = default;

bool X11WindowControl::ensureInitialized()
{
    if (!m_window)
        return false;
    m_window->removeEventFilter(this);
    m_window->installEventFilter(this);
    xcb_connection_t *connection = x11::connection();
    if (connection && !m_connection) {
        m_connection = connection;
        m_root = x11::rootOf(connection);
        m_wmState = x11::internAtom(connection, "WM_STATE");
        m_geometry.connected(connection, m_root);
        nativeWindowChanged();
        watchRoot();
    }
    return true; // without EWMH only the stacking and taskbar states are lost
}

xcb_window_t X11WindowControl::nativeWindow() const
{
    // Never creates the native window.
    return m_window ? xcb_window_t(m_window->internalWinId()) : 0;
}

void X11WindowControl::nativeWindowChanged()
{
    m_mapped = false;
    m_focus.mainWindowIs(nativeWindow());
    m_states.windowIs(nativeWindow());
    // A native window given back goes now: Qt's request to destroy it waits in the connection's
    // buffer for the next one, and an idle program may send none for long.
    if (m_connection && nativeWindow() == 0)
        xcb_flush(m_connection);
}

void X11WindowControl::watchRoot()
{
    m_activeWindowAtom = x11::internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    m_wmCheckAtom = x11::internAtom(m_connection, "_NET_SUPPORTING_WM_CHECK");
    m_supportedAtom = x11::internAtom(m_connection, "_NET_SUPPORTED");
    m_netWmState = x11::internAtom(m_connection, "_NET_WM_STATE");
    m_demandsAttention = x11::internAtom(m_connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
    m_userTimeAtom = x11::internAtom(m_connection, "_NET_WM_USER_TIME");
    m_userTimeWindowAtom = x11::internAtom(m_connection, "_NET_WM_USER_TIME_WINDOW");
    // A window of this client's own, never mapped, whose property changes mark a place in the
    // event stream.
    m_markerAtom = x11::internAtom(m_connection, "_TAVOLUNE_MARK");
    m_marker = xcb_generate_id(m_connection);
    const std::uint32_t markerEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_marker, m_root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &markerEvents);
    // The root's property changes reach this client only when it asks for them; the events Qt
    // asked for on the root stay asked.
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr)) {
        mask |= attributes->your_event_mask;
        std::free(attributes);
    }
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_xinput = x11::xinput::opcode(m_connection);
    xcb_flush(m_connection);
    checkWindowManager();
    updateRawSelection();
}

void X11WindowControl::checkWindowManager()
{
    // Started after the program, replaced or gone: the record is kept by whichever runs now.
    const xcb_window_t check = x11::windowManagerCheck(m_connection);
    const bool keeps = check != 0 && x11::windowManagerSupports(m_connection, m_activeWindowAtom);
    const bool kept = m_watch.keepsRecord();
    switch (m_watch.checked(check, keeps)) {
    case X11WindowManagerWatch::Change::Arrived: {
        // Its check window goes with it.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, check, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_states.windowManagerArrived();
        break;
    }
    case X11WindowManagerWatch::Change::Left:
        m_states.windowManagerLeft();
        break;
    case X11WindowManagerWatch::Change::None:
        break;
    }
    qCDebug(lcWindow).noquote() << "window manager" << Qt::hex << check << "keeps the record"
                                << keeps;
    if (!kept && keeps && m_watch.recordNoticed(XCB_CURRENT_TIME))
        askActiveWindow();
}

void X11WindowControl::propertyChanged(const xcb_property_notify_event_t &property)
{
    if (property.window == m_root
        && (property.atom == m_wmCheckAtom || property.atom == m_supportedAtom)) {
        checkWindowManager();
    } else if (m_watch.keepsRecord() && property.window == m_root
               && property.atom == m_activeWindowAtom) {
        if (m_watch.recordNoticed(property.time))
            askActiveWindow();
    } else if (property.window == m_marker && property.atom == m_markerAtom) {
        activeWindowAnswered();
    } else if (property.window == nativeWindow() && property.atom == m_netWmState) {
        windowStateChanged();
    }
    if (property.window == nativeWindow() && property.atom == m_wmState)
        withdrawalChanged();
}

void X11WindowControl::focusIn(const xcb_focus_in_event_t &focus)
{
    const bool itself = focus.detail == XCB_NOTIFY_DETAIL_ANCESTOR
            || focus.detail == XCB_NOTIFY_DETAIL_NONLINEAR
            || focus.detail == XCB_NOTIFY_DETAIL_INFERIOR;
    const bool moved =
            focus.mode == XCB_NOTIFY_MODE_NORMAL || focus.mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
    if (!m_watch.keepsRecord() || !itself || !moved || !isManagedWindow(focus.event))
        return;
    const X11FocusTracker::Decision decision = m_focus.programWindowFocused(focus.event);
    qCDebug(lcWindow).noquote() << "focus in" << Qt::hex << focus.event << "state"
                                << int(m_focus.state());
    decide(decision);
}

bool X11WindowControl::inputEvent(const xcb_generic_event_t *event)
{
    const std::optional<x11::xinput::Event> press = x11::xinput::press(event, m_xinput);
    if (!press)
        return false;
    switch (press->type) {
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_BUTTON_PRESS:
        // Qt reads the pointer through the extension: a click on a window of the program.
        pressedOn(press->window, press->time);
        return false;
    case XCB_INPUT_RAW_BUTTON_PRESS:
        // The wheel scrolls where the pointer is; it moves no focus.
        if (press->detail >= 1 && press->detail <= 3)
            m_clock.pressedAnywhere(press->time, X11UserClock::Press::Button);
        return true; // Qt never asked for them
    default:
        m_clock.pressedAnywhere(press->time, X11UserClock::Press::Key);
        return true;
    }
}

void X11WindowControl::pressedOn(xcb_window_t window, std::uint32_t time)
{
    // Another top-level window of the process is not the program the user works in: leaving
    // the main window for it is leaving.
    if (!isOtherTopLevel(window))
        m_clock.pressedInProgram(time);
}

void X11WindowControl::updateRawSelection()
{
    m_clock.setWindowShown(isVisible());
    m_clock.setDecisionWaiting(m_focus.awaitsAnswer());
    if (const std::optional<bool> select = m_clock.takeSelectionChange(); select && m_connection)
        x11::xinput::selectRawPresses(m_connection, m_root, *select);
}

bool X11WindowControl::isManagedWindow(WindowId id) const
{
    // Menus and tooltips bypass the window manager: it never records them, nor their end.
    const QWindow *window = programWindow(id);
    return window && window->type() != Qt::Popup && window->type() != Qt::ToolTip
            && !window->flags().testFlag(Qt::BypassWindowManagerHint);
}

bool X11WindowControl::isProgramDialog(WindowId id) const
{
    // An open or save dialog, a confirmation, a menu: the user is still with the program.
    const QWindow *window = programWindow(id);
    if (!window)
        return false;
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

bool X11WindowControl::isOtherTopLevel(WindowId id) const
{
    const QWindow *window = programWindow(id);
    if (!window)
        return false; // the root, through the program's key grabs, or a window not Qt's
    const QWindow *top = window;
    while (top->parent())
        top = top->parent();
    return xcb_window_t(top->winId()) != nativeWindow() && isManagedWindow(WindowId(top->winId()))
            && !isProgramDialog(WindowId(top->winId())) && !top->transientParent();
}

void X11WindowControl::askActiveWindow()
{
    // The answer comes ahead of the events still to be handled; the marker's notice comes after
    // all of them, and the answer is taken then.
    m_activeRead =
            xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_marker, m_markerAtom,
                        XCB_ATOM_CARDINAL, 32, 0, nullptr);
    xcb_flush(m_connection);
}

void X11WindowControl::activeWindowAnswered()
{
    if (!m_watch.reading())
        return;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, m_activeRead, nullptr);
    std::uint32_t active = 0;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW
        && xcb_get_property_value_length(reply) >= 4)
        active = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    const X11WindowManagerWatch::Answered answered = m_watch.recordRead();
    m_activeChangedAt = answered.noticedAt;
    const X11FocusTracker::Decision decision = m_focus.activeWindowIs(active);
    qCDebug(lcWindow).noquote() << "active window" << Qt::hex << active << "main" << nativeWindow()
                                << "state" << int(m_focus.state()) << "decision" << int(decision);
    if (answered.readAgain)
        askActiveWindow();
    decide(decision);
}

void X11WindowControl::decide(X11FocusTracker::Decision decision)
{
    updateRawSelection();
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

void X11WindowControl::askBack(std::uint32_t fallbackAt)
{
    if (!m_window || !m_window->isVisible())
        return;
    const X11FocusTracker::Decision decision = m_focus.askingBack();
    updateRawSelection();
    switch (decision) {
    case X11FocusTracker::Decision::Nothing:
        break;
    case X11FocusTracker::Decision::Blur:
        qCDebug(lcWindow) << "pressed elsewhere after the window manager's fallback";
        notify(&WindowListener::onWindowBlur);
        break;
    case X11FocusTracker::Decision::FocusAgain:
        // Nothing was pressed elsewhere between the user's last action here and the window
        // manager's fallback: asked as of that fallback, which the server, unlike an older time,
        // lets through after the focus change it made.
        focusAsOfLastUserAction(fallbackAt);
        break;
    }
}

void X11WindowControl::focusAsOfLastUserAction(std::uint32_t notBefore)
{
    const xcb_window_t window = nativeWindow();
    const std::uint32_t userTime = m_clock.lastUserTime();
    if (!m_window || m_withdrawal.isWaiting() || !m_watch.keepsRecord() || userTime == 0
        || window == 0) {
        focus();
        return;
    }
    const std::uint32_t time = X11UserClock::later(userTime, notBefore);
    qCDebug(lcWindow) << "focus asked as of" << time << "the user's last action" << userTime;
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

void X11WindowControl::dialogClosed()
{
    // A modal dialog over the window closed. The window manager may then leave the focus on
    // nothing, or hand it to a program the user visited meanwhile; where the user's last word
    // was to this program, the window takes the focus back. Read now, while the closing dialog
    // is still known as the program's.
    bool owed = !m_watch.keepsRecord();
    if (m_watch.keepsRecord()) {
        const std::uint32_t recorded =
                x11::cardinalProperty(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW)
                        .value_or(0);
        qCDebug(lcWindow).noquote() << "dialog closed, active window" << Qt::hex << recorded
                                    << "last press here" << m_clock.lastPressInProgram();
        // Where the record names another program, the user is there already, unless the user's
        // last press was here (the click that closed the dialog): a window manager slow to
        // record the dialog's activation still names the program visited before.
        owed = recorded != nativeWindow()
                && (recorded == 0 || isProgramDialog(recorded) || m_clock.lastPressInProgram());
    }
    if (!owed)
        return;
    QTimer::singleShot(0, this, [this] {
        if (!m_window || !m_window->isVisible())
            return;
        const QWidget *active = QApplication::activeWindow();
        if (active && active != m_window && active->isVisible())
            return; // another dialog of the program holds the keyboard
        if (!m_watch.keepsRecord()) {
            if (!active)
                focus();
            return;
        }
        // The window manager's fallback for the dialog may still hand the focus on.
        m_focus.dialogClosed();
        updateRawSelection();
        focusAsOfLastUserAction();
    });
}

bool X11WindowControl::isVisible() const
{
    return m_window && (m_withdrawal.isWaiting() || m_window->isVisible());
}

bool X11WindowControl::isFocused() const
{
    // Qt counts the widgets active a moment after the native window took the keyboard: asked in
    // between (as the application becomes active), the window has it already.
    return m_window
            && (m_window->isActiveWindow()
                || (m_window->windowHandle()
                    && QGuiApplication::focusWindow() == m_window->windowHandle()));
}

void X11WindowControl::show()
{
    if (!m_window)
        return;
    if (m_window->isMinimized()) {
        m_window->showNormal();
        return;
    }
    if (m_window->isVisible() || m_withdrawal.isWaiting())
        return;
    if (m_withdrawal.showAsked(heldByWindowManager()) == X11WithdrawalWait::Step::Wait) {
        m_window->setProperty(kShowPendingProperty, true);
        updateRawSelection();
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

void X11WindowControl::withdrawalChanged()
{
    if (m_withdrawal.isWaiting()
        && m_withdrawal.windowChanged(heldByWindowManager()) == X11WithdrawalWait::Step::MapNow)
        mapNow();
}

void X11WindowControl::mapNow()
{
    const bool wasWaiting = m_withdrawal.isWaiting();
    const bool focusWanted = m_withdrawal.mapping();
    if (!m_window)
        return;
    m_window->setProperty(kShowPendingProperty, QVariant());
    if (wasWaiting || !m_window->isVisible())
        m_window->show();
    if (focusWanted)
        focus();
}

void X11WindowControl::hide()
{
    m_withdrawal.hidden();
    if (!m_window)
        return;
    m_window->setProperty(kShowPendingProperty, QVariant());
    m_window->hide();
    updateRawSelection();
}

void X11WindowControl::focus()
{
    if (!m_window || !m_withdrawal.focusAsked())
        return;
    // Asked of a hidden window, Qt keeps the activation for the next mapping and sends it then,
    // as of the last event it had handled: after a stall, before a click elsewhere.
    if (!m_window->isVisible())
        return;
    m_window->raise();
    if (m_connection && nativeWindow() != 0 && !m_mapped) {
        // Qt would ask as the mapping comes, as of the last event it handled: after a stall,
        // before the user's click elsewhere that followed the mapping.
        m_focus.focusAskedBeforeMapping();
        return;
    }
    activate();
}

void X11WindowControl::mapped()
{
    if (!m_window || !m_window->isVisible())
        return;
    if (m_focus.focusAtMapping())
        activate();
    else
        qCDebug(lcWindow) << "mapped; no focus asked, or clicked elsewhere since";
}

void X11WindowControl::activate()
{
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
    return QSizeF(m_geometry.size());
}

void X11WindowControl::setSize(QSizeF size)
{
    m_geometry.setSize(size.toSize());
}

void X11WindowControl::setMinimumSize(QSizeF size)
{
    m_geometry.setMinimumSize(size.toSize());
}

void X11WindowControl::setMaximumSize(QSizeF size)
{
    m_geometry.setMaximumSize(size.toSize());
}

QPointF X11WindowControl::position() const
{
    return QPointF(m_geometry.position());
}

void X11WindowControl::setPosition(QPointF position)
{
    m_geometry.setPosition(position.toPoint());
}

void X11WindowControl::center()
{
    m_geometry.center();
}

void X11WindowControl::prepareMapping()
{
    // The wanted states go with the mapping.
    m_states.windowIs(nativeWindow());
    m_states.mapping();
    m_states.mappedIs(true);
    updateRawSelection();
}

void X11WindowControl::setAlwaysOnTop(bool on)
{
    m_states.want(X11WindowStates::Above, on);
}

void X11WindowControl::setSkipTaskbar(bool on)
{
    m_states.want(X11WindowStates::SkipTaskbar, on);
}

void X11WindowControl::setOpacity(double opacity)
{
    if (m_window)
        m_window->setWindowOpacity(opacity);
}

void X11WindowControl::setTitleBarHidden(bool hidden)
{
    m_states.wantTitleBarHidden(hidden);
}

void X11WindowControl::setPreventClose(bool on)
{
    m_preventClose = on;
}

bool X11WindowControl::isPreventClose() const
{
    return m_preventClose;
}

bool X11WindowControl::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY:
        propertyChanged(*static_cast<const xcb_property_notify_event_t *>(message));
        break;
    case XCB_REPARENT_NOTIFY:
        if (static_cast<const xcb_reparent_notify_event_t *>(message)->window == nativeWindow())
            withdrawalChanged();
        break;
    case XCB_CONFIGURE_NOTIFY:
        m_geometry.configured(*static_cast<const xcb_configure_notify_event_t *>(message));
        break;
    case XCB_FOCUS_IN:
        focusIn(*static_cast<const xcb_focus_in_event_t *>(message));
        break;
    case XCB_KEY_PRESS:
    case XCB_BUTTON_PRESS: {
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);
        pressedOn(press->event, press->time);
        break;
    }
    case XCB_GE_GENERIC:
        return inputEvent(event);
    case XCB_MAP_NOTIFY: {
        const auto *map = static_cast<const xcb_map_notify_event_t *>(message);
        // A mapping the server made before the last hide was undone by it.
        const bool beforeHide = m_hiddenAt && std::int32_t(event->full_sequence - *m_hiddenAt) < 0;
        if (map->event == map->window && map->window == nativeWindow() && !beforeHide) {
            m_mapped = true;
            // Once the events that came with it are handled.
            QMetaObject::invokeMethod(this, &X11WindowControl::mapped, Qt::QueuedConnection);
        }
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        // Only the program's own windows report their own unmapping to it.
        const auto *unmap = static_cast<const xcb_unmap_notify_event_t *>(message);
        if (unmap->event == unmap->window) {
            m_focus.windowGone(unmap->window);
            if (unmap->window == nativeWindow())
                m_mapped = false;
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        if (m_watch.checkWindow() != 0 && destroyed->window == m_watch.checkWindow())
            checkWindowManager();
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
        m_geometry.showing(event->spontaneous());
        prepareMapping();
        break;
    case QEvent::Hide:
        m_geometry.hiding(event->spontaneous());
        // Unmapped as of Qt's request, sent just before: its notice, and a mapping of the last
        // show that was not handled yet, may still wait in the queue when the window is shown
        // again, and a focus asked then would go with Qt's own activation at the next mapping,
        // as of the last event handled before it (after a stall, before a click elsewhere).
        m_mapped = false;
        if (m_connection)
            m_hiddenAt = xcb_no_operation(m_connection).sequence;
        m_focus.mainWindowHidden();
        m_states.mappedIs(false);
        updateRawSelection();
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
        if (!m_watch.keepsRecord())
            notify(&WindowListener::onWindowBlur);
        else
            decide(m_focus.programLostKeyboard());
        break;
    case QEvent::Move:
    case QEvent::Resize:
        m_geometry.reported(event->type());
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
        dialogClosed();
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
