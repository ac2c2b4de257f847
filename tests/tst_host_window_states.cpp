/*
 * Feeds X11WindowStates scripted sequences of facts and compares what it writes with the expected
 * lines. A row of record_data pairs a list of StateFact with those lines. record() hands the facts
 * one by one to a single X11WindowStates, whose writer is a RecordingWriter that turns each call
 * into a line of text. The lists are compared whole, so a missing, extra, repeated or swapped
 * write fails the row.
 */
#include "plugins/x11/x11_window_states.h"
#include "support/test_registry.h"

#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

using States = X11WindowStates;

// One fact about the window or the program's wishes, in order.
struct StateFact
{
    enum Kind {
        Window, // the native window is now `value` (0: none)
        Shown, // shown (`value` 1) or hidden (0)
        Mapping, // about to be mapped
        WindowManagerArrived,
        WindowManagerLeft,
        Above, // always on top wanted (`value` 1) or not (0)
        SkipTaskbar,
        TitleBarHidden
    } kind;
    // A window id for Window, and a flag (non-zero is true) for Shown, Above, SkipTaskbar and
    // TitleBarHidden. Mapping and the two window manager facts ignore it, so rows leave it out.
    std::uint32_t value = 0;
};

// Gives the rows typed elements, so that std::vector{stateFact(...), ...} can deduce its element
// type; bare braces could not.
StateFact stateFact(StateFact::Kind kind, std::uint32_t value = 0)
{
    return {kind, value};
}

// The record as it reaches the server: one line per write.
class RecordingWriter final : public States::Writer
{
public:
    QStringList writes;

    // `states` is a set of bits, listed in a fixed order whatever order the wishes came in. An
    // empty set still leaves a line, "[]", so clearing the property differs from not writing it.
    void writeStates(States::WindowId window, std::uint8_t states) override
    {
        QStringList listed;
        if (states & States::Above)
            listed << u"above"_s;
        if (states & States::SkipTaskbar)
            listed << u"skip"_s;
        // The id is printed in base 16 without a prefix: 0x10 with SkipTaskbar gives "10 property
        // [skip]".
        writes << u"%1 property [%2]"_s.arg(window, 0, 16).arg(listed.join(u' '));
    }
    // Whatever is not Above is recorded as "skip", so a further state needs its own word here
    // before a row can tell it apart.
    void askWindowManager(States::WindowId window, States::State state, bool on) override
    {
        writes << u"%1 ask %2 %3"_s.arg(window, 0, 16)
                          .arg(state == States::Above ? u"above"_s : u"skip"_s,
                               on ? u"on"_s : u"off"_s);
    }
    void writeDecorations(States::WindowId window, bool titleBarHidden) override
    {
        writes << u"%1 decorations %2"_s.arg(window, 0, 16)
                          .arg(titleBarHidden ? u"none"_s : u"all"_s);
    }
};

} // namespace

// addColumn and QFETCH carry the fact lists through Qt's metatype system. The macro has to stand
// outside any namespace, hence after the unnamed one.
Q_DECLARE_METATYPE(std::vector<StateFact>)

class TestHostWindowStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void record_data()
    {
        QTest::addColumn<std::vector<StateFact>>("facts");
        QTest::addColumn<QStringList>("writes");

        using F = StateFact;
        // Neither the wish nor the new window writes anything; the single line comes from the
        // mapping.
        QTest::newRow("wanted before the window exists: carried into its mapping")
                << std::vector{stateFact(F::SkipTaskbar, 1), stateFact(F::Window, 0x10),
                               stateFact(F::Mapping)}
                << QStringList{u"10 property [skip]"_s};
        // A window manager runs, but the window is not shown, so the wish goes into the property
        // and no request is sent.
        QTest::newRow("a hidden window carries it in its property")
                << std::vector{stateFact(F::Window, 0x10), stateFact(F::WindowManagerArrived),
                               stateFact(F::Above, 1)}
                << QStringList{u"10 property [above]"_s};
        // Mapping writes the property even when it is empty. SkipTaskbar was never on, yet turning
        // it off still sends a request: an unchanged wish is not dropped.
        QTest::newRow("a managed window asks the window manager")
                << std::vector{stateFact(F::Window, 0x10), stateFact(F::WindowManagerArrived),
                               stateFact(F::Mapping), stateFact(F::Shown, 1),
                               stateFact(F::SkipTaskbar, 0)}
                << QStringList{u"10 property []"_s, u"10 ask skip off"_s};
        // Nobody hears the message while no window manager runs: the property is what a window
        // manager reads when it comes.
        QTest::newRow("shown before any window manager: its property")
                << std::vector{stateFact(F::SkipTaskbar, 1), stateFact(F::Window, 0x10),
                               stateFact(F::Mapping), stateFact(F::Shown, 1),
                               stateFact(F::SkipTaskbar, 0)}
                << QStringList{u"10 property [skip]"_s, u"10 property []"_s};
        // It may have read the property before the last change: told again both ways.
        QTest::newRow("a window manager that arrives hears the record again")
                << std::vector{stateFact(F::Window, 0x10),
                               stateFact(F::SkipTaskbar, 1),
                               stateFact(F::Mapping),
                               stateFact(F::Shown, 1),
                               stateFact(F::SkipTaskbar, 0),
                               stateFact(F::Above, 1),
                               stateFact(F::WindowManagerArrived)}
                << QStringList{u"10 property [skip]"_s,  u"10 property [skip]"_s,
                               u"10 property []"_s,      u"10 property [above]"_s,
                               u"10 property [above]"_s, u"10 ask above on"_s,
                               u"10 ask skip off"_s};
        // The second arrival comes without a departure in between and still repeats the whole
        // record, with a request for each state, the ones that are off included. The first arrival
        // finds the window hidden and writes nothing.
        QTest::newRow("a window manager replaced by another")
                << std::vector{stateFact(F::Window, 0x10), stateFact(F::WindowManagerArrived),
                               stateFact(F::Mapping), stateFact(F::Shown, 1),
                               stateFact(F::WindowManagerArrived)}
                << QStringList{u"10 property []"_s, u"10 property []"_s, u"10 ask above off"_s,
                               u"10 ask skip off"_s};
        // The departure itself writes nothing; it only changes the way the next wish takes.
        QTest::newRow("the window manager gone: the property again")
                << std::vector{stateFact(F::Window, 0x10),      stateFact(F::WindowManagerArrived),
                               stateFact(F::Mapping),           stateFact(F::Shown, 1),
                               stateFact(F::WindowManagerLeft), stateFact(F::Above, 1)}
                << QStringList{u"10 property []"_s, u"10 property [above]"_s};
        // As with a departure, hiding writes nothing by itself but sends the next wish to the
        // property.
        QTest::newRow("hidden under a window manager: its property")
                << std::vector{stateFact(F::Window, 0x10), stateFact(F::WindowManagerArrived),
                               stateFact(F::Mapping),      stateFact(F::Shown, 1),
                               stateFact(F::Shown, 0),     stateFact(F::Above, 1)}
                << QStringList{u"10 property []"_s, u"10 property [above]"_s};
        // Above is wanted while there is no window, so nothing is written then. The wish outlives
        // the old window and reaches 0x20 when that one is mapped.
        QTest::newRow("the native window given back and made anew")
                << std::vector{stateFact(F::Window, 0x10), stateFact(F::Mapping),
                               stateFact(F::Shown, 1),     stateFact(F::Window, 0),
                               stateFact(F::Above, 1),     stateFact(F::Window, 0x20),
                               stateFact(F::Mapping)}
                << QStringList{u"10 property []"_s, u"20 property [above]"_s};
        // Hiding is wanted twice but "none" is written once, after the property. The second
        // mapping, with the title bar back, writes the property and no decorations line.
        QTest::newRow("the title bar")
                << std::vector{stateFact(F::TitleBarHidden, 1), stateFact(F::Window, 0x10),
                               stateFact(F::Mapping),           stateFact(F::TitleBarHidden, 1),
                               stateFact(F::TitleBarHidden, 0), stateFact(F::Mapping)}
                << QStringList{u"10 property []"_s, u"10 decorations none"_s,
                               u"10 decorations all"_s, u"10 property []"_s};
    }

    void record()
    {
        QFETCH(std::vector<StateFact>, facts);
        QFETCH(QStringList, writes);
        RecordingWriter writer;
        // Calls the writer while the facts are played, so the writer is declared first and
        // outlives it.
        X11WindowStates states(writer);
        for (const StateFact &fact : facts) {
            // There is no default case: a new Kind without a case here would be passed over, and
            // its rows would only show the missing writes.
            switch (fact.kind) {
            case StateFact::Window:
                states.windowIs(fact.value);
                break;
            case StateFact::Shown:
                states.mappedIs(fact.value != 0);
                break;
            case StateFact::Mapping:
                states.mapping();
                break;
            case StateFact::WindowManagerArrived:
                states.windowManagerArrived();
                break;
            case StateFact::WindowManagerLeft:
                states.windowManagerLeft();
                break;
            case StateFact::Above:
                states.want(States::Above, fact.value != 0);
                break;
            case StateFact::SkipTaskbar:
                states.want(States::SkipTaskbar, fact.value != 0);
                break;
            case StateFact::TitleBarHidden:
                states.wantTitleBarHidden(fact.value != 0);
                break;
            }
        }
        QCOMPARE(writer.writes, writes);
    }
};
TAVOLUNE_TEST(TestHostWindowStates)

#include "tst_host_window_states.moc"
