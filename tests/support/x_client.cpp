#include "support/x_client.h"

#include <QtCore/qtestsupport_core.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace testsupport {

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

XClient::XClient()
    : m_connection(xcb_connect(nullptr, nullptr))
{
    if (ok())
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

XClient::~XClient()
{
    xcb_disconnect(m_connection);
}

bool XClient::ok() const
{
    return xcb_connection_has_error(m_connection) == 0;
}

xcb_atom_t XClient::atom(const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XClient::sendDeleteWindow(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

void XClient::sendConfigureNotify(xcb_window_t window, const QList<QRect> &geometries)
{
    for (const QRect &geometry : geometries) {
        xcb_configure_notify_event_t event{};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = window;
        event.window = window;
        event.x = std::int16_t(geometry.x());
        event.y = std::int16_t(geometry.y());
        event.width = std::uint16_t(geometry.width());
        event.height = std::uint16_t(geometry.height());
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(m_connection);
}

void XClient::watchGeometry(xcb_window_t window)
{
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    // Nothing is told before the server has taken the mask.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

QList<QSize> XClient::sizesGiven(xcb_window_t window)
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        // The server's own notices: what a client sends proves nothing.
        if (event->response_type == XCB_CONFIGURE_NOTIFY && configure->window == window)
            m_sizesGiven.append(QSize(configure->width, configure->height));
        std::free(event);
    }
    return m_sizesGiven;
}

xcb_window_t XClient::createDock(const QRect &area)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock);
    // _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the start and end of each edge.
    const int screenHeight = screen->height_in_pixels;
    const int screenWidth = screen->width_in_pixels;
    std::uint32_t strut[12] = {};
    if (area.top() > 0 && area.bottom() >= screenHeight - 1) {
        strut[3] = std::uint32_t(screenHeight - area.top());
        strut[10] = std::uint32_t(area.left());
        strut[11] = std::uint32_t(area.right());
    } else if (area.top() == 0 && area.width() >= screenWidth) {
        strut[2] = std::uint32_t(area.bottom() + 1);
        strut[8] = std::uint32_t(area.left());
        strut[9] = std::uint32_t(area.right());
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    return window;
}

void XClient::destroyWindow(xcb_window_t window)
{
    xcb_destroy_window(m_connection, window);
    xcb_flush(m_connection);
}

bool XClient::isViewable(xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

QString XClient::title(xcb_window_t window)
{
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    for (const auto &[property, type] :
         {std::pair{atom("_NET_WM_NAME"), utf8},
          std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_ANY)}}) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 256),
                nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0) {
            return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                     xcb_get_property_value_length(reply.get()));
        }
    }
    return {};
}

QByteArray XClient::windowClass(xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr));
    if (!reply)
        return {};
    QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                     xcb_get_property_value_length(reply.get()));
    if (value.endsWith('\0'))
        value.chop(1);
    return value.replace('\0', ' ');
}

QRect XClient::geometry(xcb_window_t window)
{
    Reply<xcb_get_geometry_reply_t> size(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!size || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, size->width, size->height);
}

QMargins XClient::frameExtents(xcb_window_t window)
{
    if (parentOf(window) == m_root)
        return {};
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL,
                             0, 4),
            nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
        return {};
    // Left, right, top, bottom.
    const auto *extents = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}

QRect XClient::frameGeometry(xcb_window_t window)
{
    return geometry(window).marginsAdded(frameExtents(window));
}

xcb_window_t XClient::parentOf(xcb_window_t window)
{
    Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    return tree ? tree->parent : 0;
}

xcb_window_t XClient::selectionOwner(const char *selection)
{
    Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr));
    return reply ? reply->owner : 0;
}

xcb_window_t XClient::claimSelection(const char *selection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    xcb_set_selection_owner(m_connection, window, atom(selection), XCB_CURRENT_TIME);
    return selectionOwner(selection) == window ? window : 0;
}

void XClient::touchProperty(xcb_window_t window)
{
    static constexpr char kValue[] = "1";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_TAVOLUNE_TEST_STAMP"),
                        XCB_ATOM_STRING, 8, 1, kValue);
    xcb_flush(m_connection);
}

qint64 XClient::pidOf(xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 4)
        return 0;
    return *static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
}

xcb_window_t XClient::windowOfProcess(qint64 pid)
{
    // The window manager reparents clients into frames: a few levels down.
    const QList<xcb_window_t> windows = windowsOfProcess(pid, 3);
    for (const xcb_window_t window : windows) {
        if (title(window) == QStringLiteral("Quenby"))
            return window;
    }
    return windows.isEmpty() ? 0 : windows.first();
}

xcb_window_t XClient::shownWindowOf(qint64 pid)
{
    const QList<xcb_window_t> windows = windowsOfProcess(pid, 3);
    for (const xcb_window_t window : windows) {
        // The tray icon has the same title and, before the tray takes it in, is a viewable
        // top-level for a moment; no window manager manages it, so it has no WM_STATE. Taken for
        // the window, it made a wait for the window end early and the next look fail.
        if (isViewable(window) && title(window) == QStringLiteral("Quenby")
            && isManagedNormal(window))
            return window;
    }
    return 0;
}

bool XClient::isManagedNormal(xcb_window_t window)
{
    const xcb_atom_t wmState = atom("WM_STATE");
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, wmState, wmState, 0, 2),
            nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return false;
    constexpr std::uint32_t kNormalState = 1;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get())) == kNormalState;
}

