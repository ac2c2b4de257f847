#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// Where the main window goes and how large it may be: every size and place fitted into the work
// area of its screen with the frame the window manager draws around it (positions are the frame's
// top-left corner), the frame as it was last seen, and the place the window had as it was hidden.
//
// Rules:
// - A frame is known once the window manager has drawn one: Qt learns it only when it next asks,
//   so it is looked at again for a while after each mapping (kLookInterval, kLooks times). A frame
//   of no size, or with a side below zero (openbox first holds a new window in a frame of no
//   size), is no frame yet.
// - Until then a size or place counts the frame last seen (none before the first), so once the
//   frame is known the window is fitted again, size first, and placed as it was asked with the
//   real frame: a window centred with another frame is centred again, and one placed at a
//   frame's corner gets its real frame's corner there (not a title bar's height off).
// - The place at a hide is where the frame was, or was last asked to be; the next mapping starts
//   from there, wherever the window manager left the withdrawn window.
// UI thread only; `look` is called to look at the frame again.
class X11FramePlacement
{
public:
    static constexpr std::chrono::milliseconds kLookInterval{50};
    static constexpr int kLooks = 60;

    // What to do once the frame is known after a mapping.
    enum class Fit : std::uint8_t {
        Nothing,
        Fit, // the size and the place into the work area, where the window is
        Corner, // the same with the frame's corner where it was asked, with another frame
        Centre // the same, centred: it was centred with another frame
    };

    explicit X11FramePlacement(std::function<void()> look);

    static bool isFrame(const QMargins &margins);
    // `size` as large as fits into `available` with `frame` around it.
    static QSize fittedSize(QSize size, const QRect &available, const QMargins &frame);
    // The frame's corner as near `position` as a frame around content of `size` lets it be.
    static QPoint fittedPosition(QPoint position, QSize size, const QRect &available,
                                 const QMargins &frame);
    // The frame's corner that centres content of `size` in `available`; never above or left of it.
    static QPoint centredPosition(QSize size, const QRect &available, const QMargins &frame);
    // Content of `size` fitted into `available` with `frame`, its frame's corner as near
    // `position` as it can be, or centred without one: the corner and the content's size.
    static QRect target(QSize size, std::optional<QPoint> position, const QRect &available,
                        const QMargins &frame);

    // The frame last seen; none before the first.
    const QMargins &frame() const { return m_frame; }
    // The window is about to be mapped: its frame is looked at until known.
    void mapping();
    // Qt's frame as it is now, looked at after a mapping or a move; `shown`: the window is.
    Fit looked(const QMargins &qtFrame, bool shown);
    bool looking() const { return m_look.isActive(); }

    // The window was placed with its frame's corner at `corner`, or centred without one,
    // counting `frame`.
    void placedBy(std::optional<QPoint> corner, const QMargins &frame);
    // Where the frame's corner was last asked to be; none when the window was centred.
    std::optional<QPoint> placedCorner() const;

    void hiddenAt(QPoint place) { m_hiddenPlace = place; }
    const std::optional<QPoint> &hiddenPlace() const { return m_hiddenPlace; }
    std::optional<QPoint> takeHiddenPlace();

private:
    QTimer m_look;
    int m_looks = 0;
    bool m_fitWhenFramed = false;
    QMargins m_frame;
    // Where the frame was as the window was last hidden, or was asked to be since.
    std::optional<QPoint> m_hiddenPlace;
    // How the window was last placed: at a frame's corner (none: centred), counting a frame.
    struct Placing
    {
        std::optional<QPoint> corner;
        QMargins frame;
    };
    std::optional<Placing> m_placing;
};
