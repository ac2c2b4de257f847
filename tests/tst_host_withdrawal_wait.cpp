#include "plugins/x11/x11_withdrawal_wait.h"
#include "support/test_registry.h"

#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One fact about the hidden window and the program's wishes, in order.
struct WaitFact
{
    enum Kind {
        Show, // a show is asked; `held`: the window manager still holds the window
        Changed, // its WM_STATE or parent changed; `held` as it is now
        Focus, // a focus is asked
        Hide,
        Bound // the bound runs out
    } kind;
    bool held = false;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<WaitFact>)

class TestHostWithdrawalWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shows_data()
    {
        QTest::addColumn<std::vector<WaitFact>>("facts");
        // Per fact, what happens: "wait", "map" (and "focus" when one comes with the mapping),
        // "focus now" or "focus later"; a fact that does nothing says "-".
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("let go already: mapped at once")
                << std::vector<WaitFact>{{WaitFact::Show, false}} << QStringList{u"map"_s};
        QTest::newRow("held, then let go") << std::vector<WaitFact>{{WaitFact::Show, true},
                                                                    {WaitFact::Changed, true},
                                                                    {WaitFact::Changed, false}}
                                           << QStringList{u"wait"_s, u"wait"_s, u"map"_s};
        QTest::newRow("held past the bound")
                << std::vector<WaitFact>{{WaitFact::Show, true}, {WaitFact::Bound}}
                << QStringList{u"wait"_s, u"map"_s};
        QTest::newRow("a focus asked meanwhile comes with the mapping")
                << std::vector<WaitFact>{{WaitFact::Show, true},
                                         {WaitFact::Focus},
                                         {WaitFact::Changed, false},
                                         {WaitFact::Focus}}
                << QStringList{u"wait"_s, u"focus later"_s, u"map focus"_s, u"focus now"_s};
        QTest::newRow("hidden again while waiting: nothing mapped")
                << std::vector<WaitFact>{{WaitFact::Show, true},     {WaitFact::Focus},
                                         {WaitFact::Hide},           {WaitFact::Bound},
                                         {WaitFact::Changed, false}, {WaitFact::Focus}}
                << QStringList{u"wait"_s, u"focus later"_s, u"-"_s, u"-"_s, u"-"_s, u"focus now"_s};
        QTest::newRow("shown again while waiting: still waiting")
                << std::vector<WaitFact>{{WaitFact::Show, true}, {WaitFact::Show, false}}
                << QStringList{u"wait"_s, u"wait"_s};
    }

    void shows()
    {
        QFETCH(std::vector<WaitFact>, facts);
        QFETCH(QStringList, expected);
        QStringList seen;
        // What the window control does when the wait says "map now".
        X11WithdrawalWait *waiting = nullptr;
        const auto map = [&] {
            seen << (waiting->mapping() ? u"map focus"_s : u"map"_s);
        };
        X11WithdrawalWait wait(map);
        waiting = &wait;
        for (const WaitFact &fact : facts) {
            const qsizetype before = seen.size();
            switch (fact.kind) {
            case WaitFact::Show:
                if (wait.showAsked(fact.held) == X11WithdrawalWait::Step::MapNow)
                    map();
                else
                    seen << u"wait"_s;
                break;
            case WaitFact::Changed:
                if (wait.windowChanged(fact.held) == X11WithdrawalWait::Step::MapNow)
                    map();
                else if (wait.isWaiting())
                    seen << u"wait"_s;
                break;
            case WaitFact::Focus:
                seen << (wait.focusAsked() ? u"focus now"_s : u"focus later"_s);
                break;
            case WaitFact::Hide:
                wait.hidden();
                break;
            case WaitFact::Bound:
                wait.boundReached();
                break;
            }
            if (seen.size() == before)
                seen << u"-"_s;
        }
        QCOMPARE(seen, expected);
    }

    // The bound runs out by itself.
    void theBoundMapsTheWindow()
    {
        int mapped = 0;
        X11WithdrawalWait wait([&mapped] { ++mapped; });
        QCOMPARE(wait.showAsked(true), X11WithdrawalWait::Step::Wait);
        QTRY_COMPARE_WITH_TIMEOUT(mapped, 1, 30000);
    }
};
TAVOLUNE_TEST(TestHostWithdrawalWait)

#include "tst_host_withdrawal_wait.moc"
