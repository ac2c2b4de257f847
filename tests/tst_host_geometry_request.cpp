#include "plugins/x11/x11_geometry_request.h"
#include "support/test_registry.h"

#include <QTest>

#include <chrono>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QMargins kAskFrame(1, 22, 1, 4);

// One fact about a request and what comes back, in order.
struct AskFact
{
    enum Kind {
        Ask, // a size (if valid) and a frame's place (if `hasPlace`)
        Moved, // Qt reports a move to `place` with `size`
        Resized, // Qt reports a resize to `size` at `place`
        MovedInRequest, // the same, from within a request
        Dragged, // Qt reports a move while the user holds the window
        Answer, // the window manager's notice: `size`, and with `hasPlace` the content's place
        Settle, // the answers have settled with the window at `size` and `place`
        Wait, // `size.width()` milliseconds pass
        Limits // the window's minimum becomes `size` (maximum 2000x2000)
    } kind;
    QSize size{};
    QPoint place{};
    bool hasPlace = false;
};

AskFact askFor(QSize size, std::optional<QPoint> place = std::nullopt)
{
    return {AskFact::Ask, size, place.value_or(QPoint()), place.has_value()};
}

AskFact reportOf(AskFact::Kind kind, QSize size, QPoint place)
{
    return {kind, size, place, true};
}

} // namespace

Q_DECLARE_METATYPE(std::vector<AskFact>)

class TestHostGeometryRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<std::vector<AskFact>>("facts");
        // Per report "told" or "held"; per settle "ask again" or "over" with what was held back;
        // at the end what is still asked ("asked WxH at X,Y", "-" for a half not asked).
        QTest::addColumn<QStringList>("expected");

        const QSize asked(500, 400);
        const QSize old(300, 200);
        const QPoint place(10, 10);
        QTest::newRow("the answer that says what was asked: told")
                << std::vector{askFor(asked, place), reportOf(AskFact::Resized, asked, place),
                               reportOf(AskFact::Moved, asked, place)}
                << QStringList{u"told"_s, u"told"_s, u"asked 500x400 at 10,10"_s};
        // The window manager's answer to an earlier request comes late, as on a loaded machine.
        QTest::newRow("an older answer: held back")
                << std::vector{askFor(asked, place), reportOf(AskFact::Resized, old, place),
                               reportOf(AskFact::Moved, old, QPoint(50, 50))}
                << QStringList{u"held"_s, u"held"_s, u"asked 500x400 at 10,10"_s};
        QTest::newRow("its own answer ends the hold")
                << std::vector{askFor(asked, place), reportOf(AskFact::Resized, old, place),
                               AskFact{AskFact::Answer, asked, QPoint(11, 32), true},
                               reportOf(AskFact::Resized, old, place)}
                << QStringList{u"held"_s, u"told"_s, u"asked - at -"_s};
        // The server's own notice tells no place on the screen.
        QTest::newRow("a notice without the place: still held")
                << std::vector{askFor(asked, place), AskFact{AskFact::Answer, asked},
                               reportOf(AskFact::Resized, old, place)}
                << QStringList{u"held"_s, u"asked 500x400 at 10,10"_s};
        QTest::newRow("an answer at another place: still held")
                << std::vector{askFor(asked, place),
                               AskFact{AskFact::Answer, asked, QPoint(40, 40), true},
                               reportOf(AskFact::Moved, asked, QPoint(39, 18))}
                << QStringList{u"held"_s, u"asked 500x400 at 10,10"_s};
        // The request went to a native window Qt has since re-created: asked again, then given
        // up, and what was held back is told.
        QTest::newRow("settled without the answer: asked again, then over")
                << std::vector{askFor(asked, place),
                               reportOf(AskFact::Resized, old, place),
                               AskFact{AskFact::Settle, old, place},
                               AskFact{AskFact::Settle, old, place},
                               AskFact{AskFact::Settle, old, place},
                               AskFact{AskFact::Settle, old, place}}
                << QStringList{u"held"_s,      u"ask again"_s,    u"ask again"_s,
                               u"ask again"_s, u"over resized"_s, u"asked - at -"_s};
        QTest::newRow("settled as asked: over")
                << std::vector{askFor(asked, place), reportOf(AskFact::Moved, asked, QPoint(0, 0)),
                               AskFact{AskFact::Settle, asked, place}}
                << QStringList{u"held"_s, u"over moved"_s, u"asked - at -"_s};
        QTest::newRow("the user drags the window: told, and the hold ends")
                << std::vector{askFor(asked, place),
                               reportOf(AskFact::Dragged, asked, QPoint(90, 60)),
                               reportOf(AskFact::Resized, old, place)}
                << QStringList{u"told"_s, u"told"_s, u"asked - at -"_s};
        QTest::newRow("reported from within the request: told")
                << std::vector{askFor(asked, place), reportOf(AskFact::MovedInRequest, old, place)}
                << QStringList{u"told"_s, u"asked 500x400 at 10,10"_s};
        QTest::newRow("no answer for the whole wait: told")
                << std::vector{askFor(asked, place), AskFact{AskFact::Wait, QSize(5001, 0)},
                               reportOf(AskFact::Resized, old, place)}
                << QStringList{u"told"_s, u"asked - at -"_s};
        // A size asked while a place waits for its answer goes with that place.
        QTest::newRow("a size after a place still awaited")
                << std::vector{askFor(QSize(), place), AskFact{AskFact::Wait, QSize(100, 0)},
                               askFor(asked)}
                << QStringList{u"asked 500x400 at 10,10"_s};
        QTest::newRow("a size after a place answered long ago")
                << std::vector{askFor(QSize(), place), AskFact{AskFact::Wait, QSize(6000, 0)},
                               askFor(asked)}
                << QStringList{u"asked 500x400 at -"_s};
        // Qt grows a window below its new minimum itself.
        QTest::newRow("a larger minimum: the size asked grows")
                << std::vector{askFor(old, place), AskFact{AskFact::Limits, QSize(400, 300)}}
                << QStringList{u"asked 400x300 at 10,10"_s};
    }

    void answers()
    {
        QFETCH(std::vector<AskFact>, facts);
        QFETCH(QStringList, expected);
        std::chrono::milliseconds now{1000};
        X11GeometryRequest request([] {}, [&now] { return now; });
        QStringList seen;
        for (const AskFact &fact : facts) {
            switch (fact.kind) {
            case AskFact::Ask:
                request.ask(fact.size.isValid() ? std::optional(fact.size) : std::nullopt,
                            fact.hasPlace ? std::optional(fact.place) : std::nullopt);
                break;
            case AskFact::Moved:
            case AskFact::Resized:
            case AskFact::Dragged:
                seen << (request.holds(fact.kind != AskFact::Resized, fact.size, fact.place,
                                       [&fact] { return fact.kind == AskFact::Dragged; })
                                 ? u"held"_s
                                 : u"told"_s);
                break;
            case AskFact::MovedInRequest:
                request.enterRequest();
                seen << (request.holds(true, fact.size, fact.place, [] { return false; })
                                 ? u"held"_s
                                 : u"told"_s);
                request.leaveRequest();
                break;
            case AskFact::Answer:
                request.answered(fact.size,
                                 fact.hasPlace ? std::optional(fact.place) : std::nullopt,
                                 kAskFrame);
                break;
            case AskFact::Settle:
                if (request.settle(fact.size, fact.place)
                    == X11GeometryRequest::Settled::AskAgain) {
                    seen << u"ask again"_s;
                } else {
                    const X11GeometryRequest::Held held = request.takeHeld();
                    QStringList told;
                    if (held.moved)
                        told << u"moved"_s;
                    if (held.resized)
                        told << u"resized"_s;
                    seen << (QStringList{u"over"_s} + told).join(u' ');
                }
                break;
            case AskFact::Wait:
                now += std::chrono::milliseconds(fact.size.width());
                break;
            case AskFact::Limits:
                request.limitsAre(fact.size, QSize(2000, 2000));
                break;
            }
        }
        const std::optional<QSize> size = request.askedSize();
        const std::optional<QPoint> place = request.askedPosition();
        seen << u"asked %1 at %2"_s.arg(
                size ? u"%1x%2"_s.arg(size->width()).arg(size->height()) : u"-"_s,
                place ? u"%1,%2"_s.arg(place->x()).arg(place->y()) : u"-"_s);
        QCOMPARE(seen, expected);
    }

    // The answers settle by themselves once none came for a while.
    void answersSettleByThemselves()
    {
        int settled = 0;
        X11GeometryRequest request([&settled] { ++settled; });
        request.ask(QSize(500, 400), QPoint(10, 10));
        QVERIFY(request.holds(false, QSize(300, 200), QPoint(10, 10), [] { return false; }));
        QTRY_COMPARE_WITH_TIMEOUT(settled, 1, 30000);
    }
};
TAVOLUNE_TEST(TestHostGeometryRequest)

#include "tst_host_geometry_request.moc"
