// A window manager that frames a window in two steps, as openbox does: the client first sits at
// the corner of a frame of 1x1 pixels at the screen's origin, and only a moment later (long
// enough for the client to look at that frame) the frame takes its size and place and the client
// its offset in it. It reports its frame through the window tree alone (no _NET_FRAME_EXTENTS),
// keeps WM_STATE, gives the focus to the window it maps and back to the pointer's window when one
// goes. Nothing else: a test's window manager, not a desktop's.
// With --static it places every window as if its gravity were static (the content where the
// client put it), as some window managers do: a client that frames by NorthWest then sees no move.
//   stepwise_wm [pause in ms, 600 by default] [--static]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <thread>
#include <xcb/xcb.h>

namespace {

constexpr int kLeft = 1;
constexpr int kTop = 20;
constexpr int kRight = 1;
constexpr int kBottom = 5;
constexpr std::uint32_t kWithdrawn = 0;
constexpr std::uint32_t kNormal = 1;
constexpr std::uint32_t kStaticGravity = 10;

struct Free
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_connection_t *connection = nullptr;
xcb_screen_t *screen = nullptr;
xcb_atom_t wmState = XCB_ATOM_NONE;
bool everyGravityStatic = false;
std::map<xcb_window_t, xcb_window_t> frames; // client -> frame

xcb_atom_t atom(std::string_view name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.data()),
            nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void setState(xcb_window_t client, std::uint32_t state)
{
    const std::array<std::uint32_t, 2> value{state, XCB_WINDOW_NONE};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2,
                        value.data());
}

// Static gravity names the content's place, every other this frame's corner (NorthWest).
bool staticGravity(xcb_window_t client)
{
    if (everyGravityStatic)
        return true;
    const Reply<xcb_get_property_reply_t> hints(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, client, XCB_ATOM_WM_NORMAL_HINTS,
                                                    XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                                   nullptr));
    if (!hints || hints->format != 32 || xcb_get_property_value_length(hints.get()) < 18 * 4)
        return false;
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(hints.get()));
    constexpr std::uint32_t kGravityGiven = 1U << 9;
    return (values[0] & kGravityGiven) != 0 && values[17] == kStaticGravity;
}

void tellPlace(xcb_window_t client, std::int16_t x, std::int16_t y, std::uint16_t width,
               std::uint16_t height)
{
    // What a reparenting window manager owes its client after moving the frame.
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = client;
    event.window = client;
    event.x = std::int16_t(x + kLeft);
    event.y = std::int16_t(y + kTop);
    event.width = width;
    event.height = height;
    xcb_send_event(connection, 0, client, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

void manage(xcb_window_t client, bool pause, int pauseMs)
{
    if (frames.count(client) != 0) {
        // Mapped again inside its frame (a reparenting maps a mapped window again).
        xcb_map_window(connection, client);
        xcb_flush(connection);
        return;
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr));
    if (!geometry)
        return;
    const bool isStatic = staticGravity(client);
    const auto x = std::int16_t(isStatic ? geometry->x - kLeft : geometry->x);
    const auto y = std::int16_t(isStatic ? geometry->y - kTop : geometry->y);

    const xcb_window_t frame = xcb_generate_id(connection);
    const std::array<std::uint32_t, 1> frameEvents{XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT
                                                   | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      frameEvents.data());
    frames[client] = frame;
    xcb_change_save_set(connection, XCB_SET_MODE_INSERT, client);
    // The first step: the client in a frame that has no size yet.
    xcb_reparent_window(connection, client, frame, 0, 0);
    const std::array<std::uint32_t, 1> border{0};
    xcb_configure_window(connection, client, XCB_CONFIG_WINDOW_BORDER_WIDTH, border.data());
    xcb_flush(connection);
    if (pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));

    const std::array<std::uint32_t, 4> frameGeometry{
            std::uint32_t(x), std::uint32_t(y), std::uint32_t(geometry->width + kLeft + kRight),
            std::uint32_t(geometry->height + kTop + kBottom)};
    xcb_configure_window(connection, frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                         frameGeometry.data());
    const std::array<std::uint32_t, 2> offset{kLeft, kTop};
    xcb_configure_window(connection, client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         offset.data());
    setState(client, kNormal);
    xcb_map_window(connection, client);
    xcb_map_window(connection, frame);
    tellPlace(client, x, y, geometry->width, geometry->height);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, client, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void withdraw(xcb_window_t client)
{
    const auto found = frames.find(client);
    if (found == frames.end())
        return;
    const xcb_window_t frame = found->second;
    frames.erase(found);
    const Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, client, screen->root, 0, 0),
            nullptr));
    setState(client, kWithdrawn);
    xcb_reparent_window(connection, client, screen->root, place ? place->dst_x : 0,
                        place ? place->dst_y : 0);
    xcb_change_save_set(connection, XCB_SET_MODE_DELETE, client);
    xcb_destroy_window(connection, frame);
    // The focus may have gone to the frame, and with it to nothing: keys would reach no one, not
    // even a global hotkey.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void configure(const xcb_configure_request_event_t &request)
{
    const auto found = frames.find(request.window);
    if (found == frames.end()) {
        // Not framed: as asked.
        std::array<std::uint32_t, 7> values{};
        std::uint16_t mask = 0;
        int at = 0;
        const auto take = [&](std::uint16_t bit, std::uint32_t value) {
            if (request.value_mask & bit) {
                mask |= bit;
                values[std::size_t(at++)] = value;
            }
        };
        take(XCB_CONFIG_WINDOW_X, std::uint32_t(request.x));
        take(XCB_CONFIG_WINDOW_Y, std::uint32_t(request.y));
        take(XCB_CONFIG_WINDOW_WIDTH, request.width);
        take(XCB_CONFIG_WINDOW_HEIGHT, request.height);
        take(XCB_CONFIG_WINDOW_BORDER_WIDTH, request.border_width);
        xcb_configure_window(connection, request.window, mask, values.data());
        xcb_flush(connection);
        return;
    }
    const xcb_window_t frame = found->second;
    const Reply<xcb_get_geometry_reply_t> now(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr));
    const Reply<xcb_get_geometry_reply_t> content(xcb_get_geometry_reply(
            connection, xcb_get_geometry(connection, request.window), nullptr));
    if (!now || !content)
        return;
    const bool isStatic = staticGravity(request.window);
    std::int16_t x = now->x;
    std::int16_t y = now->y;
    if (request.value_mask & XCB_CONFIG_WINDOW_X)
        x = std::int16_t(isStatic ? request.x - kLeft : request.x);
    if (request.value_mask & XCB_CONFIG_WINDOW_Y)
        y = std::int16_t(isStatic ? request.y - kTop : request.y);
    const std::uint16_t width =
            (request.value_mask & XCB_CONFIG_WINDOW_WIDTH) ? request.width : content->width;
    const std::uint16_t height =
            (request.value_mask & XCB_CONFIG_WINDOW_HEIGHT) ? request.height : content->height;
    const std::array<std::uint32_t, 4> frameGeometry{std::uint32_t(x), std::uint32_t(y),
                                                     std::uint32_t(width + kLeft + kRight),
                                                     std::uint32_t(height + kTop + kBottom)};
    xcb_configure_window(connection, frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                         frameGeometry.data());
    const std::array<std::uint32_t, 2> size{width, height};
    xcb_configure_window(connection, request.window,
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size.data());
    tellPlace(request.window, x, y, width, height);
    xcb_flush(connection);
}

