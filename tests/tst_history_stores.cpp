/*
 * Checks the database layer under the histories: schema, paging, search, time filters, exact
 * look-up, changes and the JSON form of the entries. Most tests use one translation store that
 * init() makes anew on an empty file, fill it through insert() and read it back with queryPage()
 * or count(). To see or damage what is really in a file they go past the store with rawQuery(),
 * which opens a connection of its own. Groups are dated relative to a fixed noon, so the bounds of
 * pages and filters can be hit to the second.
 */
#include "db/polish_history_database.h"
#include "db/polish_history_db.h"
#include "db/translation_history_database.h"
#include "db/translation_history_db.h"
#include "support/checked_result.h"
#include "support/fresh_box.h"
#include "support/manual_clock.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// Noon, local time, on a fixed day: "today" then has a whole morning behind it.
TranslationHistory plainEntry(const QString &engineId, const QDateTime &at)
{
    // Only the engine and the time vary. The optional parts, such as word details and phonetics,
    // are left unset, which the JSON tests below count on when they list the keys.
    TranslationHistory entry;
    entry.id = u"answer-"_s + engineId;
    entry.translatedText = u"你好"_s;
    entry.sourceLanguage = u"英语"_s;
    entry.targetLanguage = u"中文"_s;
    entry.engineId = engineId;
    entry.engineName = u"Engine "_s + engineId;
    entry.modelName = u"unknown"_s;
    entry.createdAt = at;
    return entry;
}

// Makes a group with exactly one entry, from engine "e1" and dated like the group, so callers may
// take the first entry without checking.
TranslationHistoryGroup group(const QString &id, const QString &text, const QDateTime &createdAt)
{
    return TranslationHistoryGroup{id, text, createdAt, {plainEntry(u"e1"_s, createdAt)}};
}

