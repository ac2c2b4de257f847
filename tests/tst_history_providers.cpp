/*
 * Runs the translation and polish history providers against real database files and checks what
 * the user-facing list, counters and messages show afterwards. Each test makes its own file with
 * newFile(), a store on that file and a provider over the store, then blocks on the provider's
 * coroutines with QCoro::waitFor and compares the provider's state, the rows in the store or the
 * captured messages. Time comes from one ManualClock that the tests move by hand, which makes
 * group ids and ages exact. Clean-ups are not called directly: they come from the event loop, so
 * those tests poll for the result.
 */
#include "providers/polish_history_provider.h"
#include "providers/translation_history_provider.h"
#include "support/checked_result.h"
#include "support/event_loop_turns.h"
#include "support/manual_clock.h"
#include "support/message_capture.h"
#include "support/raw_sql.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>
#include <qcorotimer.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Sets the id alone, because the provider receives the translated text as a separate argument; the
// id later shows up as the id of the stored entry.
TranslationResult answer(const QString &id)
{
    TranslationResult result;
    result.id = id;
    return result;
}

// Fills the store with `count` groups, newest first, created within the last hours.
void fillTranslations(TranslationHistoryDatabase &db, int count)
{
    // Group i is i minutes older than noon: "0" is the newest and, with 45 groups, "44" dates from
    // 11:16. All of them stay within one calendar day, which the "today" checks rely on.
    for (int i = 0; i < count; ++i) {
        TranslationHistoryGroup g{QString::number(i),
                                  u"text "_s + QString::number(i),
                                  testsupport::noon().addSecs(-i * 60),
                                  {}};
        // On failure QVERIFY returns from this helper only; the calling test is marked as failed
        // but goes on with fewer groups.
        QVERIFY(QCoro::waitFor(db.insertGroup(g)));
    }
}

// Keeps the order of the list, so a comparison of ids checks the order of the groups as well as
// their presence.
QStringList groupIds(const QList<TranslationHistoryGroup> &groups)
{
    QStringList ids;
    for (const TranslationHistoryGroup &g : groups)
        ids << g.id;
    return ids;
}

// One add-like step: holds the queue across a real wait of the event loop.
QCoro::Task<> queuedStep(HistoryAddQueue *queue, QStringList *order, QString name)
{
    // The name is taken by value because the coroutine still needs it after the caller's loop
    // variable is gone. The queue and the list are pointers and must outlive the step.
    co_await queue->acquire();
    order->append(name + u" in"_s);
    // This wait suspends the step while it holds the queue. Without it each step would run to its
    // end before the next one started, and the order would come out right even with no queue.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    order->append(name + u" out"_s);
    queue->release();
}

} // namespace

// init() and cleanup() run around each test function and each data row, but the members live as
// long as the object, so whatever one test changes in them is seen by the next unless init()
// resets it.
class TestHistoryProviders : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ManualClock m_clock{testsupport::noon()};
    // Not reset in init(): the number keeps growing through all tests, so no test opens a file
    // that another one has filled.
    int m_files = 0;

    // Each call gives a new path, h1.db, then h2.db and so on. A test that needs the path twice
    // has to keep the returned string.
    QString newFile() { return m_dir.filePath(u"h%1.db"_s.arg(++m_files)); }

    // Adds one plain answer and returns when the provider has finished with it. The answer id is
    // the engine followed by the translation, so engine "a" with "哈喽" gives "a哈喽", which lets a
    // test tell which answer an entry came from.
    void addPlain(TranslationHistoryProvider &p, const QString &engine, const QString &text,
                  const QString &translation)
    {
        QCoro::waitFor(p.addTranslationResult(engine, u"Engine "_s + engine, u"unknown"_s, text,
                                              answer(engine + translation), u"英语"_s, u"中文"_s,
                                              translation));
    }

