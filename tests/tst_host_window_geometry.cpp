/*
 * Plays sequences of requests, window manager answers and notices against an X11WindowGeometry
 * that works on a real QWidget, without a window manager. Each row's steps go through Window::run,
 * which calls the geometry, changes the widget or makes up an X event. The widget's own events
 * come back to the geometry through an event filter, and what the geometry passes on is collected
 * in a list. At the end that list, the geometry's position and size, and the widget's place are
 * compared with the row. The expected numbers hold only for an 800 by 800 work area and a frame 2
 * wide on each side.
 */
#include "plugins/x11/x11_window_geometry.h"
#include "support/test_registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The offscreen platform's screen, and the frame it draws around a window.
const QRect kWorkArea(0, 0, 800, 800);
const QMargins kFrame(2, 2, 2, 2);

// One thing the program or the window manager does, in order.
struct GeometryStep
{
    enum Kind {
        Show,
        Hide,
        TitleBarHidden,
        SetSize, // `rect`'s size
        SetMinimumSize,
        SetPosition, // `rect`'s corner
        // The window manager puts the content at `rect` and Qt reports what changed, as it does
        // with each answer, an older one too.
        Report,
        Notice, // the window manager's own (synthetic) notice of the content at `rect`
        ServerNotice, // the server's notice: the size only
        OtherWindowNotice // a synthetic notice of another window
    } kind;
    // Stays empty for Show, Hide and TitleBarHidden, which do not read it. The sizes and places
    // asked for fill only their half, as in QRect(700, 700, 0, 0) for a place.
    QRect rect{};
};

// Gives each step its full type, so that std::vector{step(...), ...} deduces the vector type the
// "steps" column was declared with.
GeometryStep step(GeometryStep::Kind kind, QRect rect = {})
{
    return {kind, rect};
}

// The widget's Qt events reach the geometry as they reach it in the window control; the window
// manager's changes are made with the events held off, then reported as Qt reports them.
class Window final : public QObject
{
public:
    Window()
        : geometry(
                widget, [this] { return titleBarHidden; },
                [this](QEvent::Type type) {
                    // Only Move and Resize are expected here: anything that is not a Move is noted
                    // as a resize.
                    told << (type == QEvent::Move ? u"move"_s : u"resize"_s);
                })
    {
        // Nothing reaches the platform's window: every change is the test's, and synchronous.
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.installEventFilter(this);
    }

    // Only listens: it returns false on every path, so the widget still handles each event itself,
    // after the geometry has heard of it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &widget)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            geometry.showing(event->spontaneous());
            break;
        case QEvent::Hide:
            geometry.hiding(event->spontaneous());
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Show and Report change the widget with this off and then call reported() themselves.
            // Without it the same change would reach the geometry twice, and the told lists would
            // count it twice.
            if (forward)
                geometry.reported(event->type());
            break;
        default:
            break;
        }
        return false;
    }

    // Builds the ConfigureNotify that the geometry would get from the X connection. A synthetic
    // one carries the content's place, while the server's carries only the size: for (202, 152,
    // 300, 200) it holds 0, 0, 300 and 200.
    void notice(QRect content, bool synthetic, xcb_window_t window)
    {
        xcb_configure_notify_event_t configure{};
        // The top bit of the response type is how X marks an event sent by another client, here
        // the window manager, rather than made by the server.
        configure.response_type = XCB_CONFIGURE_NOTIFY | (synthetic ? 0x80 : 0);
        configure.event = window;
        configure.window = window;
        // X coordinates are signed 16-bit and sizes unsigned 16-bit, so rows that use notices must
        // keep their rectangles within those ranges.
        configure.x = std::int16_t(synthetic ? content.x() : 0);
        configure.y = std::int16_t(synthetic ? content.y() : 0);
        configure.width = std::uint16_t(content.width());
        configure.height = std::uint16_t(content.height());
        geometry.configured(configure);
    }

    void run(const GeometryStep &step)
    {
        using S = GeometryStep;
        switch (step.kind) {
        case S::Show:
            // Qt reports where the window manager mapped the window, with its frame, once.
            forward = false;
            // The Show event still reaches showing(), because the filter holds back only Move and
            // Resize. A place or size set during show() thus goes unreported until the one Move
            // below.
            widget.show();
            forward = true;
            geometry.reported(QEvent::Move);
            break;
        case S::Hide:
            widget.hide();
            break;
        case S::TitleBarHidden:
            titleBarHidden = true;
            break;
        case S::SetSize:
            geometry.setSize(step.rect.size());
            break;
        case S::SetMinimumSize:
            geometry.setMinimumSize(step.rect.size());
            break;
        case S::SetPosition:
            geometry.setPosition(step.rect.topLeft());
            break;
        case S::Report: {
            // Taken before setGeometry replaces it, since the comparison with the new rectangle
            // decides what is reported. A report of the place and size the widget already has
            // tells the geometry nothing.
            const QRect before = widget.geometry();
            forward = false;
            widget.setGeometry(step.rect);
            forward = true;
            if (before.topLeft() != step.rect.topLeft())
                geometry.reported(QEvent::Move);
            if (before.size() != step.rect.size())
                geometry.reported(QEvent::Resize);
            break;
        }
        case S::Notice:
            // The widget has a native window only once it has been shown, so the rows send notices
            // only after a Show step.
            notice(step.rect, true, xcb_window_t(widget.internalWinId()));
            break;
        case S::ServerNotice:
            notice(step.rect, false, xcb_window_t(widget.internalWinId()));
            break;
        case S::OtherWindowNotice:
            // One more than the widget's own id, so the notice cannot be taken for the widget's.
            notice(step.rect, true, xcb_window_t(widget.internalWinId()) + 1);
            break;
        }
    }

    QWidget widget;
    bool titleBarHidden = false;
    bool forward = true;
    QStringList told;
    // Declared last because members are built in this order: the widget it is given must exist
    // first, and so must the flag and the list its two callbacks use.
    X11WindowGeometry geometry;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<GeometryStep>)

class TestHostWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When this fails QTest runs none of the rows, so a different screen shows up as one failure
    // here instead of as wrong numbers in many rows.
    void initTestCase()
    {
        // The rows count this work area and frame.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kWorkArea);
    }

    void geometry_data()
    {
        QTest::addColumn<QRect>("start"); // the content before the first step
        QTest::addColumn<std::vector<GeometryStep>>("steps");
        QTest::addColumn<QStringList>("told");
        // Mixes two rectangles: position() is the corner of the frame but size() is that of the
        // content. The content at (102, 102, 300, 200) therefore gives (100, 100, 300, 200).
        QTest::addColumn<QRect>("frame"); // position() and size()
        QTest::addColumn<QRect>("content"); // the widget's geometry

        using S = GeometryStep;
        const QRect start(102, 102, 300, 200);
        const QStringList move{u"move"_s};

        QTest::newRow("shown: fitted as it is") << start << std::vector{step(S::Show)} << move
                                                << QRect(100, 100, 300, 200) << start;
        // The content may take 800 - 2 - 2 = 796 each way. At that size the frame fits only at (0,
        // 0), so the window also moves there from (100, 100).
        QTest::newRow("a size larger than the work area, frame included")
                << start << std::vector{step(S::Show), step(S::SetSize, QRect(0, 0, 2000, 2000))}
                << QStringList{u"move"_s, u"move"_s, u"resize"_s} << QRect(0, 0, 796, 796)
                << QRect(2, 2, 796, 796);
        QTest::newRow("a size asked while hidden, fitted as it shows")
                << start << std::vector{step(S::SetSize, QRect(0, 0, 2000, 2000)), step(S::Show)}
                << QStringList{u"move"_s, u"resize"_s, u"move"_s} << QRect(0, 0, 796, 796)
                << QRect(2, 2, 796, 796);
        // The minimum is cut to 796 as well, but the window keeps its place, so it then reaches
        // past the work area: 100 + 800 = 900.
        QTest::newRow("a minimum larger than the work area")
                << start
                << std::vector{step(S::Show), step(S::SetMinimumSize, QRect(0, 0, 1000, 1000))}
                << QStringList{u"move"_s, u"resize"_s} << QRect(100, 100, 796, 796)
                << QRect(102, 102, 796, 796);
        // The frame's corner goes no further than 800 - (300 + 4) = 496 and 800 - (200 + 4) = 596,
        // which puts the content at (498, 598).
        QTest::newRow("a place past the work area's far corner")
                << start << std::vector{step(S::Show), step(S::SetPosition, QRect(700, 700, 0, 0))}
                << QStringList{u"move"_s, u"move"_s} << QRect(496, 596, 300, 200)
                << QRect(498, 598, 300, 200);
        QTest::newRow("a place before the work area's corner")
                << start << std::vector{step(S::Show), step(S::SetPosition, QRect(-50, -9, 0, 0))}
                << QStringList{u"move"_s, u"move"_s} << QRect(0, 0, 300, 200)
                << QRect(2, 2, 300, 200);
        QTest::newRow("a place asked while hidden, fitted as it shows")
                << start << std::vector{step(S::SetPosition, QRect(700, 700, 0, 0)), step(S::Show)}
                << QStringList{u"move"_s, u"move"_s} << QRect(496, 596, 300, 200)
                << QRect(498, 598, 300, 200);

        // The window manager leaves the withdrawn window where it likes.
        QTest::newRow("shown again where its frame was at the hide")
                << start
                << std::vector{step(S::Show), step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::Hide), step(S::Report, QRect(0, 0, 300, 200)), step(S::Show)}
                << QStringList{u"move"_s, u"move"_s, u"move"_s} << QRect(200, 150, 300, 200)
                << QRect(202, 152, 300, 200);
        // The older answer has put the widget back at its start before the hide, yet the place
        // asked for wins over both that and the (0, 0) reported while hidden.
        QTest::newRow("hidden before the answer: shown where it was asked to be")
                << start << std::vector{step(S::Show),
                                        step(S::SetPosition, QRect(200, 150, 0, 0)),
                                        step(S::Report, start),
                                        step(S::Hide),
                                        step(S::Report, QRect(0, 0, 300, 200)),
                                        step(S::Show)}
                << QStringList{u"move"_s, u"move"_s, u"move"_s} << QRect(200, 150, 300, 200)
                << QRect(202, 152, 300, 200);
        // The report of (0, 0) comes after the request but must not replace it, because the window
        // is withdrawn at that time.
        QTest::newRow("placed while hidden: shown there")
                << start
                << std::vector{step(S::Show), step(S::Hide),
                               step(S::SetPosition, QRect(300, 250, 0, 0)),
                               step(S::Report, QRect(0, 0, 300, 200)), step(S::Show)}
                << QStringList{u"move"_s, u"move"_s} << QRect(300, 250, 300, 200)
                << QRect(302, 252, 300, 200);

        // An older answer comes after the request: Qt takes it for the window's geometry.
        const QRect asked(202, 152, 300, 200);
        // Only the telling is held back: position() follows the widget to the older place, so it
        // gives (100, 100) and not the (200, 150) asked for.
        QTest::newRow("an older place before the answer: not told")
                << start
                << std::vector{step(S::Show), step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::Report, start)}
                << QStringList{u"move"_s, u"move"_s} << QRect(100, 100, 300, 200) << start;
        // The three moves are the show, the request and the answer. The older report between them
        // adds none, and the notice and the report of the answer add one together.
        QTest::newRow("the answer tells the held-back move once")
                << start
                << std::vector{step(S::Show), step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::Report, start), step(S::Notice, asked),
                               step(S::Report, asked)}
                << QStringList{u"move"_s, u"move"_s, u"move"_s} << QRect(200, 150, 300, 200)
                << asked;
        // The same report as in the rows above, but the notice has already answered the request,
        // so nothing is held back and the third move is told.
        QTest::newRow("older answers after the answer are told")
                << start
                << std::vector{step(S::Show), step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::Notice, asked), step(S::Report, start)}
                << QStringList{u"move"_s, u"move"_s, u"move"_s} << QRect(100, 100, 300, 200)
                << start;
        // The size matches but the place arrives as 0, 0, so the request for a place is still
        // unanswered when the older report comes.
        QTest::newRow("the server's notice carries no place: still held")
                << start
                << std::vector{step(S::Show), step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::ServerNotice, asked), step(S::Report, start)}
                << QStringList{u"move"_s, u"move"_s} << QRect(100, 100, 300, 200) << start;
        QTest::newRow("another window's notice: still held")
                << start
                << std::vector{step(S::Show), step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::OtherWindowNotice, asked), step(S::Report, start)}
                << QStringList{u"move"_s, u"move"_s} << QRect(100, 100, 300, 200) << start;
        // A notice of the content where the frame's corner was asked is no answer.
        QTest::newRow("a notice that leaves the frame out: still held")
                << start
                << std::vector{step(S::Show), step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::Notice, QRect(200, 150, 300, 200)), step(S::Report, start)}
                << QStringList{u"move"_s, u"move"_s} << QRect(100, 100, 300, 200) << start;
        // The same rule for sizes: one resize is told for the request and one for the answer, none
        // for the 300 by 200 between them. The frame ends at 100 + 404 = 504, so 400 by 300 is not
        // cut.
        QTest::newRow("an older size before the answer: not told, then told")
                << start
                << std::vector{step(S::Show), step(S::SetSize, QRect(0, 0, 400, 300)),
                               step(S::Report, start), step(S::Notice, QRect(102, 102, 400, 300)),
                               step(S::Report, QRect(102, 102, 400, 300))}
                << QStringList{u"move"_s, u"move"_s, u"resize"_s, u"resize"_s}
                << QRect(100, 100, 400, 300) << QRect(102, 102, 400, 300);
        // Without its title bar the window has no frame, whatever the platform draws.
        QTest::newRow("no title bar: a size as large as the work area")
                << start
                << std::vector{step(S::TitleBarHidden), step(S::Show),
                               step(S::SetSize, QRect(0, 0, 2000, 2000))}
                << QStringList{u"move"_s, u"move"_s, u"resize"_s} << QRect(0, 0, 800, 800)
                << QRect(0, 0, 800, 800);
        // With no frame to leave room for, the limits are 800 - 300 = 500 and 800 - 200 = 600, and
        // the frame's corner is the content's corner.
        QTest::newRow("no title bar: a place at the far corner")
                << start
                << std::vector{step(S::TitleBarHidden), step(S::Show),
                               step(S::SetPosition, QRect(700, 700, 0, 0))}
                << QStringList{u"move"_s, u"move"_s} << QRect(500, 600, 300, 200)
                << QRect(500, 600, 300, 200);
        // The notice at (200, 150) that is no answer for a framed window is the answer here, since
        // the content itself belongs at the place asked for.
        QTest::newRow("no title bar: the answer is the content's place")
                << start
                << std::vector{step(S::TitleBarHidden),
                               step(S::Show),
                               step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::Report, start),
                               step(S::Notice, QRect(200, 150, 300, 200)),
                               step(S::Report, QRect(200, 150, 300, 200))}
                << QStringList{u"move"_s, u"move"_s, u"move"_s} << QRect(200, 150, 300, 200)
                << QRect(200, 150, 300, 200);
        QTest::newRow("no title bar: shown again where it was")
                << start
                << std::vector{step(S::TitleBarHidden),
                               step(S::Show),
                               step(S::SetPosition, QRect(200, 150, 0, 0)),
                               step(S::Hide),
                               step(S::Report, QRect(0, 0, 300, 200)),
                               step(S::Show)}
                << QStringList{u"move"_s, u"move"_s, u"move"_s} << QRect(200, 150, 300, 200)
                << QRect(200, 150, 300, 200);
    }

    void geometry()
    {
        QFETCH(QRect, start);
        QFETCH(std::vector<GeometryStep>, steps);
        QFETCH(QStringList, told);
        QFETCH(QRect, frame);
        QFETCH(QRect, content);

        Window window;
        // The widget is still hidden, so Qt puts off its Move and Resize events until it is shown.
        // The start rectangle thus adds nothing to the told list.
        window.widget.setGeometry(start);
        for (const GeometryStep &step : steps)
            window.run(step);
        // Joined into one string so that a failure prints both sequences whole, not just the first
        // entry that differs.
        QCOMPARE(window.told.join(u' '), told.join(u' '));
        QCOMPARE(QRect(window.geometry.position(), window.geometry.size()), frame);
        QCOMPARE(window.widget.geometry(), content);
    }
};
TAVOLUNE_TEST(TestHostWindowGeometry)

#include "tst_host_window_geometry.moc"