// Runs one statement on the file with a connection of its own, as another program could.
QVariantList rawQuery(const QString &path, const QString &sql)
{
    // Collects the first column of each row. A statement without rows gives an empty list, and so
    // does a file that cannot be opened or a statement that fails.
    QVariantList values;
    {
        // The inner scope destroys the query and the connection handle before removeDatabase()
        // below. Qt warns that the connection is still in use if a handle is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(sql);
            while (query.next())
                values << query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(u"inspect"_s);
    return values;
}

// Returns the keys in the order in which the object holds them. The expected lists below are not
// alphabetical, so they also check the order in which toJson() writes.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// The members outlive a single test, so init() and cleanup() replace the store and its file around
// each test function and each data row.
class TestHistoryStores : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ManualClock m_clock{testsupport::noon()};
    // Held by pointer so that the store can be destroyed and made again between tests. It is null
    // outside a test, and db() may only be called while it is set.
    std::unique_ptr<TranslationHistoryDatabase> m_db;

    TranslationHistoryDatabase &db() { return *m_db; }
    void insert(const TranslationHistoryGroup &g)
    {
        const Result<qint64> inserted = QCoro::waitFor(db().insertGroup(g));
        // error() may only be read when there is no value, hence the condition inside the message.
        QVERIFY2(inserted, qPrintable(inserted ? QString() : inserted.error().message));
    }
    // A failed count comes back as -1, which no test expects, so a failure cannot pass for an
    // empty table.
    int count(std::optional<QString> search, std::optional<QString> filter)
    {
        return QCoro::waitFor(db().getFilteredCount(std::move(search), std::move(filter)))
                .value_or(-1);
    }

private Q_SLOTS:
    void init()
    {
        m_clock.set(testsupport::noon());
        // cleanup() has already destroyed the previous store, so the file is no longer held when
        // it is removed. Before the first test there is no file, and the call does nothing.
        QFile::remove(m_dir.filePath(u"t.db"_s));
        m_db = std::make_unique<TranslationHistoryDatabase>(m_dir.filePath(u"t.db"_s), m_clock);
    }
    // Destroys the store before the next init() removes its file, and before the temporary folder
    // goes.
    void cleanup() { m_db.reset(); }

    // The two histories share one table layout and differ in the names of the table, the results
    // column and the indexes. The indexes are listed by name, the order in which the query below
    // returns them.
    void freshFileGetsSchemaVersionOne_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("resultsColumn");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("translation")
                << u"translation_history_groups"_s << u"translation_results_json"_s
                << QStringList{u"idx_translation_created_at"_s, u"idx_translation_original_text"_s};
        QTest::newRow("polish") << u"polish_history_groups"_s << u"polish_results_json"_s
                                << QStringList{u"idx_polish_created_at"_s,
                                               u"idx_polish_original_text"_s};
    }
    void freshFileGetsSchemaVersionOne()
    {
        QFETCH(QString, table);
        QFETCH(QString, resultsColumn);
        QFETCH(QStringList, indexes);
        // The name comes from the table, so each row has a file of its own, away from the t.db
        // that init() has prepared.
        const QString path = m_dir.filePath(table + u".db"_s);
        QFile::remove(path);
        {
            // The file appears at the first statement, not before.
            std::optional<Result<int>> counted;
            // The two stores are of different types, so each is made in its own branch, and only
            // the count leaves it.
            if (table.startsWith(u"translation"_s)) {
                TranslationHistoryDatabase store(path, m_clock);
                QVERIFY(!QFile::exists(path));
                counted = QCoro::waitFor(store.getFilteredCount(std::nullopt, std::nullopt));
            } else {
                PolishHistoryDatabase store(path, m_clock);
                QVERIFY(!QFile::exists(path));
                counted = QCoro::waitFor(store.getFilteredCount(std::nullopt, std::nullopt));
            }
            // Two layers are undone here: the first star opens the optional, the second the
            // result. The success check has to come before the value is read.
            QVERIFY(*counted);
            QCOMPARE(**counted, 0);
        }
        // The store is gone by now, so this reads what it left in the file. SQLite reports 0 for a
        // file whose version was not set, so a 1 has to come from the store.
        QCOMPARE(rawQuery(path, u"PRAGMA user_version"_s), QVariantList{1});
        QVariantList columns = rawQuery(
                path, u"SELECT name FROM pragma_table_info('"_s + table + u"') ORDER BY cid"_s);
        QCOMPARE(columns,
                 (QVariantList{u"id"_s, u"original_text"_s, u"created_at"_s, resultsColumn}));
        QCOMPARE(rawQuery(path,
                          u"SELECT name FROM pragma_table_info('"_s + table + u"') WHERE pk = 1"_s),
                 QVariantList{u"id"_s});
        // SQLite makes an index of its own for some keys, and its sql column is NULL. The
        // condition leaves those out, so that only the indexes created by a statement are
        // compared.
        QVariantList found = rawQuery(path,
                                      u"SELECT name FROM sqlite_master WHERE type = 'index' "
                                      "AND tbl_name = '"_s
                                              + table + u"' AND sql IS NOT NULL ORDER BY name"_s);
        QCOMPARE(found, (QVariantList{indexes.at(0), indexes.at(1)}));
    }

    void fileWithOtherVersionIsLeftAlone()
    {
        const QString path = m_dir.filePath(u"v2.db"_s);
        QFile::remove(path);
        // Setting the version writes a file that has a version but no tables, like one from some
        // other release of the schema.
        rawQuery(path, u"PRAGMA user_version = 2"_s);
        TranslationHistoryDatabase store(path, m_clock);
        const Result<int> counted =
                QCoro::waitFor(store.getFilteredCount(std::nullopt, std::nullopt));
        // The store leaves the file without a table, so the count comes back as an error and not
        // as 0.
        QVERIFY(!counted); // no table was made: there is no upgrade step
        QCOMPARE(rawQuery(path, u"PRAGMA user_version"_s), QVariantList{2});
    }

    void pagesHoldTwentyNewestFirst()
    {
        // Inserted from the newest to the oldest, one minute apart, so the id of a group is also
        // its place in the list.
        for (int i = 0; i < 45; ++i)
            insert(group(QString::number(i), u"text "_s + QString::number(i),
                         testsupport::noon().addSecs(-i * 60)));
        QList<int> sizes;
        // Goes one page beyond the end on purpose.
        for (int page = 0; page < 4; ++page) {
            const auto read = testsupport::valueOf(
                    QCoro::waitFor(db().queryPage(page, std::nullopt, std::nullopt)));
            // A failed read is noted as -1, to keep it apart from an empty page.
            sizes << (read ? int(read->size()) : -1);
        }
        // 45 groups make two full pages and one of 5. The page after the last is a normal, empty
        // answer and not an error.
        QCOMPARE(sizes, (QList<int>{20, 20, 5, 0}));
        const std::optional<QList<TranslationHistoryGroup>> firstRead =
                testsupport::valueOf(QCoro::waitFor(db().queryPage(0, std::nullopt, std::nullopt)));
        QVERIFY(firstRead);
        // A reference into firstRead, so that variable has to stay in scope as long as the page is
        // used.
        const QList<TranslationHistoryGroup> &first = *firstRead;
        QCOMPARE(first.first().id, u"0"_s);
        QCOMPARE(first.last().id, u"19"_s);
        const auto third =
                testsupport::valueOf(QCoro::waitFor(db().queryPage(2, std::nullopt, std::nullopt)));
        QVERIFY(third && !third->isEmpty());
        // Page 2 starts after 40 groups and holds 40 to 44, so the oldest group comes last.
        QCOMPARE(third->last().id, u"44"_s);
        QCOMPARE(count(std::nullopt, std::nullopt), 45);
    }

    void searchMatchesOriginalTextOnly_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Has to list the same texts in the same order as the test function below, because the
        // rows that match everything compare against it.
        const QStringList all{u"Hello world"_s, u"misleading"_s, u" lead on"_s, u"100% sure"_s,
                              u"a_b"_s,         u"axb"_s,        u"你好世界"_s};
        QTest::newRow("only spaces: no condition") << u"   "_s << all;
        // SQLite's LIKE ignores case for ASCII letters only, which is enough for this row.
        QTest::newRow("ASCII ignores case") << u"HELLO"_s << QStringList{u"Hello world"_s};
        QTest::newRow("Chinese matches exactly") << u"好世"_s << QStringList{u"你好世界"_s};
        // The blank in front is part of the search, so "misleading" drops out. Only a search made
        // of nothing but blanks counts as no search.
        QTest::newRow("leading space is kept") << u" lead"_s << QStringList{u" lead on"_s};
        QTest::newRow("without the space")
                << u"lead"_s << QStringList{u"misleading"_s, u" lead on"_s};
        QTest::newRow("a lone % matches every row") << u"%"_s << all;
        // The underscore matches any single character, so "a_b" finds "axb" as well.
        QTest::newRow("_ keeps its wildcard meaning")
                << u"a_b"_s << QStringList{u"a_b"_s, u"axb"_s};
        // The search has to arrive as a plain value. The row expects no match, and the last check
        // of the test shows that the table still has all its rows.
        QTest::newRow("quotes are data, not SQL") << u"') OR 1=1 --"_s << QStringList{};
        // Each group's translation is set to this very text below, while no original text contains
        // it because of the x at the end.
        QTest::newRow("translations are not searched") << u"你好世界x"_s << QStringList{};
    }
    void searchMatchesOriginalTextOnly()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const QStringList texts{u"Hello world"_s, u"misleading"_s, u" lead on"_s, u"100% sure"_s,
                                u"a_b"_s,         u"axb"_s,        u"你好世界"_s};
        for (int i = 0; i < texts.size(); ++i) {
            // Each text is a second older than the one before, so newest first gives them back in
            // the order of the list.
            TranslationHistoryGroup g =
                    group(QString::number(i), texts.at(i), testsupport::noon().addSecs(-i));
            g.translationResults.first().translatedText = u"你好世界x"_s;
            insert(g);
        }
        QStringList found;
        const std::optional<QList<TranslationHistoryGroup>> pageRead =
                testsupport::valueOf(QCoro::waitFor(db().queryPage(0, search, std::nullopt)));
        QVERIFY(pageRead);
        const QList<TranslationHistoryGroup> &page = *pageRead;
        for (const TranslationHistoryGroup &g : page)
            found << g.originalText;
        QCOMPARE(found, expected);
        // The count has to apply the same condition as the page. All seven texts fit on one page,
        // so the two numbers can be compared directly.
        QCOMPARE(count(search, std::nullopt), expected.size());
        QCOMPARE(count(std::nullopt, std::nullopt), texts.size()); // the table is intact
    }

    void timeFilterBounds_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Newest first, the order in which the query returns the rows of the test function.
        const QStringList all{u"midnight"_s,       u"before midnight"_s, u"7 days"_s,
                              u"7 days and 1 s"_s, u"30 days"_s,         u"30 days and 1 s"_s};
        QTest::newRow("today") << u"today"_s << QStringList{u"midnight"_s};
        // Counts back from the current time and not from the start of a calendar week: at noon it
        // begins at noon seven days earlier.
        QTest::newRow("week is rolling")
                << u"week"_s << QStringList{u"midnight"_s, u"before midnight"_s, u"7 days"_s};
        QTest::newRow("month is rolling")
                << u"month"_s
                << QStringList{u"midnight"_s, u"before midnight"_s, u"7 days"_s,
                               u"7 days and 1 s"_s, u"30 days"_s};
        // This row and the three after it set no bound: an empty filter, a different case or an
        // unknown word acts like "all" and is not an error.
        QTest::newRow("all") << u"all"_s << all;
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("case matters") << u"Today"_s << all;
        QTest::newRow("other word") << u"year"_s << all;
    }
    void timeFilterBounds()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        // Local midnight at the start of the clock's day. "today" begins here, and the group dated
        // exactly at midnight belongs to it.
        const QDateTime midnight(testsupport::noon().date(), QTime(0, 0));
        // Pairs of rows sit on a bound and one second beyond it. 7 days are 7 * 86'400 = 604'800
        // seconds and 30 days are 2'592'000; a group of exactly that age is still included.
        const QList<std::pair<QString, QDateTime>> rows{
                {u"midnight"_s, midnight},
                {u"before midnight"_s, midnight.addSecs(-1)},
                {u"7 days"_s, testsupport::noon().addSecs(-604'800)},
                {u"7 days and 1 s"_s, testsupport::noon().addSecs(-604'801)},
                {u"30 days"_s, testsupport::noon().addSecs(-2'592'000)},
                {u"30 days and 1 s"_s, testsupport::noon().addSecs(-2'592'001)}};
        for (int i = 0; i < rows.size(); ++i)
            insert(group(QString::number(i), rows.at(i).first, rows.at(i).second));
        QStringList found;
        const std::optional<QList<TranslationHistoryGroup>> pageRead =
                testsupport::valueOf(QCoro::waitFor(db().queryPage(0, std::nullopt, filter)));
        QVERIFY(pageRead);
        const QList<TranslationHistoryGroup> &page = *pageRead;
        for (const TranslationHistoryGroup &g : page)
            found << g.originalText;
        QCOMPARE(found, expected);
        // Checks that the count uses the same bound as the page.
        QCOMPARE(count(std::nullopt, filter), expected.size());
    }

    void lookUpIsExactAndTakesTheNewest()
    {
        // Two groups with the same text and different ages, followed by one that differs in case
        // and one that differs by a blank at the end.
        insert(group(u"1"_s, u"Apple"_s, testsupport::noon().addSecs(-100)));
        insert(group(u"2"_s, u"Apple"_s, testsupport::noon().addSecs(-10)));
        insert(group(u"3"_s, u"apple"_s, testsupport::noon()));
        insert(group(u"4"_s, u"Apple "_s, testsupport::noon()));
        // The outer optional is empty when the read failed, the inner one when no group has the
        // text. The two words keep these cases apart in the comparisons.
        const auto lookUp = [this](const QString &text) {
            const std::optional<std::optional<TranslationHistoryGroup>> found =
                    testsupport::valueOf(QCoro::waitFor(db().findGroupByOriginalText(text)));
            if (!found)
                return u"failed"_s;
            return *found ? (*found)->id : u"none"_s;
        };
        // Of the two "Apple" groups the one from 10 seconds ago wins over the one from 100 seconds
        // ago.
        QCOMPARE(lookUp(u"Apple"_s), u"2"_s);
        QCOMPARE(lookUp(u"apple"_s), u"3"_s);
        QCOMPARE(lookUp(u"Apple "_s), u"4"_s);
        // The beginning of a text is not enough for a match, unlike in a search.
        QCOMPARE(lookUp(u"Appl"_s), u"none"_s);
    }

    void insertRefusesATakenIdAndUpdateKeepsTheTime()
    {
        insert(group(u"7"_s, u"text"_s, testsupport::noon().addSecs(-3600)));
        // A taken id is an error and not a replacement: the look-up further down still finds the
        // first row under "text".
        QVERIFY(!QCoro::waitFor(db().insertGroup(group(u"7"_s, u"other"_s, testsupport::noon()))));
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(db().containsGroup(u"7"_s))),
                 std::optional(true));
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(db().containsGroup(u"8"_s))),
                 std::optional(false));

        const std::optional<std::optional<TranslationHistoryGroup>> found =
                testsupport::valueOf(QCoro::waitFor(db().findGroupByOriginalText(u"text"_s)));
        QVERIFY(found && *found);
        // A copy, so that an entry can be added without touching what was read.
        TranslationHistoryGroup g = **found;
        g.translationResults.append(plainEntry(u"e2"_s, testsupport::noon()));
        // Returns the number of rows changed. An unknown id therefore gives 0 and counts as a
        // success, as the end of the test shows.
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(db().updateGroup(g.id, g))), std::optional(1));
        const std::optional<std::optional<TranslationHistoryGroup>> foundBack =
                testsupport::valueOf(QCoro::waitFor(db().findGroupByOriginalText(u"text"_s)));
        QVERIFY(foundBack && *foundBack);
        const TranslationHistoryGroup &back = **foundBack;
        // The new entry is an hour younger than the group, but the group keeps its own time and
        // with it its place in the list.
        QCOMPARE(back.createdAt, testsupport::noon().addSecs(-3600));
        QCOMPARE(back.translationResults.size(), 2);
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(db().updateGroup(u"missing"_s, g))),
                 std::optional(0));
    }

    void deleteOperations()
    {
        // With the limit 30 days before noon, 31 days is beyond it and 29 days is not.
        insert(group(u"old"_s, u"31 days"_s, testsupport::noon().addDays(-31)));
        insert(group(u"kept"_s, u"29 days"_s, testsupport::noon().addDays(-29)));
        insert(group(u"new"_s, u"now"_s, testsupport::noon()));
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(
                         db().deleteGroupsBeforeDate(testsupport::noon().addSecs(-2'592'000)))),
                 std::optional(1));
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(db().deleteGroup(u"new"_s))),
                 std::optional(1));
        // Deleting a group that is already gone gives 0 rows, not an error.
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(db().deleteGroup(u"new"_s))),
                 std::optional(0));
        // Only "kept" is left: "old" went by date and "new" by id. Clearing the table then reports
        // that one row.
        QCOMPARE(count(std::nullopt, std::nullopt), 1);
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(db().clearAllGroups())), std::optional(1));
        QCOMPARE(count(std::nullopt, std::nullopt), 0);
    }

    // Each row damages the column at a deeper level: the syntax, the outer array, the element and
    // finally a single field. One bad field is enough to make the whole column unreadable.
    void unreadableResultsGiveAnEmptyGroup_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("not JSON") << u"[{"_s;
        QTest::newRow("not an array") << u"{}"_s;
        QTest::newRow("element not an object") << u"[1]"_s;
        // Has every field of a plain entry that this reader needs except modelName.
        QTest::newRow("no modelName")
                << u"[{\"id\":\"a\",\"translatedText\":\"t\",\"sourceLanguage\":\"s\",\"targetLanguage\":\"t\",\"engineId\":\"e\",\"engineName\":\"n\",\"createdAt\":\"2026-03-10T12:00:00.000\"}]"_s;
        // Complete this time, but with a word where the time should be.
        QTest::newRow("createdAt not ISO-8601")
                << u"[{\"id\":\"a\",\"translatedText\":\"t\",\"sourceLanguage\":\"s\",\"targetLanguage\":\"t\",\"engineId\":\"e\",\"engineName\":\"n\",\"modelName\":\"m\",\"createdAt\":\"yesterday\"}]"_s;
    }
    void unreadableResultsGiveAnEmptyGroup()
    {
        QFETCH(QString, column);
        insert(group(u"1"_s, u"text"_s, testsupport::noon()));
        // The table holds one row, so the statement needs no WHERE. The damaged texts contain no
        // single quote, which would end the SQL literal.
        rawQuery(m_dir.filePath(u"t.db"_s),
                 u"UPDATE translation_history_groups SET translation_results_json = '"_s + column
                         + u"'"_s);
        MessageCapture capture;
        const std::optional<QList<TranslationHistoryGroup>> pageRead =
                testsupport::valueOf(QCoro::waitFor(db().queryPage(0, std::nullopt, std::nullopt)));
        QVERIFY(pageRead);
        const QList<TranslationHistoryGroup> &page = *pageRead;
        // The group stays in the list with its text and time. The flag checked below tells it from
        // a group that has no entries, so a caller can avoid writing over the stored text.
        QCOMPARE(page.size(), 1);
        QVERIFY(page.first().translationResults.isEmpty());
        QVERIFY(page.first().resultsUnreadable);
        QCOMPARE(capture.startingWith(u"反序列化翻译结果失败: "_s).size(), 1);
        QCOMPARE(count(std::nullopt, std::nullopt), 1);
        // The row itself stays as it was.
        QCOMPARE(rawQuery(m_dir.filePath(u"t.db"_s),
                          u"SELECT translation_results_json FROM translation_history_groups"_s),
                 QVariantList{column});
    }

    void plainEntryJsonRoundTrip()
    {
        // The 250 milliseconds show that the time is written with its fraction, as ".250", and
        // read back without loss.
        const TranslationHistory entry = plainEntry(u"e1"_s, testsupport::noon().addMSecs(250));
        const Json json = entry.toJson();
        // A plain entry writes contextSummary even when there is none, as null, while word details
        // and phonetics leave no key at all.
        QCOMPARE(keysOf(json),
                 (QStringList{u"id"_s, u"translatedText"_s, u"sourceLanguage"_s,
                              u"targetLanguage"_s, u"engineId"_s, u"engineName"_s, u"modelName"_s,
                              u"createdAt"_s, u"isLearningMode"_s, u"contextSummary"_s}));
        QVERIFY(json["contextSummary"].is_null());
        QCOMPARE(json::toQString(json["createdAt"]), u"2026-03-10T12:00:00.250"_s);
        const Result<TranslationHistory> back = TranslationHistory::fromJson(json);
        QVERIFY(back);
        // Comparing the JSON once more covers all the fields that are written, and the checks
        // after it cover those that are not.
        QCOMPARE(back->toJson(), json);
        QCOMPARE(back->createdAt, entry.createdAt);
        QVERIFY(back->phoneticUs.isEmpty() && back->phonetic.isEmpty());
        QVERIFY(!back->wordDetails && !back->contextSummary);
    }

    void learningEntryJsonKeepsItsParts()
    {
        TranslationHistory entry = plainEntry(u"e1"_s, testsupport::noon());
        entry.isLearningMode = true;
        // A word with two empty lists still counts as word details, so the key has to appear and
        // come back equal.
        entry.wordDetails = WordDetail{u"run"_s, {}, {}};
        entry.contextSummary = u"sport"_s;
        entry.phoneticUs = u"rʌn"_s;
        entry.phonetic = u"rʌn"_s;
        const Json json = entry.toJson();
        // The optional keys stand at fixed places: wordDetails goes before contextSummary and the
        // phonetics go last.
        QCOMPARE(keysOf(json),
                 (QStringList{u"id"_s, u"translatedText"_s, u"sourceLanguage"_s,
                              u"targetLanguage"_s, u"engineId"_s, u"engineName"_s, u"modelName"_s,
                              u"createdAt"_s, u"isLearningMode"_s, u"wordDetails"_s,
                              u"contextSummary"_s, u"phoneticUs"_s, u"phonetic"_s}));
        const Result<TranslationHistory> back = TranslationHistory::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->wordDetails, entry.wordDetails);
        QCOMPARE(back->toJson(), json);
        // A "wordDetails" that is not a map is no word detail, not a failure.
        Json other = json;
        other["wordDetails"] = "text";
        // A missing isLearningMode reads as false, although the entry was written in learning
        // mode.
        other.erase("isLearningMode");
        const Result<TranslationHistory> lenient = TranslationHistory::fromJson(other);
        QVERIFY(lenient);
        QVERIFY(!lenient->wordDetails);
        QVERIFY(!lenient->isLearningMode);
    }

    // The first two rows have gaps that are filled with a default, the last two are refused. For
    // those the entry count is 0, and the mode and the name are never compared.
    void polishEntries_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("engineName");
        // Without a mode the entry reads as 1, a polish, and not as 0, which marks an explanation.
        QTest::newRow("no mode reads 1")
                << u"[{\"id\":\"a\",\"engineName\":\"n\",\"createdAt\":\"2026-03-10T12:00:00.000\"}]"_s
                << 1 << 1 << u"n"_s;
        QTest::newRow("no engineName reads empty")
                << u"[{\"id\":\"a\",\"mode\":2,\"createdAt\":\"2026-03-10T12:00:00.000\"}]"_s << 1
                << 2 << QString();
        // The time has no default, unlike the mode and the engine name.
        QTest::newRow("no createdAt") << u"[{\"id\":\"a\",\"mode\":2}]"_s << 0 << 0 << QString();
        // One value of the wrong type inside the list is enough to refuse the whole entry.
        QTest::newRow("a number among keyPoints")
                << u"[{\"id\":\"a\",\"mode\":0,\"createdAt\":\"2026-03-10T12:00:00.000\",\"keyPoints\":[\"x\",1]}]"_s
                << 0 << 0 << QString();
    }
    void polishEntries()
    {
        QFETCH(QString, column);
        QFETCH(int, entries);
        QFETCH(int, mode);
        QFETCH(QString, engineName);
        const QString path = m_dir.filePath(u"p.db"_s);
        QFile::remove(path);
        PolishHistoryDatabase store(path, m_clock);
        // Inserted without entries; the column is then written directly, since the store itself
        // would not write such text.
        PolishHistoryGroup g{u"1"_s, u"text"_s, testsupport::noon(), {}};
        QVERIFY(QCoro::waitFor(store.insertGroup(g)));
        rawQuery(path,
                 u"UPDATE polish_history_groups SET polish_results_json = '"_s + column + u"'"_s);
        MessageCapture capture;
        const std::optional<QList<PolishHistoryGroup>> pageRead = testsupport::valueOf(
                QCoro::waitFor(store.queryPage(0, std::nullopt, std::nullopt)));
        QVERIFY(pageRead);
        const QList<PolishHistoryGroup> &page = *pageRead;
        QCOMPARE(page.size(), 1);
        QCOMPARE(page.first().polishResults.size(), entries);
        // The message appears only when the column could not be read. A default that was filled in
        // is not reported.
        QCOMPARE(capture.startingWith(u"反序列化润色结果失败: "_s).size(), entries == 0 ? 1 : 0);
        // An empty list has no first entry, so the fields are checked only when one is expected.
        if (entries == 1) {
            QCOMPARE(page.first().polishResults.first().mode, mode);
            QCOMPARE(page.first().polishResults.first().engineName, engineName);
        }
    }

    void polishEntryJsonCarriesOnlyWhatItHas()
    {
        // A polish without optional arguments writes just the seven fixed keys.
        const PolishHistory polish =
                PolishHistory::create(u"e"_s, u"E"_s, 2, u"m"_s, u"better"_s, testsupport::noon());
        QCOMPARE(keysOf(polish.toJson()),
                 (QStringList{u"id"_s, u"polishedText"_s, u"engineId"_s, u"engineName"_s,
                              u"modelName"_s, u"mode"_s, u"createdAt"_s}));
        // Mode 0 with an empty polished text makes an explanation. Of its five optional parts
        // three are given, and only those three appear as keys.
        const PolishHistory explanation = PolishHistory::create(
                u"e"_s, u"E"_s, 0, u"m"_s, QString(), testsupport::noon(), u"why"_s, std::nullopt,
                u"analysis"_s, std::nullopt, u"context"_s);
        const Json json = explanation.toJson();
        QCOMPARE(keysOf(json),
                 (QStringList{u"id"_s, u"polishedText"_s, u"engineId"_s, u"engineName"_s,
                              u"modelName"_s, u"mode"_s, u"createdAt"_s, u"explanation"_s,
                              u"detailedAnalysis"_s, u"context"_s}));
        // The polished text is a fixed key, so it is written even though an explanation has none.
        QCOMPARE(json::toQString(json["polishedText"]), QString());
        QCOMPARE(json["mode"].get<int>(), 0);
        // Both entries were created for the same engine at the same clock time, so the id cannot
        // rest on those two alone.
        QVERIFY(polish.id != explanation.id);
        const Result<PolishHistory> back = PolishHistory::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->toJson(), json);
    }

    void dbInitBindsTheHistoryStores()
    {
        // The two instances are shared by the whole process, so their binding is asked for only
        // after the box has been opened.
        QVERIFY(openFreshBox());
        QVERIFY(TranslationHistoryDb::instance().isBound());
        QVERIFY(PolishHistoryDb::instance().isBound());
    }
};

TAVOLUNE_TEST(TestHistoryStores)
#include "tst_history_stores.moc"