private Q_SLOTS:
    void init()
    {
        // Tests move the clock by up to 31 days, and group ids are made from its time, so each
        // test has to start again at noon.
        m_clock.set(testsupport::noon());
        intervals::setScale(1.0);
    }
    // Also runs after a test that returned early on a failed check, so the shortened intervals of
    // cleanupAtStartAndEveryInterval() do not reach the next test.
    void cleanup() { intervals::setScale(1.0); }

    void answersOfOneTextShareOneGroup()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        TranslationHistoryProvider p(db, m_clock);
        addPlain(p, u"a"_s, u"hello"_s, u"你好"_s);
        // The later answers come at 5 and 10 seconds past noon, so the checks below can tell the
        // time of the first answer from that of the latest one.
        m_clock.advance(5000);
        addPlain(p, u"b"_s, u"hello"_s, u"您好"_s);
        // This group is made at 5 seconds past noon. It is newer than "hello" and goes before it,
        // and the third answer to "hello" does not change that order.
        addPlain(p, u"a"_s, u"other"_s, u"别的"_s);
        m_clock.advance(5000);
        addPlain(p, u"a"_s, u"hello"_s, u"哈喽"_s);

        QCOMPARE(p.groups().size(), 2);
        const TranslationHistoryGroup &hello = p.groups().last(); // created first
        QCOMPARE(hello.originalText, u"hello"_s);
        // A group takes its id from the clock at its first answer, in milliseconds since the
        // epoch, and keeps it when more answers join.
        QCOMPARE(hello.id, QString::number(testsupport::noon().toMSecsSinceEpoch()));
        QCOMPARE(hello.createdAt, testsupport::noon());
        // Three answers were given for "hello", but an engine has one plain entry per group, so
        // a's second answer replaces its first and two entries remain.
        QCOMPARE(hello.translationResults.size(), 2);
        // Engine a answered again: its entry changed in place, before b's.
        QCOMPARE(hello.translationResults.at(0).engineId, u"a"_s);
        QCOMPARE(hello.translationResults.at(0).translatedText, u"哈喽"_s);
        QCOMPARE(hello.translationResults.at(0).id, u"a哈喽"_s);
        QCOMPARE(hello.translationResults.at(1).engineId, u"b"_s);
        QCOMPARE(p.totalCount(), 2);
    }

    void learningAnswerReplacesThePlainOne()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        TranslationHistoryProvider p(db, m_clock);
        // Same engine and same text as the learning answer below: this is the entry that has to
        // give way.
        addPlain(p, u"a"_s, u"run"_s, u"跑"_s);
        LearningTranslationResult learning;
        learning.id = u"learn-1"_s;
        learning.basicTranslation = u"跑步"_s;
        learning.phoneticUs = u"rʌn"_s;
        learning.wordDetails = WordDetail{u"run"_s, {}, {}};
        QCoro::waitFor(p.addLearningTranslationResult(u"a"_s, u"Engine a"_s, u"m"_s, u"run"_s,
                                                      learning, u"英语"_s, u"中文"_s));
        QCOMPARE(p.groups().size(), 1);
        // One entry, not two: a learning answer and a plain answer of the same engine compete for
        // the same place.
        QCOMPARE(p.groups().first().translationResults.size(), 1);
        const TranslationHistory &entry = p.groups().first().translationResults.first();
        QVERIFY(entry.isLearningMode);
        QCOMPARE(entry.id, u"learn-1"_s);
        QCOMPARE(entry.translatedText, u"跑步"_s);
        QCOMPARE(entry.phoneticUs, u"rʌn"_s);
        QVERIFY(!entry.contextSummary); // an empty summary is none
        QCOMPARE(entry.wordDetails->word, u"run"_s);
    }

    void addsIssuedTogetherMakeOneGroup()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        TranslationHistoryProvider p(db, m_clock);
        // A QCoro task starts running when it is created, so all four adds are under way before
        // the first one is waited for. If two of them looked for the group before either had
        // stored it, the text would end up in two groups.
        std::vector<QCoro::Task<>> adds;
        for (const QString &engine : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
            adds.push_back(p.addTranslationResult(engine, engine, u"unknown"_s, u"new text"_s,
                                                  answer(engine), u"英语"_s, u"中文"_s, engine));
        // A task can only be moved, so each one is handed over to waitFor and the vector is left
        // with empty tasks.
        for (QCoro::Task<> &add : adds)
            QCoro::waitFor(std::move(add));
        // Asks the store and not only the provider, since a second row for the same text would
        // show here as 2.
        QCOMPARE(testsupport::valueOf(
                         QCoro::waitFor(db.getFilteredCount(std::nullopt, std::nullopt))),
                 std::optional(1));
        QCOMPARE(p.groups().size(), 1);
        QStringList engines;
        for (const TranslationHistory &entry : p.groups().first().translationResults)
            engines << entry.engineId;
        // The entries follow the order in which the calls were made.
        QCOMPARE(engines, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    }

    void addQueueRunsOneAtATimeInOrder()
    {
        // The store answers at once today; the queue is what keeps adds apart once a step waits.
        HistoryAddQueue queue;
        QStringList order;
        std::vector<QCoro::Task<>> steps;
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s})
            steps.push_back(queuedStep(&queue, &order, name));
        // Waits for every step before the test returns, because the steps hold pointers to the
        // local queue and list.
        for (QCoro::Task<> &running : steps)
            QCoro::waitFor(std::move(running));
        // Without the queue the list would begin "a in", "b in", "c in", as each step would reach
        // its wait before the first one was over.
        QCOMPARE(
                order,
                (QStringList{u"a in"_s, u"a out"_s, u"b in"_s, u"b out"_s, u"c in"_s, u"c out"_s}));
    }

    void newGroupInATakenMillisecondGetsTheNextId()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        TranslationHistoryProvider p(db, m_clock);
        // The clock stands still over the three adds, so all three texts ask for the same
        // millisecond as their id. The second has to move on by 1 and the third by 2.
        addPlain(p, u"a"_s, u"one"_s, u"一"_s);
        addPlain(p, u"a"_s, u"two"_s, u"二"_s);
        addPlain(p, u"a"_s, u"three"_s, u"三"_s);
        const qint64 now = testsupport::noon().toMSecsSinceEpoch();
        QStringList ids = groupIds(p.groups());
        // The ids have the same number of digits, so sorting them as text sorts them as numbers.
        // The check thereby leaves open how the list orders these groups.
        ids.sort();
        QCOMPARE(ids,
                 (QStringList{QString::number(now), QString::number(now + 1),
                              QString::number(now + 2)}));
    }

    void pagingThroughFortyFiveGroups()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        fillTranslations(db, 45);
        TranslationHistoryProvider p(db, m_clock);
        // With 45 groups and pages of 20, the list grows from 20 to 40 to 45. Each loadMore()
        // appends to the list and does not replace it.
        QCoro::waitFor(p.initLoad());
        QCOMPARE(p.groups().size(), 20);
        QCOMPARE(p.totalCount(), 45);
        QVERIFY(p.hasMore());
        QCoro::waitFor(p.loadMore());
        QCOMPARE(p.groups().size(), 40);
        QVERIFY(p.hasMore());
        QCoro::waitFor(p.loadMore());
        QCOMPARE(p.groups().size(), 45);
        // currentPage() counts from 0, so the third page is 2.
        QCOMPARE(p.currentPage(), 2);
        QVERIFY(!p.hasMore());
        QCOMPARE(p.groups().last().id, u"44"_s);

        // Attached after the first three loads, so it counts signals from here on only.
        QSignalSpy changes(&p, &TranslationHistoryProvider::changed);
        // Everything is loaded, so this call has to return without a query result to show: no
        // signal and no step to page 3.
        QCoro::waitFor(p.loadMore());
        QCOMPARE(changes.size(), 0);
        QCOMPARE(p.currentPage(), 2);

        QCoro::waitFor(p.initLoad());
        // The reload before it cut the list back to the first page. After this call the list holds
        // all three pages together, not just the last one, and the current page is 2.
        QCoro::waitFor(p.goToPage(3));
        QCOMPARE(p.groups().size(), 45);
        QCOMPARE(p.currentPage(), 2);
        QCoro::waitFor(p.goToPage(0));
        QCOMPARE(changes.size(), 4); // the two loads, each start and end; page 0 does nothing
        QCOMPARE(p.currentPage(), 2);
    }

    void searchAndFilterReachTheStore()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        fillTranslations(db, 45);
        TranslationHistoryProvider p(db, m_clock);
        QCoro::waitFor(p.setSearch(u"text 4"_s)); // 4, 40..44
        QCOMPARE(p.totalCount(), 6);
        QCOMPARE(p.searchText(), u"text 4"_s);
        QVERIFY(!p.hasMore());
        // A search of blanks sets no condition, so all 45 groups count again, yet the text is kept
        // exactly as it was typed.
        QCoro::waitFor(p.setSearch(u"   "_s));
        QCOMPARE(p.totalCount(), 45);
        QCOMPARE(p.searchText(), u"   "_s);
        QCoro::waitFor(p.setTimeFilter(u"today"_s));
        QCOMPARE(p.totalCount(), 45);
        // It is now noon of the next day, and the newest group dates from noon of the day before.
        m_clock.advance(24 * 3600 * 1000);
        // Setting the filter that is already set must still ask the store again, because "today"
        // has moved on: the count goes from 45 to 0.
        QCoro::waitFor(p.setTimeFilter(u"today"_s));
        QCOMPARE(p.totalCount(), 0);
        // initLoad() drops the time filter, which brings back all 45 groups.
        QCoro::waitFor(p.initLoad());
        QCOMPARE(p.timeFilter(), u"all"_s);
        QCOMPARE(p.totalCount(), 45);
    }

    void streamDeliversTheCurrentListFirst()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        fillTranslations(db, 3);
        TranslationHistoryProvider p(db, m_clock);
        QCoro::waitFor(p.initLoad());
        QObject subscriber;
        QList<QStringList> received;
        // The current list is delivered inside this call, before it returns: the check below runs
        // without a turn of the event loop.
        p.groupsStream(&subscriber, [&received](const QList<TranslationHistoryGroup> &groups) {
            received << groupIds(groups);
        });
        QCOMPARE(received, (QList<QStringList>{{u"0"_s, u"1"_s, u"2"_s}}));
        QCoro::waitFor(p.setSearch(u"text 1"_s));
        // Exactly one more list arrives for the search, the loaded one, so the subscriber sees no
        // state from the middle of a load.
        QCOMPARE(received.size(), 2);
        QCOMPARE(received.last(), QStringList{u"1"_s});
    }

    void translationClearKeepsSearchText()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        fillTranslations(db, 3);
        TranslationHistoryProvider p(db, m_clock);
        // Narrows the list to one of the three groups, so that the clear below can be seen to go
        // beyond what the list shows.
        QCoro::waitFor(p.setSearch(u"text 1"_s));
        QVERIFY(QCoro::waitFor(p.clearAllHistoryGroups()));
        QVERIFY(p.groups().isEmpty());
        // Nothing is left to load after this clear. The polish history differs here:
        // polishClearResetsSearchAndFilter() expects more to load and an emptied search.
        QVERIFY(!p.hasMore());
        QCOMPARE(p.totalCount(), 0);
        QCOMPARE(p.searchText(), u"text 1"_s);
        // The clear ignores the search: the two groups that did not match "text 1" are gone from
        // the file too.
        QCOMPARE(testsupport::valueOf(
                         QCoro::waitFor(db.getFilteredCount(std::nullopt, std::nullopt))),
                 std::optional(0));
    }

    void removeReloadsFromTheFirstPage()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        fillTranslations(db, 3);
        TranslationHistoryProvider p(db, m_clock);
        QCoro::waitFor(p.initLoad());
        // Takes out the middle group, so the check below shows both that the right one went and
        // that the others kept their order.
        QVERIFY(QCoro::waitFor(p.removeHistoryGroupById(u"1"_s)));
        QCOMPARE(groupIds(p.groups()), (QStringList{u"0"_s, u"2"_s}));
        QCOMPARE(p.totalCount(), 2);
    }

    // The operation picks the call in the test function, and the message is the fixed beginning of
    // the line it prints. The rest of the line depends on the error, hence the comparison by
    // beginning.
    void storeFailuresArePrintedAndReported_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("add") << u"add"_s << u"❌ 添加翻译历史失败: "_s;
        QTest::newRow("add learning") << u"learn"_s << u"❌ 添加学习模式翻译历史失败: "_s;
        QTest::newRow("refresh") << u"refresh"_s << u"❌ 加载翻译历史失败: "_s;
        QTest::newRow("remove") << u"remove"_s << u"❌ 删除翻译历史失败: "_s;
        QTest::newRow("clear") << u"clear"_s << u"❌ 清空翻译历史失败: "_s;
    }
    void storeFailuresArePrintedAndReported()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        // A folder that does not exist: every statement fails to open the file.
        TranslationHistoryDatabase db(m_dir.filePath(u"missing/h.db"_s), m_clock);
        TranslationHistoryProvider p(db, m_clock);
        MessageCapture capture;
        // Only remove and clear return a value. Starting from true means that a false seen below
        // can only have come from one of them.
        bool reported = true;
        if (operation == u"add"_s)
            addPlain(p, u"a"_s, u"x"_s, u"y"_s);
        else if (operation == u"learn"_s)
            QCoro::waitFor(p.addLearningTranslationResult(u"a"_s, u"a"_s, u"m"_s, u"x"_s, {},
                                                          u"英语"_s, u"中文"_s));
        else if (operation == u"refresh"_s)
            QCoro::waitFor(p.initLoad());
        else if (operation == u"remove"_s)
            reported = QCoro::waitFor(p.removeHistoryGroupById(u"1"_s));
        else
            reported = QCoro::waitFor(p.clearAllHistoryGroups());
        // Exactly one line for each failure: neither silence nor a second report of the same error
        // is accepted.
        QCOMPARE(capture.startingWith(message).size(), 1);
        // A load that fails has to end the loading state just like one that succeeds.
        QVERIFY(!p.isLoading());
        if (operation == u"remove"_s || operation == u"clear"_s)
            QVERIFY(!reported);
        // A failed load ends the paging, while a provider that has loaded nothing yet still
        // expects more, as the clear case shows.
        if (operation == u"refresh"_s)
            QVERIFY(!p.hasMore());
        if (operation == u"clear"_s)
            QVERIFY(p.hasMore()); // the state stays as it was
    }

    // A group whose stored entries cannot be read keeps them: the next answer for its text
    // starts a newer group, which the answers after it join, in both histories.
    void unreadableGroupIsNeverWrittenOver_data()
    {
        QTest::addColumn<bool>("polish");
        QTest::newRow("translation history") << false;
        QTest::newRow("polish history") << true;
    }
    void unreadableGroupIsNeverWrittenOver()
    {
        QFETCH(bool, polish);
        // Both histories are built in each run, as the lambdas below refer to both, but only the
        // one under test is opened on this file. The other gets a file of its own and stays empty.
        const QString file = newFile();
        const QString table = polish ? u"polish_history_groups"_s : u"translation_history_groups"_s;
        const QString column = polish ? u"polish_results_json"_s : u"translation_results_json"_s;
        // Well-formed JSON whose single entry has too few fields for either history, so the
        // reading fails at the entry and not at the syntax. It holds no single quote, which would
        // end the SQL literal below.
        const QString damaged = u"[{\"id\":\"only an id\"}]"_s;
        TranslationHistoryDatabase tdb(polish ? newFile() : file, m_clock);
        TranslationHistoryProvider translations(tdb, m_clock);
        PolishHistoryDatabase pdb(polish ? file : newFile(), m_clock);
        PolishHistoryProvider polishes(pdb, m_clock);
        const auto add = [&](const QString &engine, const QString &text) {
            if (polish) {
                QCoro::waitFor(polishes.addPolishResult(engine, engine, PolishMode(1), u"m"_s,
                                                        u"hello"_s, text));
            } else {
                addPlain(translations, engine, u"hello"_s, text);
            }
        };
        const auto groupCount = [&] {
            return polish ? polishes.groups().size() : translations.groups().size();
        };

        add(u"a"_s, u"first"_s);
        const QString first = QString::number(testsupport::noon().toMSecsSinceEpoch());
        bool ok = false;
        // The statement has no WHERE and needs none as long as the table holds one row, so it must
        // run before the second answer.
        testsupport::rawSql(
                file, {u"UPDATE "_s + table + u" SET "_s + column + u" = '"_s + damaged + u"'"_s},
                &ok);
        QVERIFY(ok);
        m_clock.advance(5000);
        // The look-up for "hello" meets the damaged group, so this answer starts a new one 5
        // seconds younger. The third answer then has to join that newer group and not start yet
        // another.
        add(u"b"_s, u"second"_s);
        m_clock.advance(5000);
        add(u"c"_s, u"third"_s);

        // The damaged text has to be the same character for character, two answers later.
        QCOMPARE(testsupport::rawSql(file,
                                     {u"SELECT "_s + column + u" FROM "_s + table
                                      + u" WHERE id = '"_s + first + u"'"_s}),
                 QVariantList{damaged});
        // Two groups: the damaged one and the one shared by "second" and "third". Three would mean
        // that the third answer did not find the newer group.
        QCOMPARE(groupCount(), 2);
        const QVariantList newer = testsupport::rawSql(file,
                                                       {u"SELECT "_s + column + u" FROM "_s + table
                                                        + u" WHERE id != '"_s + first + u"'"_s});
        QCOMPARE(newer.size(), 1);
        QVERIFY(newer.first().toString().contains(u"second"_s));
        QVERIFY(newer.first().toString().contains(u"third"_s));
    }

    void cleanupAtStartAndEveryInterval()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        // The groups are 31 and 29 days old, one on each side of the 30-day limit, so the first
        // clean-up has to take exactly one.
        QVERIFY(QCoro::waitFor(
                db.insertGroup({u"old"_s, u"old"_s, testsupport::noon().addDays(-31), {}})));
        QVERIFY(QCoro::waitFor(
                db.insertGroup({u"kept"_s, u"kept"_s, testsupport::noon().addDays(-29), {}})));
        // Has to come before the provider is made, so that its timer already starts with the short
        // interval.
        intervals::setScale(1.0 / (24 * 3600)); // a day becomes a second
        // Also made before the provider, so that the message of the clean-up at the start is
        // captured.
        MessageCapture capture;
        TranslationHistoryProvider p(db, m_clock);
        QVERIFY(p.groups().isEmpty()); // nothing is loaded at creation
        // The clean-up runs from the event loop after the constructor has returned, so the count
        // is polled until it drops from 2 to 1.
        QTRY_COMPARE(testsupport::valueOf(
                             QCoro::waitFor(db.getFilteredCount(std::nullopt, std::nullopt))),
                     std::optional(1));
        QTRY_COMPARE(capture.count(u"✅ 清理了 1 条过期翻译历史记录"_s), 1);
        QVERIFY(p.groups().isEmpty()); // a clean-up does not touch the list

        // The clean-up at the start is over, so only the repeated one can remove "kept" now. It
        // depends on a real timer, hence the longer wait below.
        m_clock.advance(2LL * 24 * 3600 * 1000); // "kept" is 31 days old now
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::valueOf(QCoro::waitFor(
                                          db.getFilteredCount(std::nullopt, std::nullopt))),
                                  std::optional(0), testsupport::kLoadedMachineWaitMs);
        // dispose() has to stop the repeating timer while the provider itself still exists.
        p.dispose();
        QVERIFY(!p.isCleanupTimerActive());
    }

    void sameTextAfterThirtyOneDays()
    {
        TranslationHistoryDatabase db(newFile(), m_clock);
        TranslationHistoryProvider p(db, m_clock);
        QVERIFY(testsupport::turnEventLoop()); // the first clean-up: nothing to do
        addPlain(p, u"a"_s, u"hello"_s, u"你好"_s);
        // Moves the clock only. The real timer is a day away at scale 1.0, so no clean-up falls
        // due during the test.
        m_clock.advance(31LL * 24 * 3600 * 1000);
        addPlain(p, u"b"_s, u"hello"_s, u"您好"_s); // no clean-up ran: the old group is reused
        QCOMPARE(testsupport::valueOf(
                         QCoro::waitFor(db.getFilteredCount(std::nullopt, std::nullopt))),
                 std::optional(1));
        // The group is past the limit but still in the store, so the answer of engine b joins that
        // of engine a.
        QCOMPARE(p.groups().first().translationResults.size(), 2);

        // A second provider on the same store runs its own clean-up at the start. It removes the
        // group although b's answer is new, because the age counts from the group's creation.
        TranslationHistoryProvider later(db, m_clock);
        QTRY_COMPARE(testsupport::valueOf(
                             QCoro::waitFor(db.getFilteredCount(std::nullopt, std::nullopt))),
                     std::optional(0));
        // With the old group gone, the same text starts a fresh one that carries the current time.
        addPlain(later, u"a"_s, u"hello"_s, u"你好"_s);
        QCOMPARE(later.groups().size(), 1);
        QCOMPARE(later.groups().first().createdAt, m_clock.now());
    }

    // An explanation has mode 0 and only replaces an earlier explanation of its engine. A polish
    // has mode 1 or higher and replaces the engine's earlier entry, whatever its mode.
    void polishReplacementRules_data()
    {
        // Steps: "P<mode>:<text>" a polish, "E:<text>" an explanation, all of one engine.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected"); // "<mode>:<text>" of each entry, in order
        QTest::newRow("explain, explain")
                << QStringList{u"E:one"_s, u"E:two"_s} << QStringList{u"0:two"_s};
        // The explanation does not touch the polish and goes behind it.
        QTest::newRow("polish, explain")
                << QStringList{u"P1:one"_s, u"E:two"_s} << QStringList{u"1:one"_s, u"0:two"_s};
        // The reverse order leaves one entry: the polish takes the place of the explanation.
        QTest::newRow("explain, polish")
                << QStringList{u"E:one"_s, u"P1:two"_s} << QStringList{u"1:two"_s};
        QTest::newRow("polish 1, polish 3")
                << QStringList{u"P1:one"_s, u"P3:two"_s} << QStringList{u"3:two"_s};
        // The second polish takes the place of the first, and the explanation behind it stays.
        QTest::newRow("polish, explain, polish")
                << QStringList{u"P1:one"_s, u"E:two"_s, u"P2:three"_s}
                << QStringList{u"2:three"_s, u"0:two"_s};
    }
    void polishReplacementRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        PolishHistoryDatabase db(newFile(), m_clock);
        PolishHistoryProvider p(db, m_clock);
        for (const QString &step : steps) {
            // Takes everything after the first colon, so "P1:one" gives "one".
            const QString text = step.section(u':', 1);
            // For a polish the second character is the mode: "P3:two" gives 3. The result of
            // polishModeFromValue() is dereferenced at once, so the data rows may only use digits
            // it knows.
            if (step.startsWith(u'E'))
                QCoro::waitFor(p.addExplainResult(u"ctx"_s, std::nullopt, u"e"_s, u"E"_s, text,
                                                  std::nullopt, u"m"_s, u"sentence"_s,
                                                  std::nullopt));
            else
                QCoro::waitFor(p.addPolishResult(
                        u"e"_s, u"E"_s, *models::polishModeFromValue(step.mid(1, 1).toInt()),
                        u"m"_s, u"sentence"_s, text));
            m_clock.advance(1000);
        }
        QCOMPARE(p.groups().size(), 1);
        QStringList entries;
        // An explanation has its text in another field than a polish, so the mode decides which
        // one is shown. "E:two" alone comes out as "0:two".
        for (const PolishHistory &entry : p.groups().first().polishResults)
            entries << QString::number(entry.mode) + u':'
                            + (entry.mode == 0 ? entry.explanation.value_or(QString())
                                               : entry.polishedText);
        QCOMPARE(entries, expected);
    }

    void polishAndExplanationOfOneTextShareAGroup()
    {
        PolishHistoryDatabase db(newFile(), m_clock);
        PolishHistoryProvider p(db, m_clock);
        QCoro::waitFor(
                p.addPolishResult(u"a"_s, u"A"_s, PolishMode::Concise, u"m"_s, u"s"_s, u"s."_s));
        // "s" dates from noon and "t" from a minute later. The third call returns to "s" after
        // another minute, and must find its group and not make a third.
        m_clock.advance(60'000);
        QCoro::waitFor(
                p.addPolishResult(u"a"_s, u"A"_s, PolishMode::Correct, u"m"_s, u"t"_s, u"t."_s));
        m_clock.advance(60'000);
        QCoro::waitFor(p.addExplainResult(std::nullopt, u"deep"_s, u"b"_s, u"B"_s, u"why"_s,
                                          std::nullopt, u"m"_s, u"s"_s, u"/s/"_s));
        QCOMPARE(p.groups().size(), 2);
        // "s" keeps the place of its first answer: behind the newer "t".
        QCOMPARE(p.groups().at(1).originalText, u"s"_s);
        // Engine a's polish comes first and engine b's explanation second, so the one to look at
        // below is at index 1.
        QCOMPARE(p.groups().at(1).polishResults.size(), 2);
        const PolishHistory explanation = p.groups().at(1).polishResults.at(1);
        const Json json = explanation.toJson();
        // A part given as nullopt leaves no key at all, not a null. The polished text is
        // different: the key is there with an empty string.
        QVERIFY(!json.contains("keyPoints"));
        QVERIFY(!json.contains("context"));
        QCOMPARE(json::toQString(json["phonetic"]), u"/s/"_s);
        QCOMPARE(json::toQString(json["polishedText"]), QString());
    }

    void polishClearResetsSearchAndFilter()
    {
        PolishHistoryDatabase db(newFile(), m_clock);
        PolishHistoryProvider p(db, m_clock);
        QCoro::waitFor(
                p.addPolishResult(u"a"_s, u"A"_s, PolishMode::Enrich, u"m"_s, u"s"_s, u"s!"_s));
        // Both the search and the filter match the one group, so the list still has one entry when
        // the subscriber joins.
        QCoro::waitFor(p.setSearch(u"s"_s));
        QCoro::waitFor(p.setTimeFilter(u"week"_s));
        QObject subscriber;
        QList<int> sizes;
        p.groupsStream(&subscriber,
                       [&sizes](const QList<PolishHistoryGroup> &g) { sizes << int(g.size()); });
        QVERIFY(QCoro::waitFor(p.clearAllHistoryGroups()));
        // The first size is the list handed over on subscribing, the second the one after the
        // clear.
        QCOMPARE(sizes, (QList<int>{1, 0}));
        QVERIFY(p.searchText().isEmpty());
        QCOMPARE(p.timeFilter(), u"all"_s);
        // The clear leaves the provider expecting more although the list is empty. That is why the
        // loadMore() below really asks for page 1, finds nothing and only then reports the end.
        QVERIFY(p.hasMore());
        QVERIFY(p.groups().isEmpty());
        QVERIFY(!p.isLoading());
        QCoro::waitFor(p.loadMore());
        QCOMPARE(p.currentPage(), 1);
        QVERIFY(!p.hasMore());
        QVERIFY(p.groups().isEmpty());
    }

    void polishFailuresUseTheirOwnMessages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("polish") << u"polish"_s << u"❌ 添加润色历史失败: "_s;
        QTest::newRow("explain") << u"explain"_s << u"❌ 添加解析历史失败: "_s;
        QTest::newRow("refresh") << u"refresh"_s << u"❌ 加载润色历史失败: "_s;
        QTest::newRow("clear") << u"clear"_s << u"❌ 清空润色历史失败: "_s;
        QTest::newRow("clean-up") << u"cleanup"_s << u"❌ 清理过期润色历史失败: "_s;
    }
    void polishFailuresUseTheirOwnMessages()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        PolishHistoryDatabase db(m_dir.filePath(u"missing/p.db"_s), m_clock);
        // Made before the provider, since for the clean-up row the message comes from the run that
        // the provider starts by itself.
        MessageCapture capture;
        PolishHistoryProvider p(db, m_clock);
        // The "cleanup" row matches none of these branches: creating the provider is all it takes.
        if (operation == u"polish"_s)
            QCoro::waitFor(
                    p.addPolishResult(u"a"_s, u"A"_s, PolishMode::Correct, u"m"_s, u"s"_s, u"t"_s));
        else if (operation == u"explain"_s)
            QCoro::waitFor(p.addExplainResult(std::nullopt, std::nullopt, u"a"_s, u"A"_s, u"x"_s,
                                              std::nullopt, u"m"_s, u"s"_s, std::nullopt));
        else if (operation == u"refresh"_s)
            QCoro::waitFor(p.initLoad());
        else if (operation == u"clear"_s)
            QVERIFY(!QCoro::waitFor(p.clearAllHistoryGroups()));
        // The clean-up fails later, from the event loop, so its message has to be waited for. The
        // other operations have printed theirs by the time waitFor returns.
        if (operation == u"cleanup"_s)
            QTRY_COMPARE(capture.startingWith(message).size(), 1);
        else
            QCOMPARE(capture.startingWith(message).size(), 1);
    }
};

TAVOLUNE_TEST(TestHistoryProviders)
#include "tst_history_providers.moc"
