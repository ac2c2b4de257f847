/*
 * Asks the X server small questions and waits for each answer, so nearly every look-up here costs
 * a round trip. The property readers check format, type and length before touching the data and
 * turn a failed request into an empty result; the window manager queries are built on them and on
 * atoms interned by name. The X Input part works on the event stream instead: the extension's
 * opcode tells its events from others, a selection on the root asks for raw presses, and a decoder
 * reduces device and raw presses to one small record.
 */
#include "plugins/x11/x11_atoms.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xinput.h>

namespace x11 {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they go back through free,
// not delete.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

xcb_connection_t *connection()
{
    const auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The name goes out with its length and no terminator. The atom is created if the server lacks it,
// so none means a failed request or no connection. Nothing is cached: each call is a round trip.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    if (!connection) // not on X11 (the offscreen platform): no atom, and what needs one stays off
        return XCB_ATOM_NONE;
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
            nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Takes the first screen's root. The connection is used unchecked, so it must not be null.
xcb_window_t rootOf(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::optional<std::uint32_t> cardinalProperty(xcb_connection_t *connection, xcb_window_t window,
                                              xcb_atom_t name, xcb_atom_t type)
{
    // The length counts 32-bit units: one value is 4 bytes. If the property has another type, the
    // server answers with that type and no data, hence the checks before the read. A window that
    // is gone gives a null reply.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || reply->type != type
        || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_atom_t> atomList(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name)
{
    if (name == XCB_ATOM_NONE || window == 0)
        return {};
    // Reads at most 4096 atoms; a longer list is cut there.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, XCB_ATOM_ATOM, 0, 4096),
            nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return {};
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 atoms. They are copied out before the reply is
    // freed.
    return {atoms, atoms + xcb_get_property_value_length(reply.get()) / 4};
}

bool heldByWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState)
{
    constexpr std::uint32_t kNormal = 1;
    constexpr std::uint32_t kIconic = 3;
    // WM_STATE's type is the atom WM_STATE itself, so the same atom serves as name and type.
    const std::optional<std::uint32_t> state =
            cardinalProperty(connection, window, wmState, wmState);
    if (state && (*state == kNormal || *state == kIconic))
        return true;
    // A missing or withdrawn state is not enough: the window may still sit in a frame, which shows
    // as a parent other than the root.
    const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    return tree && tree->parent != tree->root; // none: gone
}

std::uint32_t windowGravity(xcb_connection_t *connection, xcb_window_t window)
{
    // WM_SIZE_HINTS (ICCCM 4.1.2.3): the flags first, the gravity 18th, present with PWinGravity.
    constexpr std::uint32_t kWinGravityFlag = 1u << 9;
    constexpr std::uint32_t kLength = 18;
    const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                                    XCB_ATOM_WM_SIZE_HINTS, 0, kLength),
                                   nullptr));
    // A shorter property, below 18 * 4 = 72 bytes, may lack the gravity, so the default stands in
    // for it.
    if (!reply || reply->format != 32
        || xcb_get_property_value_length(reply.get()) < int(kLength * 4))
        return XCB_GRAVITY_NORTH_WEST;
    const auto *hints = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    return (hints[0] & kWinGravityFlag) ? hints[kLength - 1]
                                        : std::uint32_t(XCB_GRAVITY_NORTH_WEST);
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
    // A window that no longer exists, or whose id now belongs to something else, does not name
    // itself and counts as no window manager.
    return self && *self == *window ? *window : 0;
}

bool listsAtom(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t atom)
{
    // An atom that could not be interned is never looked for, which also saves the round trip.
    if (atom == XCB_ATOM_NONE)
        return false;
    const std::vector<xcb_atom_t> atoms = atomList(connection, window, name);
    return std::find(atoms.cbegin(), atoms.cend(), atom) != atoms.cend();
}

namespace xinput {

std::uint8_t opcode(xcb_connection_t *connection)
{
    // xcb caches this answer and owns it, so it must not be freed.
    const xcb_query_extension_reply_t *extension =
            xcb_get_extension_data(connection, &xcb_input_id);
    return extension && extension->present ? extension->major_opcode : 0;
}

void selectRawPresses(xcb_connection_t *connection, xcb_window_t root, bool on)
{
    constexpr std::uint32_t kRaw =
            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (opcode(connection) == 0)
        return;
    // A selection replaces this client's mask for the device on the window: what Qt asked for
    // on the root stays asked.
    std::uint32_t asked = 0;
    const Reply<xcb_input_xi_get_selected_events_reply_t> selected(
            xcb_input_xi_get_selected_events_reply(
                    connection, xcb_input_xi_get_selected_events(connection, root), nullptr));
    if (selected) {
        for (auto it = xcb_input_xi_get_selected_events_masks_iterator(selected.get()); it.rem > 0;
             xcb_input_event_mask_next(&it)) {
            // Only the first mask word is read; both raw press bits lie in it.
            if (it.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && it.data->mask_len > 0)
                asked = xcb_input_event_mask_mask(it.data)[0];
        }
    }
    // With 0x800 asked before, on gives 0xa800 and off leads back to 0x800.
    const std::uint32_t mask = on ? asked | kRaw : asked & ~kRaw;
    if (mask == asked)
        return;
    // Under version 2.2, which Qt agreed on, raw events reach the root's selection during grabs
    // too.
    struct
    {
        // The mask words must follow the header directly, as the request sends them; the 1 is
        // their count.
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(connection, root, 1, &selection.head);
    // The request has no reply to wait for, so without the flush it could stay in the output
    // buffer.
    xcb_flush(connection);
}

std::optional<Event> press(const xcb_generic_event_t *event, std::uint8_t opcode)
{
    // The top bit marks events sent by another client and is masked off before comparing. Opcode 0
    // means no extension, so nothing can match.
    if (opcode == 0 || (event->response_type & 0x7f) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != opcode)
        return std::nullopt;
    // Event type numbers are the extension's own, so they mean something only after the opcode
    // matched. Releases, motion and the rest fall to the default.
    switch (generic->event_type) {
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_BUTTON_PRESS: {
        // Key and button device events share their layout.
        const auto *device = reinterpret_cast<const xcb_input_button_press_event_t *>(event);
        return Event{generic->event_type, device->time, device->detail, device->event};
    }
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_BUTTON_PRESS: {
        const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
        return Event{generic->event_type, raw->time, raw->detail, 0};
    }
    default:
        return std::nullopt;
    }
}

} // namespace xinput

} // namespace x11
