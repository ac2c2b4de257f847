#pragma once

#include <cstdint>
#include <optional>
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
// Whether the window manager still holds a window the program unmapped: until it has withdrawn it
// (ICCCM 4.1.4: WM_STATE no longer Normal or Iconic, and a reparenting window manager has taken
// it out of its frame), a map request for it is dropped.
bool heldByWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState);
// Whether the root window's _NET_SUPPORTED lists `atom`.
bool windowManagerSupports(xcb_connection_t *connection, xcb_atom_t atom);

} // namespace x11
