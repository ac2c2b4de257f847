#include "plugins/x11/x11_window_geometry.h"

#include "plugins/x11/x11_atoms.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcWindow)

namespace {

// What Qt reports from within a request is that request.
class InRequest
{
public:
    explicit InRequest(X11GeometryRequest &request)
        : m_request(request)
    {
        m_request.enterRequest();
    }
    ~InRequest() { m_request.leaveRequest(); }
    InRequest(const InRequest &) = delete;
    InRequest &operator=(const InRequest &) = delete;

private:
    X11GeometryRequest &m_request;
};

} // namespace

X11WindowGeometry::X11WindowGeometry(QWidget &window, std::function<bool()> titleBarHidden,
                                     std::function<void(QEvent::Type)> tell)
    : m_window(&window)
    , m_titleBarHidden(std::move(titleBarHidden))
    , m_tell(std::move(tell))
    , m_placement([this] { frameLooked(); })
    , m_request([this] { answersSettled(); })
{}

void X11WindowGeometry::connected(xcb_connection_t *connection, xcb_window_t root)
{
    m_connection = connection;
    m_root = root;
}

xcb_window_t X11WindowGeometry::nativeWindow() const
{
    // Never creates the native window.
    return m_window ? xcb_window_t(m_window->internalWinId()) : 0;
}

QSize X11WindowGeometry::size() const
{
    return m_window ? m_window->size() : QSize();
}

void X11WindowGeometry::setSize(QSize size)
{
    if (m_window)
        askSize(X11FramePlacement::fittedSize(size, availableArea(), frameMargins()));
}

void X11WindowGeometry::setMinimumSize(QSize size)
{
    // A minimum larger than the screen would hold the window over its edge.
    if (!m_window)
        return;
    m_window->setMinimumSize(X11FramePlacement::fittedSize(size, availableArea(), frameMargins()));
    m_request.limitsAre(m_window->minimumSize(), m_window->maximumSize());
}

void X11WindowGeometry::setMaximumSize(QSize size)
{
    if (!m_window)
        return;
    m_window->setMaximumSize(size);
    m_request.limitsAre(m_window->minimumSize(), m_window->maximumSize());
}

QPoint X11WindowGeometry::position() const
{
    if (!m_window)
        return {};
    if (m_placement.hiddenPlace() && !m_window->isVisible())
        return *m_placement.hiddenPlace();
    return framePosition();
}

void X11WindowGeometry::setPosition(QPoint position)
{
    if (!m_window)
        return;
    const QMargins frame = frameMargins();
    m_placement.placedBy(position, frame);
    askFramePosition(
            X11FramePlacement::fittedPosition(position, wantedSize(), availableArea(), frame));
}

void X11WindowGeometry::center()
{
    if (!m_window)
        return;
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = frameMargins();
    askFramePosition(
            X11FramePlacement::centredPosition(wantedSize(), screen->availableGeometry(), frame));
    m_placement.placedBy(std::nullopt, frame);
}

