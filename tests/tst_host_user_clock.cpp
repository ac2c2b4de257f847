#include "plugins/x11/x11_user_clock.h"
#include "support/test_registry.h"

#include <QTest>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using ClockTime = X11UserClock::Time;

// One press as the program's connection reports it, in the order it comes.
struct ClockPress
{
    enum Kind {
        Anywhere, // a raw button press on the root: any program's
        Typed, // a raw key press on the root
        InProgram // the same press on a window of the program, or through its grab
    } kind;
    ClockTime time;
};

ClockPress pressAnywhere(ClockTime time)
{
    return {ClockPress::Anywhere, time};
}

ClockPress typeAnywhere(ClockTime time)
{
    return {ClockPress::Typed, time};
}

ClockPress pressInProgram(ClockTime time)
{
    return {ClockPress::InProgram, time};
}

// What the window wants of the raw presses, in order.
struct ClockWant
{
    enum Kind {
        Shown,
        Waiting
    } kind;
    bool on;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<ClockPress>)
Q_DECLARE_METATYPE(std::vector<ClockWant>)

class TestHostUserClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastPress_data()
    {
        QTest::addColumn<std::vector<ClockPress>>("presses");
        QTest::addColumn<bool>("inProgram");
        QTest::addColumn<ClockTime>("userTime");

        QTest::newRow("nothing pressed") << std::vector<ClockPress>{} << false << ClockTime(0);
        QTest::newRow("a click in another program")
                << std::vector{pressAnywhere(100)} << false << ClockTime(0);
        QTest::newRow("a click in the program")
                << std::vector{pressAnywhere(100), pressInProgram(100)} << true << ClockTime(100);
        QTest::newRow("in the program, then elsewhere")
                << std::vector{pressAnywhere(100), pressInProgram(100), pressAnywhere(250)} << false
                << ClockTime(100);
        // A window manager that holds a click while it moves the focus hands it on late: the
        // program hears of it after the next press elsewhere.
        QTest::newRow("an older click handed on late")
                << std::vector{pressAnywhere(100), pressAnywhere(250), pressInProgram(100)} << false
                << ClockTime(100);
        // The hotkey that shows the window, pressed while no raw press was asked for.
        QTest::newRow("through the grab while raw presses were not asked for")
                << std::vector{pressAnywhere(100), pressInProgram(400)} << true << ClockTime(400);
        // Keys count as presses elsewhere, not as clicks.
        QTest::newRow("in the program, then a key elsewhere")
                << std::vector{pressAnywhere(100), pressInProgram(100), typeAnywhere(250)} << false
                << ClockTime(100);
        QTest::newRow("only the program's presses known")
                << std::vector{pressInProgram(300)} << true << ClockTime(300);
        // The server's time wraps after 49 days.
        QTest::newRow("the time wraps, then a press elsewhere")
                << std::vector{pressAnywhere(0xfffffff0), pressInProgram(0xfffffff0),
                               pressAnywhere(0x10)}
                << false << ClockTime(0xfffffff0);
        QTest::newRow("the time wraps, then a press in the program")
                << std::vector{pressAnywhere(0xfffffff0), pressInProgram(0xfffffff0),
                               pressAnywhere(0x10), pressInProgram(0x10)}
                << true << ClockTime(0x10);
    }

    void lastPress()
    {
        QFETCH(std::vector<ClockPress>, presses);
        QFETCH(bool, inProgram);
        QFETCH(ClockTime, userTime);
        X11UserClock clock;
        std::uint64_t anywhere = 0;
        std::uint64_t clicks = 0;
        for (const ClockPress &press : presses) {
            switch (press.kind) {
            case ClockPress::Anywhere:
                clock.pressedAnywhere(press.time, X11UserClock::Press::Button);
                ++anywhere;
                ++clicks;
                break;
            case ClockPress::Typed:
                clock.pressedAnywhere(press.time, X11UserClock::Press::Key);
                ++anywhere;
                break;
            case ClockPress::InProgram:
                clock.pressedInProgram(press.time);
                break;
            }
        }
        QCOMPARE(clock.lastPressInProgram(), inProgram);
        QCOMPARE(clock.lastUserTime(), userTime);
        QCOMPARE(clock.presses(), anywhere);
        QCOMPARE(clock.clicks(), clicks);
    }

    void rawSelection_data()
    {
        QTest::addColumn<std::vector<ClockWant>>("wants");
        // What the selection becomes after each change: "-" (stays), "on" or "off".
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("shown, then hidden") << std::vector{ClockWant{ClockWant::Shown, true},
                                                           ClockWant{ClockWant::Shown, false}}
                                            << QStringList{u"on"_s, u"off"_s};
        QTest::newRow("told again: selected once")
                << std::vector{ClockWant{ClockWant::Shown, true}, ClockWant{ClockWant::Shown, true},
                               ClockWant{ClockWant::Waiting, false}}
                << QStringList{u"on"_s, u"-"_s, u"-"_s};
        QTest::newRow("hidden while a decision waits: kept until it is made")
                << std::vector{ClockWant{ClockWant::Shown, true},
                               ClockWant{ClockWant::Waiting, true},
                               ClockWant{ClockWant::Shown, false},
                               ClockWant{ClockWant::Waiting, false}}
                << QStringList{u"on"_s, u"-"_s, u"-"_s, u"off"_s};
        QTest::newRow("never shown: never selected")
                << std::vector{ClockWant{ClockWant::Shown, false},
                               ClockWant{ClockWant::Waiting, false}}
                << QStringList{u"-"_s, u"-"_s};
    }

    void rawSelection()
    {
        QFETCH(std::vector<ClockWant>, wants);
        QFETCH(QStringList, expected);
        X11UserClock clock;
        QStringList changes;
        for (const ClockWant &want : wants) {
            if (want.kind == ClockWant::Shown)
                clock.setWindowShown(want.on);
            else
                clock.setDecisionWaiting(want.on);
            const std::optional<bool> change = clock.takeSelectionChange();
            changes << (!change ? u"-"_s : *change ? u"on"_s : u"off"_s);
        }
        QCOMPARE(changes, expected);
    }
};
TAVOLUNE_TEST(TestHostUserClock)

#include "tst_host_user_clock.moc"
