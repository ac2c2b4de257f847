#include "plugins/x11/x11_window_manager_watch.h"
#include "support/test_registry.h"

#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Change = X11WindowManagerWatch::Change;

// What the root says at one look: the check window it names (0: none) and whether
// _NET_SUPPORTED lists the record of the active window.
struct RootLook
{
    X11WindowManagerWatch::WindowId check;
    bool keepsRecord;
};

// One fact about the record of the active window: a change notice at a server time, or the
// answer to the read under way (time 0).
struct RecordFact
{
    enum Kind {
        Notice,
        Read
    } kind;
    X11WindowManagerWatch::Time time = 0;
};

QString changeName(Change change)
{
    switch (change) {
    case Change::None:
        return u"-"_s;
    case Change::Arrived:
        return u"arrived"_s;
    case Change::Left:
        return u"left"_s;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(std::vector<RootLook>)
Q_DECLARE_METATYPE(std::vector<RecordFact>)

class TestHostWindowManagerWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comingAndGoing_data()
    {
        QTest::addColumn<std::vector<RootLook>>("looks");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("keepsRecord"); // after the last look

        QTest::newRow("none at start")
                << std::vector<RootLook>{{0, false}} << QStringList{u"-"_s} << false;
        // Started after the program: the windows' own records are told again.
        QTest::newRow("started after the program")
                << std::vector<RootLook>{{0, false}, {0x200, true}}
                << QStringList{u"-"_s, u"arrived"_s} << true;
        QTest::newRow("the same one looked at again")
                << std::vector<RootLook>{{0x200, true}, {0x200, true}}
                << QStringList{u"arrived"_s, u"-"_s} << true;
        // Its check window first, the list of what it supports a moment later.
        QTest::newRow("the record kept from its second notice")
                << std::vector<RootLook>{{0x200, false}, {0x200, true}}
                << QStringList{u"arrived"_s, u"-"_s} << true;
        QTest::newRow("replaced by another") << std::vector<RootLook>{{0x200, true}, {0x300, true}}
                                             << QStringList{u"arrived"_s, u"arrived"_s} << true;
        QTest::newRow("gone") << std::vector<RootLook>{{0x200, true}, {0, true}}
                              << QStringList{u"arrived"_s, u"left"_s} << false;
        // A list left behind on the root by a window manager that went keeps nothing.
        QTest::newRow("a record claimed with no window manager")
                << std::vector<RootLook>{{0, true}} << QStringList{u"-"_s} << false;
    }

    void comingAndGoing()
    {
        QFETCH(std::vector<RootLook>, looks);
        QFETCH(QStringList, changes);
        QFETCH(bool, keepsRecord);
        X11WindowManagerWatch watch;
        QStringList seen;
        for (const RootLook &look : looks)
            seen << changeName(watch.checked(look.check, look.keepsRecord));
        QCOMPARE(seen, changes);
        QCOMPARE(watch.keepsRecord(), keepsRecord);
        QCOMPARE(watch.runs(), looks.back().check != 0);
    }

    void readsOfTheRecord_data()
    {
        QTest::addColumn<std::vector<RecordFact>>("facts");
        // Per notice, whether it asks for a read ("read") or one is under way ("-"); per answer,
        // the time of the notice it answers, and "+ read" when another read is asked at once.
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("one notice")
                << std::vector<RecordFact>{{RecordFact::Notice, 10}, {RecordFact::Read}}
                << QStringList{u"read"_s, u"10"_s};
        QTest::newRow("notices one after the other")
                << std::vector<RecordFact>{{RecordFact::Notice, 10},
                                           {RecordFact::Read},
                                           {RecordFact::Notice, 20},
                                           {RecordFact::Read}}
                << QStringList{u"read"_s, u"10"_s, u"read"_s, u"20"_s};
        // A stalled interface handles the notices at once: the read asked at the first may be
        // answered as of a later one; the notices after it are read again.
        QTest::newRow("notices while a read is under way")
                << std::vector<RecordFact>{{RecordFact::Notice, 10},
                                           {RecordFact::Notice, 11},
                                           {RecordFact::Notice, 15},
                                           {RecordFact::Read},
                                           {RecordFact::Read}}
                << QStringList{u"read"_s, u"-"_s, u"-"_s, u"10 + read"_s, u"15"_s};
        QTest::newRow("an answer with no read under way")
                << std::vector<RecordFact>{{RecordFact::Read}} << QStringList{u"-"_s};
    }

    void readsOfTheRecord()
    {
        QFETCH(std::vector<RecordFact>, facts);
        QFETCH(QStringList, expected);
        X11WindowManagerWatch watch;
        QStringList seen;
        for (const RecordFact &fact : facts) {
            if (fact.kind == RecordFact::Notice) {
                seen << (watch.recordNoticed(fact.time) ? u"read"_s : u"-"_s);
            } else if (!watch.reading()) {
                seen << u"-"_s;
            } else {
                const X11WindowManagerWatch::Answered answered = watch.recordRead();
                seen << QString::number(answered.noticedAt)
                                + (answered.readAgain ? u" + read"_s : QString());
            }
        }
        QCOMPARE(seen, expected);
        QVERIFY(!watch.reading());
    }
};
TAVOLUNE_TEST(TestHostWindowManagerWatch)

#include "tst_host_window_manager_watch.moc"
