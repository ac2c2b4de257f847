#include "plugins/x11_atoms.h"
#include "plugins/x11_window_control.h"

#include <QScopedValueRollback>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <utility>

// The hold on what the window manager answers before it says the size and place last asked.

void X11WindowControl::beginAsk()
{
    if (!answerPending()) {
        m_askedSize.reset();
        m_askedPosition.reset();
        m_requested.reset();
        m_askedAgain = 0;
    }
    m_asked.start();
}

QSize X11WindowControl::wantedSize() const
{
    return answerPending() && m_askedSize ? *m_askedSize : m_window->size();
}

QPoint X11WindowControl::wantedFramePosition() const
{
    return answerPending() && m_askedPosition ? *m_askedPosition : framePosition();
}

void X11WindowControl::requestGeometry(QSize size, QPoint position)
{
    const QScopedValueRollback asking(m_asking, true);
    QWindow *handle = m_window->windowHandle();
    if (!m_window->testAttribute(Qt::WA_WState_Created) || !m_window->isVisible() || !handle) {
        // Qt asks for both at the mapping.
        m_window->resize(size);
        moveFrame(position);
        return;
    }
    // One request with both halves: Qt fills a half it is not asked for from the geometry the
    // window manager told it last, which may be an answer to an older request.
    const QMargins frame = frameMargins();
    const QRect content(position + QPoint(frame.left(), frame.top()), size);
    m_requested = content;
    handle->setGeometry(content);
    m_window->setGeometry(content);
}

void X11WindowControl::askSize(QSize size)
{
    // Qt keeps the size within the window's limits.
    const QSize bounded =
            size.expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize());
    if (bounded != m_window->size() || answerPending()) {
        const QPoint position = wantedFramePosition();
        beginAsk();
        m_askedSize = bounded;
        requestGeometry(bounded, position);
    }
}

void X11WindowControl::askFramePosition(QPoint position)
{
    if (!m_window->isVisible())
        m_hiddenPlace = position;
    if (position != framePosition() || answerPending()) {
        const QSize size = wantedSize();
        beginAsk();
        m_askedPosition = position;
        requestGeometry(size, position);
    } else {
        const QScopedValueRollback asking(m_asking, true);
        moveFrame(position);
    }
}

bool X11WindowControl::answerPending() const
{
    return (m_askedSize || m_askedPosition) && m_asked.isValid()
            && m_asked.elapsed() < kAnswerWait.count();
}

bool X11WindowControl::answerMatches() const
{
    return (!m_askedSize || m_window->size() == *m_askedSize)
            && (!m_askedPosition || framePosition() == *m_askedPosition);
}

void X11WindowControl::endAsk()
{
    m_askedSize.reset();
    m_askedPosition.reset();
    m_requested.reset();
    m_answerSettle.stop();
}

bool X11WindowControl::userTookTheWindow() const
{
    // A state the window manager set on the user's word.
    if (m_window->windowState()
        & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return true;
    // A drag of the title bar or an edge.
    xcb_connection_t *connection = x11::connection();
    if (!connection)
        return false;
    xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, x11::rootOf(connection)), nullptr);
    if (!pointer)
        return false;
    constexpr std::uint16_t kButtons =
            XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    const bool dragging = (pointer->mask & kButtons) != 0;
    std::free(pointer);
    return dragging;
}

bool X11WindowControl::holdsAnswer(QEvent::Type type)
{
    // What Qt reports from within a request is that request.
    if (m_asking)
        return false;
    if (!answerPending()) {
        endAsk();
        return false;
    }
    // What was asked, as Qt reports it: told; older answers may still follow, and only the
    // window manager's own answer ends the hold.
    if (answerMatches())
        return false;
    if (userTookTheWindow()) {
        endAsk();
        return false;
    }
    (type == QEvent::Move ? m_heldMove : m_heldResize) = true;
    m_answerSettle.start();
    return true;
}

void X11WindowControl::settleAnswers()
{
    if (!m_window)
        return;
    if (answerPending() && !answerMatches() && m_askedAgain < kAskAgainTimes) {
        // The window manager has had its say for now, and it is not what was asked: the answer
        // to the last request may be lost, with the native window it went to.
        ++m_askedAgain;
        m_asked.start();
        requestGeometry(wantedSize(), wantedFramePosition());
        return;
    }
    endAsk();
    tellHeldBack();
}

void X11WindowControl::tellHeldBack()
{
    const bool moved = std::exchange(m_heldMove, false);
    const bool resized = std::exchange(m_heldResize, false);
    if (moved)
        notify(&WindowListener::onWindowMoved);
    if (resized)
        notify(&WindowListener::onWindowResized);
}

void X11WindowControl::answerArrived(const xcb_configure_notify_event_t &configure)
{
    // The window manager's answer that says what was asked ends the hold, though Qt, which had
    // taken that geometry at the request, reports no change for it.
    if (!answerPending() || configure.window != nativeWindow())
        return;
    const QSize size(configure.width, configure.height);
    if (m_askedSize && size != *m_askedSize)
        return;
    if (m_askedPosition) {
        // Only the window manager's own (synthetic) notices carry the place on the screen.
        if (!(configure.response_type & 0x80))
            return;
        const QMargins frame = frameMargins();
        if (QPoint(configure.x, configure.y)
            != *m_askedPosition + QPoint(frame.left(), frame.top()))
            return;
    }
    endAsk();
}
