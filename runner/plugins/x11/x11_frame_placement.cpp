/*
 * Fits or centres a window together with its frame inside a work area, and decides after a mapping
 * whether it must be placed again. The geometry functions are static and touch no state. mapping()
 * arms one refit and starts a repeating timer; the first real frame that looked() then sees uses
 * up the refit, and comparing it with the frame recorded by placedBy() chooses between a plain
 * fit, the asked corner and centring.
 */
#include "plugins/x11/x11_frame_placement.h"

#include <utility>

namespace {

// `start` moved so that `length` fits between `low` and `high`, or onto `low` when it cannot.
int fitted(int start, int length, int low, int high)
{
    // QRect's right and bottom edges are inclusive, hence the + 1: a length of 100 within 0 to
    // 1919 starts at 1820 at the latest.
    return qMax(low, qMin(start, high - length + 1));
}

} // namespace

X11FramePlacement::X11FramePlacement(std::function<void()> look)
{
    m_look.setInterval(kLookInterval);
    QObject::connect(&m_look, &QTimer::timeout, &m_look, std::move(look));
}

bool X11FramePlacement::isFrame(const QMargins &margins)
{
    return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
            && margins.bottom() >= 0;
}

QSize X11FramePlacement::fittedSize(QSize size, const QRect &available, const QMargins &frame)
{
    if (available.isEmpty())
        return size;
    // The lower bound is applied last, so a frame larger than the area leaves 1x1 content, not a
    // negative size.
    return size.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
}

QPoint X11FramePlacement::fittedPosition(QPoint position, QSize size, const QRect &available,
                                         const QMargins &frame)
{
    if (available.isEmpty())
        return position;
    const QSize outer = size.grownBy(frame);
    return {fitted(position.x(), outer.width(), available.left(), available.right()),
            fitted(position.y(), outer.height(), available.top(), available.bottom())};
}

QPoint X11FramePlacement::centredPosition(QSize size, const QRect &available, const QMargins &frame)
{
    const QSize outer = size.grownBy(frame);
    return {qMax(available.x(), available.x() + (available.width() - outer.width()) / 2),
            qMax(available.y(), available.y() + (available.height() - outer.height()) / 2)};
}

QRect X11FramePlacement::target(QSize size, std::optional<QPoint> position, const QRect &available,
                                const QMargins &frame)
{
    const QSize fitted = fittedSize(size, available, frame);
    return {position ? fittedPosition(*position, fitted, available, frame)
                     : centredPosition(fitted, available, frame),
            fitted};
}

void X11FramePlacement::mapping()
{
    m_fitWhenFramed = true;
    m_looks = 0;
    m_look.start();
}

X11FramePlacement::Fit X11FramePlacement::looked(const QMargins &qtFrame, bool shown)
{
    if (!shown) {
        m_look.stop();
        return Fit::Nothing;
    }
    if (!isFrame(qtFrame)) {
        // Each frameless look while the timer runs counts, also one prompted by a move. The refit
        // stays armed after the timer stops, so a frame that appears later is still fitted.
        if (m_look.isActive() && ++m_looks >= kLooks)
            m_look.stop(); // no window manager frames it
        return Fit::Nothing;
    }
    m_look.stop();
    m_frame = qtFrame;
    // Later frames in the same mapping only update m_frame; without this each look would fit the
    // window again.
    if (!std::exchange(m_fitWhenFramed, false))
        return Fit::Nothing;
    // Placed before the window manager told its frame (xfwm4, metacity): placed again.
    if (!m_placing || m_placing->frame == qtFrame)
        return Fit::Fit;
    return m_placing->corner ? Fit::Corner : Fit::Centre;
}

void X11FramePlacement::placedBy(std::optional<QPoint> corner, const QMargins &frame)
{
    m_placing = Placing{corner, frame};
}

std::optional<QPoint> X11FramePlacement::placedCorner() const
{
    return m_placing ? m_placing->corner : std::nullopt;
}

std::optional<QPoint> X11FramePlacement::takeHiddenPlace()
{
    return std::exchange(m_hiddenPlace, std::nullopt);
}
