#include "plugins/x11_atoms.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcbext.h>

namespace x11 {

xcb_connection_t *connection()
{
    const auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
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

std::optional<std::uint32_t> cardinalProperty(xcb_connection_t *connection, xcb_window_t window,
                                              xcb_atom_t name, xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, window, name, type, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::uint32_t> value;
    if (reply->format == 32 && reply->type == type && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool heldByWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState)
{
    constexpr std::uint32_t kNormal = 1;
    constexpr std::uint32_t kIconic = 3;
    const std::optional<std::uint32_t> state =
            cardinalProperty(connection, window, wmState, wmState);
    if (state && (*state == kNormal || *state == kIconic))
        return true;
    xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return false; // gone
    const bool framed = tree->parent != tree->root;
    std::free(tree);
    return framed;
}

std::uint32_t windowGravity(xcb_connection_t *connection, xcb_window_t window)
{
    // WM_SIZE_HINTS (ICCCM 4.1.2.3): the flags first, the gravity 18th, present with PWinGravity.
    constexpr std::uint32_t kWinGravityFlag = 1u << 9;
    constexpr std::uint32_t kLength = 18;
    const xcb_get_property_cookie_t cookie = xcb_get_property(
            connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kLength);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_GRAVITY_NORTH_WEST;
    std::uint32_t gravity = XCB_GRAVITY_NORTH_WEST;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= int(kLength * 4)) {
        const auto *hints = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        if (hints[0] & kWinGravityFlag)
            gravity = hints[kLength - 1];
    }
    std::free(reply);
    return gravity;
}

bool windowManagerSupports(xcb_connection_t *connection, xcb_atom_t atom)
{
    const xcb_atom_t supported = internAtom(connection, "_NET_SUPPORTED");
    return listsAtom(connection, rootOf(connection), supported, atom);
}

xcb_window_t windowManagerCheck(xcb_connection_t *connection)
{
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::optional<std::uint32_t> window =
            cardinalProperty(connection, rootOf(connection), check, XCB_ATOM_WINDOW);
    if (!window || *window == 0)
        return 0;
    // A window manager that went may leave the root's property behind.
    const std::optional<std::uint32_t> self =
            cardinalProperty(connection, *window, check, XCB_ATOM_WINDOW);
    return self && *self == *window ? *window : 0;
}

bool listsAtom(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t atom)
{
    if (name == XCB_ATOM_NONE || atom == XCB_ATOM_NONE || window == 0)
        return false;
    const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, window, name, XCB_ATOM_ATOM, 0, 4096);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return false;
    bool found = false;
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == atom;
    }
    std::free(reply);
    return found;
}

namespace xinput {

std::uint8_t opcode(xcb_connection_t *connection)
{
    constexpr char kName[] = "XInputExtension";
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr);
    if (!reply)
        return 0;
    const std::uint8_t major = reply->present ? reply->major_opcode : 0;
    std::free(reply);
    return major;
}

namespace {

xcb_extension_t extension{"XInputExtension", 0};

// The first 32 bits of the event mask this client selected on `window` for `device`
// (XIGetSelectedEvents, minor 60).
std::uint32_t selectedMask(xcb_connection_t *connection, xcb_window_t window, std::uint16_t device)
{
    struct
    {
        std::uint8_t major = 0;
        std::uint8_t minor = 60;
        std::uint16_t length = 0;
        std::uint32_t window;
    } request;
    request.window = window;
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t protocol{1, &extension, 60, 0};
    const unsigned int sequence =
            xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
    void *reply = xcb_wait_for_reply(connection, sequence, nullptr);
    if (!reply)
        return 0;
    // The reply: 32 bytes of header (the count of masks at 8), then each mask: the device,
    // its length in 32-bit words, the words.
    const auto *bytes = static_cast<const unsigned char *>(reply);
    std::uint32_t words = 0;
    std::uint16_t masks = 0;
    std::memcpy(&words, bytes + 4, sizeof words);
    std::memcpy(&masks, bytes + 8, sizeof masks);
    std::uint32_t found = 0;
    std::size_t at = 32;
    const std::size_t end = 32 + std::size_t(words) * 4;
    for (std::uint16_t i = 0; i < masks && at + 4 <= end; ++i) {
        std::uint16_t id = 0;
        std::uint16_t length = 0;
        std::memcpy(&id, bytes + at, sizeof id);
        std::memcpy(&length, bytes + at + 2, sizeof length);
        if (id == device && length > 0 && at + 8 <= end)
            std::memcpy(&found, bytes + at + 4, sizeof found);
        at += 4 + std::size_t(length) * 4;
    }
    std::free(reply);
    return found;
}

} // namespace

void selectRawPresses(xcb_connection_t *connection, std::uint8_t opcode, xcb_window_t root)
{
    if (opcode == 0)
        return;
    constexpr std::uint16_t kAllMasterDevices = 1;
    // A selection replaces this client's mask for the device on the window: what Qt asked for
    // on the root stays asked.
    const std::uint32_t asked = selectedMask(connection, root, kAllMasterDevices);
    const std::uint32_t mask = asked | (1u << kRawKeyPress) | (1u << kRawButtonPress);
    if (mask == asked)
        return;
    // XISelectEvents (minor 46). Qt has agreed on version 2.2 on this connection, under which
    // raw events reach the root's selection during grabs too.
    struct
    {
        std::uint8_t major = 0;
        std::uint8_t minor = 46;
        std::uint16_t length = 0;
        std::uint32_t window;
        std::uint16_t masks = 1;
        std::uint16_t pad = 0;
        std::uint16_t device = kAllMasterDevices;
        std::uint16_t maskLength = 1;
        std::uint32_t mask;
    } request;
    request.window = root;
    request.mask = mask;
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t protocol{1, &extension, 46, 1};
    xcb_send_request(connection, 0, parts + 2, &protocol);
    xcb_flush(connection);
}

std::optional<Event> event(const xcb_generic_event_t *event, std::uint8_t opcode)
{
    if (opcode == 0 || (event->response_type & 0x7f) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != opcode)
        return std::nullopt;
    // Device and raw events alike: type at 8, time at 12, detail at 16.
    const auto *bytes = reinterpret_cast<const unsigned char *>(event);
    Event read{};
    std::memcpy(&read.type, bytes + 8, sizeof read.type);
    std::memcpy(&read.time, bytes + 12, sizeof read.time);
    std::memcpy(&read.detail, bytes + 16, sizeof read.detail);
    return read;
}

} // namespace xinput

} // namespace x11