QList<xcb_window_t> XClient::windowsOfProcess(qint64 pid, int depth)
{
    QList<xcb_window_t> found;
    collect(m_root, atom("_NET_WM_PID"), pid, depth, found);
    return found;
}

void XClient::collect(xcb_window_t window, xcb_atom_t pidAtom, qint64 pid, int depth,
                      QList<xcb_window_t> &found)
{
    Q_UNUSED(pidAtom);
    if (window != m_root && pidOf(window) == pid)
        found.append(window);
    if (depth == 0)
        return;
    Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        collect(children[i], pidAtom, pid, depth - 1, found);
}

QList<xcb_window_t> XClient::viewableTopLevels()
{
    QList<xcb_window_t> found;
    Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (isViewable(children[i]))
            found.append(children[i]);
    }
    return found;
}

QString XClient::describeWindowsOf(qint64 pid)
{
    QStringList lines;
    const QList<xcb_window_t> windows = windowsOfProcess(pid);
    for (const xcb_window_t window : windows) {
        const QRect area = geometry(window);
        lines.append(QStringLiteral("0x%1 %2 %3x%4+%5+%6 \"%7\" parent 0x%8")
                             .arg(window, 0, 16)
                             .arg(isViewable(window) ? QStringLiteral("viewable")
                                                     : QStringLiteral("unmapped"))
                             .arg(area.width())
                             .arg(area.height())
                             .arg(area.x())
                             .arg(area.y())
                             .arg(title(window))
                             .arg(parentOf(window), 0, 16));
    }
    return lines.join(u'\n');
}

bool XClient::hasAncestorOfClass(xcb_window_t window, const QByteArray &windowClass)
{
    for (xcb_window_t up = parentOf(window); up != 0 && up != m_root; up = parentOf(up)) {
        if (this->windowClass(up).contains(windowClass))
            return true;
    }
    return false;
}

std::uint8_t XClient::keycodeOf(std::uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const std::uint8_t first = setup->min_keycode;
    const std::uint8_t count = std::uint8_t(setup->max_keycode - first + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, first, count), nullptr));
    if (!reply)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perKeycode = reply->keysyms_per_keycode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int i = 0; i < length; i += perKeycode) {
        if (keysyms[i] == keysym)
            return std::uint8_t(first + i / perKeycode);
    }
    return 0;
}

bool XClient::grabKey(std::uint32_t keysym, std::uint16_t modifiers)
{
    const std::uint8_t keycode = keycodeOf(keysym);
    if (keycode == 0)
        return false;
    bool granted = true;
    for (const std::uint16_t lock : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_2)}) {
        const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(m_connection, 1, m_root, std::uint16_t(modifiers | lock),
                                     keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    return granted;
}

void XClient::ungrabAll()
{
    xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
    xcb_flush(m_connection);
}

xcb_window_t XClient::askFrameExtents()
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
    return window;
}

bool XClient::hasProperty(xcb_window_t window, const char *name)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr));
    return reply && reply->type != XCB_NONE;
}

bool XClient::isWithdrawn(xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, atom("WM_STATE"),
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                                   nullptr));
    if (!reply || reply->type == XCB_NONE || xcb_get_property_value_length(reply.get()) < 4)
        return true;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get())) == 0;
}

xcb_window_t XClient::activeWindow()
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                             0, 1),
            nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

bool XClient::windowManagerRuns()
{
    const auto checkOf = [this](xcb_window_t window) -> xcb_window_t {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, window, atom("_NET_SUPPORTING_WM_CHECK"),
                                 XCB_ATOM_WINDOW, 0, 1),
                nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return 0;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    };
    const xcb_window_t check = checkOf(m_root);
    return check != 0 && checkOf(check) == check;
}

bool XClient::hasWmState(xcb_window_t window, const char *state)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
            nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const xcb_atom_t wanted = atom(state);
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

void XClient::takeKeyboardAway()
{
    const xcb_window_t none = XCB_WINDOW_NONE;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &none);
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XClient::watchActivationRequests()
{
    // The requests go to the root, to those that watch its children or (Qt's) its own structure.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_activationRequests.clear();
}

QList<xcb_window_t> XClient::activationRequests()
{
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    // Whatever the server sent before this round trip is in the queue.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == active)
            m_activationRequests.append(message->window);
        std::free(event);
    }
    return m_activationRequests;
}

bool XClient::pingAnswered(xcb_window_t window, int timeoutMs)
{
    // Qt sends the answer to the root, to those that watch the root's own structure.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t ping = atom("_NET_WM_PING");
    const std::uint32_t stamp = ++m_pings;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = ping;
    event.data.data32[1] = stamp;
    event.data.data32[2] = window;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
    bool answered = false;
    const bool done = QTest::qWaitFor(
            [&] {
                while (xcb_generic_event_t *seen = xcb_poll_for_event(m_connection)) {
                    const auto *message =
                            reinterpret_cast<const xcb_client_message_event_t *>(seen);
                    if ((seen->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                        && message->data.data32[0] == ping && message->data.data32[1] == stamp
                        && message->data.data32[2] == window)
                        answered = true;
                    std::free(seen);
                }
                return answered;
            },
            timeoutMs);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &none);
    xcb_flush(m_connection);
    return done;
}

} // namespace testsupport
