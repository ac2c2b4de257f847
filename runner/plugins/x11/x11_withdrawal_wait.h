#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

// A show asked while the window manager still holds the window the program hid a moment ago
// (ICCCM 4.1.4: its WM_STATE still Normal or Iconic, or still in its frame). Mapped then, the map
// request would be dropped (openbox): the window would stay unmapped while the program counts it
// shown, and the states written for the mapping would be erased.
//
// Rules:
// - The show waits, without blocking, until the window manager lets the window go (a change of
//   its WM_STATE or parent says so), or until kBound has passed, and then maps it.
// - A focus asked while the show waits comes with the mapping.
// - A hide ends the wait; nothing is mapped.
// UI thread only; `mapNow` is called when the bound runs out.
class X11WithdrawalWait
{
public:
    static constexpr std::chrono::milliseconds kBound{2000};

    enum class Step : std::uint8_t {
        Wait,
        MapNow
    };

    explicit X11WithdrawalWait(std::function<void()> mapNow);

    // A show is asked; `held`: the window manager still holds the window.
    Step showAsked(bool held);
    // The window's WM_STATE or parent changed; `held` as it is now.
    Step windowChanged(bool held);
    // The window is mapped now (the wait ended one way or another): whether a focus was asked
    // meanwhile.
    bool mapping();
    void hidden();
    // A focus is asked: false when it is to come with the mapping instead.
    bool focusAsked();
    bool isWaiting() const { return m_waiting; }

    // The bound ran out: the window is mapped whatever the window manager holds.
    void boundReached();

private:
    std::function<void()> m_mapNow;
    QTimer m_bound;
    bool m_waiting = false;
    bool m_focusWanted = false;
};
