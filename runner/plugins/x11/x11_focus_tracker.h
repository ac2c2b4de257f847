#pragma once

#include "plugins/x11/x11_user_clock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// Decides whether the user went from the main window to another program, from the window
// manager's record of the active window (_NET_ACTIVE_WINDOW on the root window), the program's own
// windows taking the keyboard, and the user's presses (X11UserClock), taken in the order the server
// sent them. No delay and no grace period. Leaving is the user's act: another window taking the
// place of the main window is a blur only when the user's last press, since the main window was
// last the user's, went elsewhere; a press in the program, or none, leaves the window manager
// (a fallback for a window that went, a new frame, a window that asked for itself) as the one that
// moved the focus, and the focus is asked back.
//
// States and transitions ("pressed elsewhere": the last press since the mark was not the
// program's; the mark is set as the main window becomes the user's and as a dialog the user was
// in closes; `active` is the window the record names, 0 for none):
//   Away        the main window is not the active one (at start, after a hide, after a blur).
//     active == main                      -> WithUser
//   WithUser    the main window is the active one.
//     active is the program's dialog      -> Away   (the user is still with the program)
//     active is another program's         -> Away and a blur if pressed elsewhere, else Asked and
//                                            the focus is asked back
//     active is 0                         -> Between (a window manager passes through "none" on
//                                            its way to a new dialog or frame, and a click on the
//                                            desktop leaves it there)
//     hidden                              -> Away
//   Between     the record names no window since the main window had the focus.
//     active == main                      -> WithUser
//     active is the program's dialog      -> Away
//     active is another program's         -> as from WithUser
//     the program has no window with the keyboard any more (Qt's deactivation) -> Away and a blur
//                                            if pressed elsewhere, else Asked and asked back
//     hidden                              -> Away
//   DialogClosed a modal dialog of the program that the user was in has closed: the focus is the
//               main window's, but the window manager falls back to the window focused before
//               the dialog, which may be another program's.
//     active == main                      -> WithUser
//     active is the program's dialog, or 0 -> DialogClosed
//     active is another program's         -> as from WithUser
//     hidden                              -> Away
//   In DialogClosed the focus was asked as of the user's last action in the program too: the
//   window manager's refusal is a blur from there as well.
//   Asked       the focus was asked back as of the user's last action in the program.
//     active == main                      -> WithUser
//     active is the program's dialog      -> Away
//     active is 0, or the window asked over and nothing pressed elsewhere -> Asked
//     active is another window and nothing pressed elsewhere -> Asked, and the focus is asked again
//     active is any other window, pressed elsewhere -> Away and a blur
//     about to ask, pressed elsewhere since -> Away and a blur, nothing asked
//     the window manager refused (it wants the user's attention instead) -> Away and a blur
//     hidden                              -> Away
// A window of the program that went (a dialog, a menu, the native window released on a hide)
// counts as the program's dialog when the record names it afterwards; its going erases no press.
// A window of the program taking the keyboard (its FocusIn, in the event stream's order) is the
// record naming it: a notice of the record carries no value, and one read late reads the record
// as it is by then, which may already name the program the user went to next.
// A focus the program asks for its window before the window is mapped goes once the mapping and
// what came with it are handled (not as the mapping comes, before the click that may follow it):
// a click elsewhere since the focus was asked was the user going there, and the focus does not go.
// Keys typed meanwhile are the user typing into the window on its way, not leaving it.
// A window manager's grab during a move or resize leaves the record alone, so neither is a blur;
// a modal dialog of the program that closes after the user visited another program starts from
// Away, so the window manager's focus going elsewhere then is no blur either.
// Pure logic; UI thread only.
class X11FocusTracker
{
public:
    using WindowId = std::uint32_t;

    enum class State : std::uint8_t {
        Away,
        WithUser,
        Between,
        DialogClosed,
        Asked
    };
    enum class Decision : std::uint8_t {
        Nothing,
        Blur,
        FocusAgain
    };

    // `clock` outlives the tracker; `isProgramDialog` says whether a window is one of the
    // program's own dialogs or menus.
    X11FocusTracker(const X11UserClock &clock, std::function<bool(WindowId)> isProgramDialog);

    // The main window's native window is now `window` (0 while it has none).
    void mainWindowIs(WindowId window);
    void mainWindowHidden();
    // A window of the program was unmapped or destroyed (in the order of the event stream).
    void windowGone(WindowId window);
    // The window manager refused the focus asked back.
    Decision focusRefused();
    // A modal dialog of the program that had the focus has closed.
    void dialogClosed();
    // A window of the program that the window manager manages took the keyboard: the main
    // window or a dialog.
    Decision programWindowFocused(WindowId window);
    // No window of the program has the keyboard any more.
    Decision programLostKeyboard();
    // The record names `active` now.
    Decision activeWindowIs(WindowId active);
    // The program asks for the focus while its window is not mapped yet.
    void focusAskedBeforeMapping();
    // The window is mapped, and the events that came with the mapping are handled: whether a focus
    // asked before goes now.
    bool focusAtMapping();
    // The focus asked back is about to go, once the events that came with the window manager's
    // fallback have been handled (a stalled interface handles them late, all at once): a press
    // since then, outside the program, was the user leaving, and nothing is asked.
    Decision askingBack();

    State state() const { return m_state; }
    // Whether a decision waits on the user's presses: the focus was asked back.
    bool awaitsAnswer() const { return m_state == State::Asked || m_state == State::DialogClosed; }

private:
    const X11UserClock &m_clock;
    std::function<bool(WindowId)> m_isProgramDialog;
    State m_state = State::Away;
    WindowId m_main = 0;
    WindowId m_askedOver = 0; // the window the record named when the focus was asked back
    std::uint64_t m_mark = 0; // the clock's presses when the main window was last the user's
    std::optional<std::uint64_t> m_focusAsked; // the clock's clicks when a focus was asked
    std::array<WindowId, 8> m_gone{}; // the program's windows that went last
    std::size_t m_goneNext = 0;

    bool pressedElsewhereSince(std::uint64_t presses) const;
    bool pressedElsewhere() const { return pressedElsewhereSince(m_mark); }
    void markPresses();
    Decision askBackOver(WindowId active);
    Decision leftFor(WindowId active);
};