void announce()
{
    // Test harnesses look for a running window manager by its check window.
    const xcb_window_t check = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, check, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t supporting = atom("_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check, supporting, XCB_ATOM_WINDOW, 32,
                        1, &check);
    constexpr std::string_view name = "stepwise";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check, atom("_NET_WM_NAME"),
                        atom("UTF8_STRING"), 8, std::uint32_t(name.size()), name.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, supporting,
                        XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_flush(connection);
}

} // namespace

int main(int argc, char **argv)
{
    const int pauseMs = argc > 1 ? std::atoi(argv[1]) : 600;
    everyGravityStatic = argc > 2 && std::string_view(argv[2]) == "--static";
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "stepwise_wm: cannot open the display\n");
        return 1;
    }
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    wmState = atom("WM_STATE");
    const std::array<std::uint32_t, 1> rootEvents{XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT
                                                  | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    const Reply<xcb_generic_error_t> refused(xcb_request_check(
            connection,
            xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK,
                                                 rootEvents.data())));
    if (refused) {
        std::fprintf(stderr, "stepwise_wm: another window manager runs\n");
        return 1;
    }
    announce();
    // Windows mapped before it came are framed at once, as any window manager does at its start.
    const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                    xcb_get_window_attributes_reply(
                            connection, xcb_get_window_attributes(connection, children[i]),
                            nullptr));
            if (attributes && !attributes->override_redirect
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                manage(children[i], false, 0);
        }
    }
    while (const Reply<xcb_generic_event_t> event{xcb_wait_for_event(connection)}) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST:
            manage(reinterpret_cast<const xcb_map_request_event_t *>(event.get())->window, true,
                   pauseMs);
            break;
        case XCB_CONFIGURE_REQUEST:
            configure(*reinterpret_cast<const xcb_configure_request_event_t *>(event.get()));
            break;
        case XCB_UNMAP_NOTIFY: {
            // The client's own unmapping, seen through its frame (the one a reparenting of a
            // mapped window causes is seen through the root).
            const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event.get());
            const auto found = frames.find(unmap->window);
            if (found != frames.end() && unmap->event == found->second)
                withdraw(unmap->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *destroyed =
                    reinterpret_cast<const xcb_destroy_notify_event_t *>(event.get());
            const auto found = frames.find(destroyed->window);
            if (found != frames.end()) {
                xcb_destroy_window(connection, found->second);
                frames.erase(found);
                xcb_flush(connection);
            }
            break;
        }
        default:
            break;
        }
    }
    return 0;
}
