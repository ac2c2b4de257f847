#pragma once

#include <cstdint>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

// Small synchronous X11 look-ups the window control's pieces share. UI thread only.
namespace x11 {

// The connection Qt draws through; null off X11.
xcb_connection_t *connection();
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name);
xcb_window_t rootOf(xcb_connection_t *connection);
// The first 32-bit value of `window`'s property `name` of type `type`; none when it is not set.
std::optional<std::uint32_t> cardinalProperty(xcb_connection_t *connection, xcb_window_t window,
                                              xcb_atom_t name, xcb_atom_t type);
// `window`'s ATOM list property `name`; empty when it is not set.
std::vector<xcb_atom_t> atomList(xcb_connection_t *connection, xcb_window_t window,
                                 xcb_atom_t name);
// Whether the window manager still holds a window the program unmapped: until it has withdrawn it
// (ICCCM 4.1.4: WM_STATE no longer Normal or Iconic, and a reparenting window manager has taken
// it out of its frame), a map request for it is dropped.
bool heldByWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState);
// The win_gravity of `window`'s WM_NORMAL_HINTS: how the window manager reads the window's place
// when it maps it (NorthWest, the default: as the frame's corner; Static: as the content's).
std::uint32_t windowGravity(xcb_connection_t *connection, xcb_window_t window);
// Whether the root window's _NET_SUPPORTED lists `atom`.
bool windowManagerSupports(xcb_connection_t *connection, xcb_atom_t atom);
// Whether `window`'s ATOM list property `name` holds `atom`.
bool listsAtom(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t atom);
// The window manager's check window (EWMH: the root's _NET_SUPPORTING_WM_CHECK names a window
// that names itself); 0 while no window manager runs.
xcb_window_t windowManagerCheck(xcb_connection_t *connection);

// The X Input extension (version 2, which Qt agreed on with the server on this connection), read
// from the events Qt and the program asked for.
namespace xinput {

struct Event
{
    std::uint16_t type; // XCB_INPUT_KEY_PRESS, XCB_INPUT_RAW_BUTTON_PRESS...
    std::uint32_t time;
    std::uint32_t detail; // the button, for buttons
    xcb_window_t window; // where a device event went; 0 for raw events
};

// The extension's major opcode; 0 when the server has none.
std::uint8_t opcode(xcb_connection_t *connection);
// Asks for, or gives up, the raw key and button presses of every master device, whichever
// program they go to: they come in the event stream, in order with the window manager's answers
// to them. What else this client selected on the root for those devices stays.
void selectRawPresses(xcb_connection_t *connection, xcb_window_t root, bool on);
// The extension's device or raw press in `event`, if it is one.
std::optional<Event> press(const xcb_generic_event_t *event, std::uint8_t opcode);

} // namespace xinput

} // namespace x11
