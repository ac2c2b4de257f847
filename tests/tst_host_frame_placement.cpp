/*
 * Checks X11FramePlacement with plain values, creating no window: first the static computation of
 * where a window goes, then the decisions made as frame reports arrive. The data-driven slots take
 * their rows from the matching `_data` functions; target() compares one rectangle per row, while
 * afterMapping() replays a list of facts on a fresh object and collects one word per look. Order
 * matters there, since each answer depends on the mappings, looks and placements before it. The
 * last slot covers a window that stays without a frame and the timer that drives the looking.
 */
#include "plugins/x11/x11_frame_placement.h"
#include "support/test_registry.h"

#include <QTest>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Fit = X11FramePlacement::Fit;

// openbox's frame around a window with its title bar.
const QMargins kTitled(1, 22, 1, 4);

// One fact about the window after a show, in order.
struct FrameFact
{
    enum Kind {
        Mapping, // about to be mapped
        Look, // Qt's frame as it is now, the window shown
        LookHidden, // the same, the window hidden again
        Centred, // placed by centring, counting `frame`
        Placed // placed with the frame's corner at 140,90, counting `frame`
    } kind;
    // Stays at zero margins when a row leaves it out, which for a look or a placement means that
    // no frame is known; for Mapping it is not read.
    QMargins frame{};
};

// Turns a decision into a short word, so that a whole sequence compares as one string list and a
// mismatch is readable.
QString fitName(Fit fit)
{
    switch (fit) {
    case Fit::Nothing:
        return u"-"_s;
    case Fit::Fit:
        return u"fit"_s;
    case Fit::Corner:
        return u"corner"_s;
    case Fit::Centre:
        return u"centre"_s;
    }
    // Reached only by a value outside the enumerators; the empty text then equals none of the
    // expected words. With no default label, the compiler can warn when a new enumerator is not
    // handled.
    return {};
}

