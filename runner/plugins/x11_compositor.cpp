/*
 * Tells whether some client owns the compositing manager selection of the default screen. The
 * selection's atom is interned once and kept in the object; its owner is then asked for with a
 * blocking round trip.
 */
#include "plugins/x11_compositor.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <xcb/xcb.h>

bool X11Compositor::isRunning() const
{
    const auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    if (m_selection == XCB_ATOM_NONE) {
        // Qt connects to the screen $DISPLAY names, as xcb does by default.
        char *host = nullptr;
        int display = 0;
        int screen = 0;
        if (!xcb_parse_display(nullptr, &host, &display, &screen))
            screen = 0;
        std::free(host);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        // The 0 lets the server create the atom if nobody has used the name yet.
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
                nullptr);
        if (!atom)
            return true;
        m_selection = atom->atom;
        std::free(atom);
    }
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, m_selection), nullptr);
    // No reply counts as not running, unlike a failed intern above, which answers true and leaves
    // m_selection unset for another try.
    const bool running = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
}