QRect X11WindowGeometry::availableArea() const
{
    QScreen *screen = nullptr;
    if (m_window && m_window->isVisible())
        screen = QGuiApplication::screenAt(m_window->frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen && m_window)
        screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins X11WindowGeometry::frameMargins() const
{
    // Without its title bar the window has no frame, whatever was drawn around it before.
    if (m_titleBarHidden())
        return {};
    const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle && handle->isVisible() && X11FramePlacement::isFrame(handle->frameMargins()))
        return handle->frameMargins();
    if (!m_placement.frame().isNull() || !m_window)
        return m_placement.frame();
    // None seen here yet (the window was closed before its frame was looked at), but Qt may have
    // seen one, and places the next native window by it: so does this.
    const QRect outer = m_window->frameGeometry();
    const QRect inner = m_window->geometry();
    const QMargins seen(inner.left() - outer.left(), inner.top() - outer.top(),
                        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    return X11FramePlacement::isFrame(seen) ? seen : QMargins();
}

QPoint X11WindowGeometry::framePosition() const
{
    // Before the native window exists Qt keeps the frame's place itself.
    if (!m_window->testAttribute(Qt::WA_WState_Created))
        return m_window->pos();
    const QMargins frame = frameMargins();
    return m_window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void X11WindowGeometry::moveFrame(QPoint position)
{
    // Qt places the content by the frame it last saw. Just after the title bar was given back
    // or taken away that frame is out of date, and the window would end a title bar's height
    // off: the content is placed by the frame it is about to have.
    if (!m_window->testAttribute(Qt::WA_WState_Created)) {
        m_window->move(position);
        return;
    }
    const QMargins frame = frameMargins();
    const QPoint content = position + QPoint(frame.left(), frame.top());
    const QPoint seenOffset = m_window->geometry().topLeft() - m_window->pos();
    m_window->move(content - seenOffset);
}

QSize X11WindowGeometry::wantedSize() const
{
    return m_request.askedSize().value_or(m_window->size());
}

QPoint X11WindowGeometry::wantedFramePosition() const
{
    return m_request.askedPosition().value_or(framePosition());
}

void X11WindowGeometry::requestGeometry(QSize size, QPoint position)
{
    const InRequest asking(m_request);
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
    m_request.requested(content);
    handle->setGeometry(content);
    m_window->setGeometry(content);
}

void X11WindowGeometry::askSize(QSize size)
{
    // Qt keeps the size within the window's limits.
    const QSize bounded =
            size.expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize());
    // A larger window keeps its frame within the work area: its place moves with the size.
    const QPoint wanted = wantedFramePosition();
    const QPoint position =
            X11FramePlacement::fittedPosition(wanted, bounded, availableArea(), frameMargins());
    if (bounded == m_window->size() && position == wanted && !m_request.pending())
        return;
    if (!m_window->isVisible() && position != wanted)
        m_placement.hiddenAt(position);
    m_request.ask(bounded, position != wanted ? std::optional(position) : std::nullopt);
    requestGeometry(bounded, position);
}

void X11WindowGeometry::askFramePosition(QPoint position)
{
    if (!m_window->isVisible())
        m_placement.hiddenAt(position);
    if (position != framePosition() || m_request.pending()) {
        const QSize size = wantedSize();
        m_request.ask(std::nullopt, position);
        requestGeometry(size, position);
    } else {
        const InRequest asking(m_request);
        moveFrame(position);
    }
}

void X11WindowGeometry::fit(X11FramePlacement::Fit how)
{
    // While an answer is awaited, what was asked is fitted, not what the window manager said
    // last; and it is asked again only if the fit changes it, as Qt's view of the window may be
    // an answer to an older request.
    const QSize current = wantedSize();
    const bool centre = how == X11FramePlacement::Fit::Centre;
    const QPoint place = how == X11FramePlacement::Fit::Corner
            ? m_placement.placedCorner().value_or(wantedFramePosition())
            : wantedFramePosition();
    QRect available = availableArea();
    if (centre) {
        // Centred on the screen under the pointer, as it was.
        if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
            available = screen->availableGeometry();
    }
    const QMargins frame = frameMargins();
    const QRect target = X11FramePlacement::target(
            current, centre ? std::nullopt : std::optional(place), available, frame);
    if (m_window->minimumSize() != m_window->minimumSize().boundedTo(target.size()))
        m_window->setMinimumSize(m_window->minimumSize().boundedTo(target.size()));
    if (how != X11FramePlacement::Fit::Fit)
        m_placement.placedBy(centre ? std::nullopt : std::optional(place), frame);
    const QRect content(target.topLeft() + QPoint(frame.left(), frame.top()), target.size());
    if (content == m_request.requestedGeometry().value_or(m_window->geometry()))
        return;
    qCDebug(lcWindow) << "fitted from" << QRect(wantedFramePosition(), current) << "to" << target
                      << "as asked" << int(how);
    m_request.ask(target.size(), target.topLeft());
    requestGeometry(target.size(), target.topLeft());
}

void X11WindowGeometry::frameLooked()
{
    const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    const X11FramePlacement::Fit fitting = m_placement.looked(
            handle ? handle->frameMargins() : QMargins(), handle && m_window->isVisible());
    if (fitting == X11FramePlacement::Fit::Nothing)
        return;
    qCDebug(lcWindow) << "framed" << m_placement.frame() << "at" << m_window->geometry();
    fit(fitting);
}

void X11WindowGeometry::restoreHiddenPlace()
{
    // Mapped where it was, not where the window manager left it as it withdrew it.
    const std::optional<QPoint> place = m_placement.takeHiddenPlace();
    if (!place)
        return;
    m_request.ask(std::nullopt, *place);
    {
        // Through the widget: Qt maps the window where the widget says it is.
        const InRequest asking(m_request);
        moveFrame(*place);
    }
    const QMargins frame = frameMargins();
    m_request.requested(QRect(*place + QPoint(frame.left(), frame.top()), m_window->size()));
    if (!m_connection || !m_window->testAttribute(Qt::WA_WState_Created) || nativeWindow() == 0) {
        qCDebug(lcWindow) << "shown again at" << *place << "before its native window";
        return;
    }
    // Qt sends no move to where it believes the window is, though it may not have heard yet where
    // the window manager left it, and it knows no frame for a new window. The native window is
    // moved here too, after Qt's request, as the window manager reads its place when it maps it:
    // by its gravity, the frame's corner (NorthWest) or the content's (Static).
    const QPoint native = x11::windowGravity(m_connection, nativeWindow()) == XCB_GRAVITY_STATIC
            ? *place + QPoint(frame.left(), frame.top())
            : *place;
    qCDebug(lcWindow) << "shown again at" << *place << "frame" << frame << "native" << native;
    const std::array<std::int32_t, 2> values{native.x(), native.y()};
    xcb_configure_window(m_connection, nativeWindow(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         values.data());
}

void X11WindowGeometry::showing(bool spontaneous)
{
    // A spontaneous show is the window manager's restoring, which kept the frame.
    if (!spontaneous)
        restoreHiddenPlace();
    // Fitted again once the window manager has framed it: a place given while the window was
    // hidden counts the frame only now.
    m_placement.mapping();
}

void X11WindowGeometry::hiding(bool spontaneous)
{
    if (spontaneous)
        return;
    // Told already while the window manager has yet to answer the last move. Where the window
    // was, not how it was once placed there, is what the next mapping restores.
    const QPoint place = wantedFramePosition();
    m_placement.hiddenAt(place);
    m_placement.placedBy(place, frameMargins());
}

void X11WindowGeometry::reported(QEvent::Type type)
{
    const bool moved = type == QEvent::Move;
    // The place the window manager reports as it withdraws the window is no move of the user.
    if (moved && !m_window->isVisible())
        return;
    frameLooked();
    if (m_request.holds(moved, m_window->size(), framePosition(),
                        [this] { return userTookTheWindow(); }))
        return;
    const X11GeometryRequest::Held held = m_request.takeHeld();
    m_tell(type);
    if (moved ? held.resized : held.moved)
        m_tell(moved ? QEvent::Resize : QEvent::Move);
}

void X11WindowGeometry::answersSettled()
{
    if (!m_window)
        return;
    if (m_request.settle(m_window->size(), framePosition())
        == X11GeometryRequest::Settled::AskAgain) {
        requestGeometry(wantedSize(), wantedFramePosition());
        return;
    }
    tellHeldBack();
}

void X11WindowGeometry::tellHeldBack()
{
    const X11GeometryRequest::Held held = m_request.takeHeld();
    if (held.moved)
        m_tell(QEvent::Move);
    if (held.resized)
        m_tell(QEvent::Resize);
}

bool X11WindowGeometry::userTookTheWindow() const
{
    // A state the window manager set on the user's word.
    if (m_window->windowState()
        & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return true;
    // A drag of the title bar or an edge.
    if (!m_connection)
        return false;
    xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    if (!pointer)
        return false;
    constexpr std::uint16_t kButtons =
            XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    const bool dragging = (pointer->mask & kButtons) != 0;
    std::free(pointer);
    return dragging;
}

void X11WindowGeometry::configured(const xcb_configure_notify_event_t &configure)
{
    // The window manager's answer that says what was asked ends the hold.
    if (configure.window != nativeWindow())
        return;
    // Only the window manager's own (synthetic) notices carry the place on the screen.
    const bool synthetic = (configure.response_type & 0x80) != 0;
    m_request.answered(QSize(configure.width, configure.height),
                       synthetic ? std::optional(QPoint(configure.x, configure.y)) : std::nullopt,
                       frameMargins());
}
