#pragma once

#include <cstdint>
#include <optional>

// The user's presses as the X server times them, of which it keeps the times alone: the last key
// or button pressed anywhere on the display (raw input of every program, XInput2 on the root
// window) and the last one the program itself received, on its main window, its dialogs and menus
// or through its key grabs. The same press reaches the program as a raw press first, then on its
// window.
//
// Rules:
// - The last press was the program's when the program received a press no older than the last
//   raw press (or no raw press is known).
// - A click elsewhere chooses another window; keys typed while no window of the program has the
//   keyboard yet (a window being mapped) reach the window manager or the program the user is
//   still in, and choose nothing: the clicks are counted apart.
// - Raw presses are wanted only while the window is shown or about to be, or while a focus
//   decision waits on them: a hidden program is not woken by every key typed elsewhere.
// Pure bookkeeping; UI thread only.
class X11UserClock
{
public:
    using Time = std::uint32_t;

    enum class Press : std::uint8_t {
        Key,
        Button
    };
    // A key or button pressed anywhere (the mouse wheel is no press: it moves no focus).
    void pressedAnywhere(Time time, Press press);
    // A key or button the program received.
    void pressedInProgram(Time time);

    // Counts the raw presses: two readings tell whether one came in between.
    std::uint64_t presses() const { return m_presses; }
    // Counts the buttons among them.
    std::uint64_t clicks() const { return m_clicks; }
    bool lastPressInProgram() const;
    // The time of the user's last press in the program; 0 before the first.
    Time lastUserTime() const { return m_lastUserTime; }

    void setWindowShown(bool shown);
    void setDecisionWaiting(bool waiting);
    bool wantsRawPresses() const { return m_windowShown || m_decisionWaiting; }
    // What the raw selection must become, once, after a change of what is wanted.
    std::optional<bool> takeSelectionChange();

    // The later of two server times, which wrap around: the one less than half the range ahead.
    static Time later(Time a, Time b);

private:
    std::uint64_t m_presses = 0;
    std::uint64_t m_clicks = 0;
    Time m_lastPressTime = 0;
    Time m_lastUserTime = 0;
    bool m_windowShown = false;
    bool m_decisionWaiting = false;
    bool m_selected = false;
};
