#include "plugins/x11/x11_geometry_request.h"

#include <utility>

X11GeometryRequest::X11GeometryRequest(std::function<void()> settled, Clock now)
    : m_settledCallback(std::move(settled))
    , m_now(now ? std::move(now) : [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
    })
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettle);
    QObject::connect(&m_settle, &QTimer::timeout, &m_settle, [this] {
        if (m_settledCallback)
            m_settledCallback();
    });
}

void X11GeometryRequest::ask(std::optional<QSize> size, std::optional<QPoint> framePosition)
{
    if (!pending()) {
        m_size.reset();
        m_position.reset();
        m_requested.reset();
        m_askedAgain = 0;
    }
    if (size)
        m_size = size;
    if (framePosition)
        m_position = framePosition;
    m_askedAt = m_now();
}

bool X11GeometryRequest::pending() const
{
    return (m_size || m_position) && m_askedAt && m_now() - *m_askedAt < kAnswerWait;
}

void X11GeometryRequest::limitsAre(QSize minimum, QSize maximum)
{
    if (m_size)
        m_size = m_size->expandedTo(minimum).boundedTo(maximum);
}

bool X11GeometryRequest::matches(QSize size, QPoint framePosition) const
{
    return (!m_size || size == *m_size) && (!m_position || framePosition == *m_position);
}

bool X11GeometryRequest::holds(bool moved, QSize size, QPoint framePosition,
                               const std::function<bool()> &userTook)
{
    if (m_inRequest > 0)
        return false;
    if (!pending()) {
        end();
        return false;
    }
    // What was asked, as Qt reports it: told; older answers may still follow, and only the
    // window manager's own answer ends the hold.
    if (matches(size, framePosition))
        return false;
    if (userTook()) {
        end();
        return false;
    }
    (moved ? m_held.moved : m_held.resized) = true;
    m_settle.start();
    return true;
}

X11GeometryRequest::Held X11GeometryRequest::takeHeld()
{
    return std::exchange(m_held, Held{});
}

X11GeometryRequest::Settled X11GeometryRequest::settle(QSize size, QPoint framePosition)
{
    if (pending() && !matches(size, framePosition) && m_askedAgain < kAskAgain) {
        // The window manager has had its say for now, and it is not what was asked: the answer
        // to the last request may be lost, with the native window it went to.
        ++m_askedAgain;
        m_askedAt = m_now();
        return Settled::AskAgain;
    }
    end();
    return Settled::Over;
}

void X11GeometryRequest::answered(QSize size, std::optional<QPoint> contentPosition,
                                  const QMargins &frame)
{
    // Qt, which took the geometry at the request, reports no change for this answer.
    if (!pending() || (m_size && size != *m_size))
        return;
    if (m_position
        && (!contentPosition
            || *contentPosition != *m_position + QPoint(frame.left(), frame.top())))
        return;
    end();
}

void X11GeometryRequest::end()
{
    m_size.reset();
    m_position.reset();
    m_requested.reset();
    m_settle.stop();
}
