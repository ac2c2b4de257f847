#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The size and place last asked of the window manager, held until its answer says them. On a
// loaded machine its answers to earlier requests (or to a new size limit applied to the old size)
// can come first, and Qt takes each as the window's geometry: such an answer reaches no listener
// (nothing remembers it).
//
// Rules:
// - A size and a place go in one request, from what was asked while its answer is awaited: Qt
//   fills a half it is not asked for from what the window manager told it last.
// - While the answer is awaited (kAnswerWait at most), a move or resize Qt reports that does not
//   say what was asked is held back; one reported from within the request is that request.
// - Only the window manager's own answer that says what was asked ends the hold (its synthetic
//   notice carries the place; the server's carries only the size).
// - Once the answers have settled (kSettle without another) and still do not say what was asked
//   (the request went to a native window Qt has since re-created), it is asked again, kAskAgain
//   times at most; then the hold ends and what was held back is told.
// - A drag of the user, or a state the user set through the window manager, ends the hold.
// UI thread only; `settled` is called once the answers have settled.
class X11GeometryRequest
{
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds kAnswerWait{5000};
    static constexpr std::chrono::milliseconds kSettle{100};
    static constexpr int kAskAgain = 3;

    enum class Settled : std::uint8_t {
        AskAgain,
        Over
    };
    // What was held back from the listeners.
    struct Held
    {
        bool moved = false;
        bool resized = false;
    };

    // `now` reads a steady clock (tests pass their own).
    explicit X11GeometryRequest(std::function<void()> settled, Clock now = {});

    // A new request for a size, a frame's place, or both: a request still awaited keeps what
    // it asked for the other half.
    void ask(std::optional<QSize> size, std::optional<QPoint> framePosition);
    // The content's geometry that went to the window manager.
    void requested(const QRect &content) { m_requested = content; }
    bool pending() const;
    std::optional<QSize> askedSize() const { return pending() ? m_size : std::nullopt; }
    std::optional<QPoint> askedPosition() const { return pending() ? m_position : std::nullopt; }
    std::optional<QRect> requestedGeometry() const
    {
        return pending() ? m_requested : std::nullopt;
    }
    // Qt keeps the size within the window's new limits: that size is the one asked now.
    void limitsAre(QSize minimum, QSize maximum);

    // Qt reports the window's new place (`moved`) or size, as it has them now. `userTook` tells,
    // when asked, whether the user holds the window (a drag, a state set through the window
    // manager). True: held back from the listeners.
    bool holds(bool moved, QSize size, QPoint framePosition, const std::function<bool()> &userTook);
    // The reports made within a request are that request.
    void enterRequest() { ++m_inRequest; }
    void leaveRequest() { --m_inRequest; }
    // What was held back, to be told now; the hold on it ends.
    Held takeHeld();
    // The answers have settled with the window as Qt has it now.
    Settled settle(QSize size, QPoint framePosition);
    // The window manager's notice of the window's geometry: its size, and (in its own synthetic
    // notices) where the content lies.
    void answered(QSize size, std::optional<QPoint> contentPosition, const QMargins &frame);
    // The request is over: nothing is held any more.
    void end();

private:
    bool matches(QSize size, QPoint framePosition) const;

    std::function<void()> m_settledCallback;
    Clock m_now;
    QTimer m_settle;
    std::optional<QSize> m_size;
    std::optional<QPoint> m_position;
    std::optional<QRect> m_requested;
    std::optional<std::chrono::milliseconds> m_askedAt;
    int m_askedAgain = 0;
    int m_inRequest = 0;
    Held m_held;
};