// All four numbers go into the text, so equal texts mean equal rectangles. Each arg() fills the
// lowest marker left, so the order of the calls has to follow the markers.
QString rectText(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Makes the types known to Qt's meta-type system, through which test columns store and fetch their
// values. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QPoint>)
Q_DECLARE_METATYPE(std::vector<FrameFact>)

class TestHostFramePlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With kTitled the frame adds 1 + 1 = 2 to the width and 22 + 4 = 26 to the height, and the
    // expected numbers follow from that outer size.
    void target_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<std::optional<QPoint>>("position"); // none: centred
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("expected"); // the frame's corner and the content's size

        const QRect screen(0, 0, 1920, 1080);
        QTest::newRow("fits where asked") << QSize(800, 600) << std::optional(QPoint(100, 120))
                                          << screen << kTitled << QRect(100, 120, 800, 600);
        // The outer size is 802x626, so the corner is at (1920 - 802) / 2 = 559 and (1080 - 626) /
        // 2 = 227. Centring the content alone would give 560,240.
        QTest::newRow("centred") << QSize(800, 600) << std::optional<QPoint>() << screen << kTitled
                                 << QRect(559, 227, 800, 600);
        // The welcome page's 1000 px on screens that hold less once the title bar is counted.
        QTest::newRow("taller than the work area with its frame, centred")
                << QSize(1200, 1000) << std::optional<QPoint>() << QRect(0, 0, 1600, 1000)
                << kTitled << QRect(199, 0, 1200, 974);
        // The height is cut to 740 - 26 = 714 and the frame starts at the top; the width fits, so
        // x is (1366 - 1202) / 2 = 82.
        QTest::newRow("a 768 px screen with a 28 px panel at the bottom")
                << QSize(1200, 1000) << std::optional<QPoint>() << QRect(0, 0, 1366, 740) << kTitled
                << QRect(82, 0, 1200, 714);
        // The work area starts at y = 28, so the result must be offset by its origin and not only
        // limited by its size.
        QTest::newRow("a panel at the top")
                << QSize(1200, 1000) << std::optional<QPoint>() << QRect(0, 28, 1366, 740)
                << kTitled << QRect(82, 28, 1200, 714);
        // The outer size is 402x326, so the furthest corner that still fits is 1920 - 402 = 1518,
        // 1080 - 326 = 754.
        QTest::newRow("past the right and bottom edges: pulled back")
                << QSize(400, 300) << std::optional(QPoint(1800, 1000)) << screen << kTitled
                << QRect(1518, 754, 400, 300);
        QTest::newRow("above the top: its title bar onto the screen")
                << QSize(400, 300) << std::optional(QPoint(100, -50)) << screen << kTitled
                << QRect(100, 0, 400, 300);
        // Both sides shrink to what the frame leaves, 1920 - 2 = 1918 and 1080 - 26 = 1054, after
        // which 0,0 is the only corner that fits.
        QTest::newRow("wider and taller than the screen")
                << QSize(2400, 1400) << std::optional(QPoint(300, 200)) << screen << kTitled
                << QRect(0, 0, 1918, 1054);
        QTest::newRow("no frame (no title bar)")
                << QSize(400, 300) << std::optional(QPoint(1800, 1000)) << screen << QMargins()
                << QRect(1520, 780, 400, 300);
        // An empty work area means no limit: neither the negative corner nor the size is changed.
        QTest::newRow("no work area known: as asked")
                << QSize(400, 300) << std::optional(QPoint(-5, -5)) << QRect() << kTitled
                << QRect(-5, -5, 400, 300);
    }

    void target()
    {
        QFETCH(QSize, size);
        QFETCH(std::optional<QPoint>, position);
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, expected);
        const QRect placed = X11FramePlacement::target(size, position, available, frame);
        QCOMPARE(rectText(placed), rectText(expected));
        // `placed` joins the frame's corner with the content's size, so widening it right and down
        // by both margins gives the outer frame. An empty area contains no rectangle, so that row
        // has to skip this check.
        if (!available.isEmpty())
            QVERIFY2(available.contains(placed.adjusted(0, 0, frame.left() + frame.right(),
                                                        frame.top() + frame.bottom())),
                     "the frame falls off the work area");
    }

    // `expected` holds one word for each Look or LookHidden, in order; mappings and placements add
    // none.
    void afterMapping_data()
    {
        QTest::addColumn<std::vector<FrameFact>>("facts");
        // Per look, what is to be done.
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("framed after a mapping: fitted")
                << std::vector<FrameFact>{{FrameFact::Mapping}, {FrameFact::Look, kTitled}}
                << QStringList{u"fit"_s};
        // openbox first holds a new window in a frame of no size.
        QTest::newRow("a frame of no size first")
                << std::vector<FrameFact>{{FrameFact::Mapping},
                                          {FrameFact::Look, QMargins()},
                                          {FrameFact::Look, QMargins(-1, -1, -1, -1)},
                                          {FrameFact::Look, kTitled}}
                << QStringList{u"-"_s, u"-"_s, u"fit"_s};
        // xfwm4 and metacity tell their frame only once the window is mapped: the size is
        // fitted with the real frame, and the window centred again.
        QTest::newRow("centred before the frame was known")
                << std::vector<FrameFact>{{FrameFact::Centred, QMargins()},
                                          {FrameFact::Mapping},
                                          {FrameFact::Look, kTitled}}
                << QStringList{u"centre"_s};
        // The centring already counted the frame that the look then finds, so the position holds
        // and only the size is fitted.
        QTest::newRow("centred with the frame it got")
                << std::vector<FrameFact>{{FrameFact::Centred, kTitled},
                                          {FrameFact::Mapping},
                                          {FrameFact::Look, kTitled}}
                << QStringList{u"fit"_s};
        // A place given just after a show, before the frame was known: the frame's corner goes
        // there, not the content's.
        QTest::newRow("placed at a corner before the frame was known")
                << std::vector<FrameFact>{{FrameFact::Centred, QMargins()},
                                          {FrameFact::Placed, QMargins()},
                                          {FrameFact::Mapping},
                                          {FrameFact::Look, kTitled}}
                << QStringList{u"corner"_s};
        // The later placement replaces the centring, and it counted the real frame: the answer is
        // neither "centre" nor "corner".
        QTest::newRow("placed at a corner with the frame it got")
                << std::vector<FrameFact>{{FrameFact::Centred, QMargins()},
                                          {FrameFact::Placed, kTitled},
                                          {FrameFact::Mapping},
                                          {FrameFact::Look, kTitled}}
                << QStringList{u"fit"_s};
        // The second look brings the same frame and asks for nothing; only a new mapping makes a
        // fit due again.
        QTest::newRow("fitted once per mapping")
                << std::vector<FrameFact>{{FrameFact::Mapping},
                                          {FrameFact::Look, kTitled},
                                          {FrameFact::Look, kTitled},
                                          {FrameFact::Mapping},
                                          {FrameFact::Look, kTitled}}
                << QStringList{u"fit"_s, u"-"_s, u"fit"_s};
        // A real frame seen while the window is hidden calls for no fit; the fit comes with the
        // look after the next mapping.
        QTest::newRow("hidden before it was framed")
                << std::vector<FrameFact>{{FrameFact::Mapping},
                                          {FrameFact::LookHidden, kTitled},
                                          {FrameFact::Mapping},
                                          {FrameFact::Look, kTitled}}
                << QStringList{u"-"_s, u"fit"_s};
    }

    void afterMapping()
    {
        QFETCH(std::vector<FrameFact>, facts);
        QFETCH(QStringList, expected);
        // The callback does nothing because the facts call looked() directly, which keeps the
        // order of looks independent of the timer.
        X11FramePlacement placement([] {});
        QStringList seen;
        for (const FrameFact &fact : facts) {
            switch (fact.kind) {
            case FrameFact::Mapping:
                placement.mapping();
                QVERIFY(placement.looking());
                break;
            case FrameFact::Look:
            case FrameFact::LookHidden:
                seen << fitName(placement.looked(fact.frame, fact.kind == FrameFact::Look));
                break;
            case FrameFact::Centred:
                placement.placedBy(std::nullopt, fact.frame);
                break;
            case FrameFact::Placed:
                placement.placedBy(QPoint(140, 90), fact.frame);
                break;
            }
        }
        QCOMPARE(seen, expected);
        // "corner" alone does not say where to, so the corner given to placedBy() must still be
        // readable for the caller to move the frame there.
        if (expected.contains(u"corner"_s))
            QCOMPARE(placement.placedCorner(), std::optional(QPoint(140, 90)));
        // Holds for every row because each one ends with a look that reports kTitled; a new row
        // has to end that way too.
        QCOMPARE(placement.frame(), kTitled);
    }

    // A window no window manager frames: looked at for a while, then no more.
    void noFrameStopsLooking()
    {
        int looks = 0;
        X11FramePlacement placement([&] { ++looks; });
        placement.mapping();
        // Starting at 1 makes kLooks - 1 looks, one short of the limit, so the object must still
        // be looking afterwards. The next look reaches the limit and ends it, again with Nothing
        // as its answer.
        for (int i = 1; i < X11FramePlacement::kLooks; ++i)
            QCOMPARE(placement.looked(QMargins(), true), Fit::Nothing);
        QVERIFY(placement.looking());
        QCOMPARE(placement.looked(QMargins(), true), Fit::Nothing);
        QVERIFY(!placement.looking());
        QCOMPARE(placement.frame(), QMargins());
        // The timer calls back to look while it runs.
        placement.mapping();
        // Mapping again restarts the looking after it was given up. This wait runs the event loop,
        // which the timer needs to fire; the long limit allows for a slow machine, and the wait
        // ends at the first callback.
        QTRY_VERIFY_WITH_TIMEOUT(looks > 0, 30000);
    }
};
TAVOLUNE_TEST(TestHostFramePlacement)

#include "tst_host_frame_placement.moc"
