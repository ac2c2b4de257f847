#include "plugins/x11_window_control.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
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

} // namespace

X11WindowControl::X11WindowControl(QWidget &window, QObject *parent)
    : QObject(parent)
    , m_window(&window)
{}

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
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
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
}

QSizeF X11WindowControl::size() const
{
    return m_window ? QSizeF(m_window->size()) : QSizeF();
}

void X11WindowControl::setSize(QSizeF size)
{
    if (m_window)
        m_window->resize(size.toSize());
}

void X11WindowControl::setMinimumSize(QSizeF size)
{
    if (m_window)
        m_window->setMinimumSize(size.toSize());
}

void X11WindowControl::setMaximumSize(QSizeF size)
{
    if (m_window)
        m_window->setMaximumSize(size.toSize());
}

QPointF X11WindowControl::position() const
{
    return m_window ? QPointF(m_window->pos()) : QPointF();
}

void X11WindowControl::setPosition(QPointF position)
{
    if (m_window)
        m_window->move(position.toPoint());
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
    const QSize frame = m_window->frameGeometry().size();
    m_window->move(available.x() + (available.width() - frame.width()) / 2,
                   available.y() + (available.height() - frame.height()) / 2);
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
        break;
    case QEvent::WindowActivate:
        notify(&WindowListener::onWindowFocus);
        break;
    case QEvent::WindowDeactivate:
        notify(&WindowListener::onWindowBlur);
        break;
    case QEvent::Move:
        notify(&WindowListener::onWindowMoved);
        break;
    case QEvent::Resize:
        notify(&WindowListener::onWindowResized);
        break;
    case QEvent::Close:
        // The close goes on to the window, which hides itself; the process stays.
        notify(&WindowListener::onWindowClose);
        if (m_preventClose) {
            event->ignore();
            return true;
        }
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
