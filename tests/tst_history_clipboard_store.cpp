/*
 * Runs the clipboard database against real SQLite files and checks paging, filters, look-ups,
 * expiry and writes through the ids that come back. A test takes a new file name, opens a database
 * on it with the shared manual clock, inserts rows aged relative to that clock, then compares
 * ordered id lists or counts. The clock stays at one fixed noon, so ages and expiry limits are
 * exact to the second. Slots ending in _data fill the table for the slot of the same name, which
 * runs once per row. The last tests build history items directly and check their preview, file
 * check and JSON without a database.
 */
#include "db/clipboard_database.h"
#include "support/checked_result.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QDateTime noon()
{
    // A fixed local time: rows, filter bounds and expected values are all derived from it, so
    // results do not depend on the day the test runs.
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0));
}

// One entry to insert. The tests fill it by position and leave the tail to the defaults, so the
// order of the fields is part of its use. An inner {} for text or path makes an empty optional,
// which is not the same as an empty string.
struct Row
{
    QString id;
    std::optional<QString> text;
    std::optional<QString> path;
    ContentType type = ContentType::text;
    // Counted back from the clock: 60 gives 11:59:00, and -1 gives 12:00:01, one second ahead of
    // it.
    qint64 ageSeconds = 0;
    bool favorite = false;
    bool pinned = false;
};

// The id of an entry found; none found has no id.
QString idOf(const std::optional<ClipboardItem> &row)
{
    // The empty id never equals one of the non-empty ids expected here, so an entry not found
    // shows up as a failed comparison, not as a read of an empty optional.
    return row ? row->id : QString();
}

// Keeps the order of the rows, so comparing with an expected list checks the sorting as well as
// which entries came back.
QStringList idsOf(const QList<ClipboardItem> &rows)
{
    QStringList ids;
    for (const ClipboardItem &row : rows)
        ids << row.id;
    return ids;
}

} // namespace

// Qt Test runs the slots on one object, so the folder, clock and counter are shared between tests.
// What separates the tests is the new database file each one asks for.
class TestHistoryClipboardStore : public QObject
{
    Q_OBJECT

private:
    // Deleted with the databases in it when the test object goes.
    QTemporaryDir m_dir;
    // No test here advances it, so now() stays equal to noon() and the two can be mixed in
    // expected values.
    ManualClock m_clock{noon()};
    int m_files = 0;

    // The counter is raised before use and never reset, so the names run c1.db, c2.db and so on. A
    // data-driven slot calls this once per row and thus starts empty for each row.
    QString newFile() { return m_dir.filePath(u"c%1.db"_s.arg(++m_files)); }

    // QVERIFY returns from this helper alone: a refused insert marks the test as failed, but the
    // calling slot goes on to its next line.
    void insert(ClipboardDatabase &db, const Row &row)
    {
        // Serves as both creation and update time, so an entry's age is the same by either column
        // until an update changes one.
        const QDateTime at = m_clock.now().addSecs(-row.ageSeconds);
        ClipboardItemsCompanion item = ClipboardItemsCompanion::insert(
                row.id, ClipboardDatabase::contentTypeWord(row.type), at, at, u"g"_s, row.text,
                row.path);
        // The marks are set on the companion after the factory call, false included, so both
        // columns are written by value and not left to their defaults.
        item.isFavorite = row.favorite;
        item.isPinned = row.pinned;
        QVERIFY(db.insertItem(item));
    }

    // Five entries, one minute apart, newest first by id order.
    void fillMixed(ClipboardDatabase &db)
    {
        // By update time the order is t, c, l, f, i, but i is pinned and so leads an unfiltered
        // page: i, t, c, l, f. The favorites are c and f. The contents carry a percent sign, an
        // underscore and an encoded space, which the search rows below rely on.
        insert(db, {u"t"_s, u"plain 50% off"_s, {}, ContentType::text, 0});
        insert(db, {u"c"_s, u"int abc = 1;"_s, {}, ContentType::code, 60, true});
        insert(db, {u"l"_s, u"https://a_b.example"_s, {}, ContentType::link, 120});
        // Files and images carry a path and no text, so a search has to look at both columns to
        // find this row.
        insert(db, {u"f"_s, {}, u"/home/u/my%20Report.pdf"_s, ContentType::file, 180, true});
        insert(db, {u"i"_s, {}, u"/home/u/shot.png"_s, ContentType::image, 240, false, true});
    }

private Q_SLOTS:
    // Opens the same file three ways: through the database class to create it, through a plain
    // SQLite connection to look at the schema, and through the class again to show that an
    // existing file is accepted.
    void newFileGetsSchemaAndVersionOne()
    {
        const QString path = newFile();
        {
            // The scope closes this database before the second connection opens the file.
            ClipboardDatabase db(path, m_clock);
            QVERIFY(!QFile::exists(path)); // lazy: nothing before the first statement
            QVERIFY(CHECKED(db.queryPage(0, {})).isEmpty());
        }
        // A connection name of its own keeps this apart from the default connection and lets it be
        // removed by name below.
        QSqlDatabase side = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        side.setDatabaseName(path);
        QVERIFY(side.open());
        {
            // The query lives in an inner scope because it holds on to its connection. Were it
            // still alive at removeDatabase, Qt would warn that the connection is in use.
            QSqlQuery query(side);
            QVERIFY(query.exec(u"PRAGMA user_version"_s) && query.next());
            QCOMPARE(query.value(0).toInt(), 3); // 1, and the search index
            // Sorting by cid gives the order of declaration, so the comparison fixes the order of
            // the columns and not just their names.
            QVERIFY(query.exec(
                    u"SELECT name FROM pragma_table_info('clipboard_items') ORDER BY cid"_s));
            QStringList columns;
            while (query.next())
                columns << query.value(0).toString();
            QCOMPARE(columns,
                     QStringList({u"id"_s, u"group_id"_s, u"text_content"_s, u"file_path"_s,
                                  u"content_type"_s, u"is_favorite"_s, u"is_pinned"_s,
                                  u"created_at"_s, u"updated_at"_s}));
            // The prefix leaves out the indexes SQLite makes itself for keys, whose names start
            // with sqlite_autoindex. Sorting by name makes the list independent of the order of
            // creation.
            QVERIFY(query.exec(u"SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                               "LIKE 'idx_%' ORDER BY name"_s));
            QStringList indexes;
            while (query.next())
                indexes << query.value(0).toString();
            QCOMPARE(indexes,
                     QStringList({u"idx_content_type"_s, u"idx_file_path"_s, u"idx_is_favorite"_s,
                                  u"idx_is_pinned"_s, u"idx_pinned_updated"_s,
                                  u"idx_text_content"_s, u"idx_updated_at"_s}));
            // The marks accept only 0 and 1.
            QVERIFY(!query.exec(u"INSERT INTO clipboard_items (id, content_type, is_favorite, "
                                "created_at, updated_at) VALUES ('x', 'text', 2, 0, 0)"_s));
        }
        side.close();
        // The handle must let go of the connection too before it is removed by name.
        side = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"inspect"_s);

        ClipboardDatabase reopened(path, m_clock);
        QVERIFY(reopened.queryPage(0, {}));
    }

    // Nothing found is a success with an empty value: an empty list, even for page 3 of an empty
    // table, an empty optional or a count of 0.
    void emptyTableAnswersNothing()
    {
        ClipboardDatabase db(newFile(), m_clock);
        QVERIFY(CHECKED(db.queryPage(0, {})).isEmpty());
        QVERIFY(CHECKED(db.queryPage(3, {})).isEmpty());
        QVERIFY(CHECKED(db.getFavorites()).isEmpty());
        QVERIFY(!CHECKED(db.findItemByContent(u"a"_s, u"/b"_s)));
        QVERIFY(!CHECKED(db.findItemById(u"a"_s)));
        QCOMPARE(CHECKED(db.cleanupOldItems()), 0);
    }

    void pagesArePinnedFirstThenNewest()
    {
        ClipboardDatabase db(newFile(), m_clock);
        // Ages grow by ten seconds, so e00 is the newest and e24, at 240 seconds, the oldest. The
        // number is padded to two digits, and the last entry alone is pinned.
        for (int i = 0; i < 25; ++i)
            insert(db,
                   {u"e%1"_s.arg(i, 2, 10, QChar(u'0')),
                    u"entry %1"_s.arg(i),
                    {},
                    ContentType::text,
                    i * 10,
                    false,
                    i == 24});
        const QList<ClipboardItem> first = CHECKED(db.queryPage(0, {}));
        QCOMPARE(first.size(), 20);
        QCOMPARE(first.at(0).id, u"e24"_s); // pinned, though the oldest
        QCOMPARE(first.at(1).id, u"e00"_s);
        // A page holds 20 entries and the pinned one takes the first place, so e00 to e18 fill the
        // other 19. The next page starts at e19 and ends at e23, with e24 not repeated.
        QCOMPARE(first.at(19).id, u"e18"_s);
        QCOMPARE(idsOf(CHECKED(db.queryPage(1, {}))),
                 QStringList({u"e19"_s, u"e20"_s, u"e21"_s, u"e22"_s, u"e23"_s}));
        // The page after a short last one is empty, not an error.
        QVERIFY(CHECKED(db.queryPage(2, {})).isEmpty());
    }

    // Entries of one second: the one inserted or updated last comes first, on every page, and
    // the search still finds an entry that moved.
    void oneSecondListsTheLastWrittenFirst()
    {
        ClipboardDatabase db(newFile(), m_clock);
        for (int i = 0; i < 25; ++i)
            insert(db, {u"e%1"_s.arg(i), u"entry number %1"_s.arg(i), {}, ContentType::text, 0});
        // With equal times, the order of writing is all that is left to sort by: e24, written
        // last, comes first.
        QStringList expected;
        for (int i = 24; i >= 0; --i)
            expected << u"e%1"_s.arg(i);
        // Joining the pages checks the seam. The first ends at e5 and the second starts at e4, so
        // an unstable order for equal times would show as an entry repeated or lost.
        QCOMPARE(idsOf(CHECKED(db.queryPage(0, {}))) + idsOf(CHECKED(db.queryPage(1, {}))),
                 expected);

        // Only the time is set, and to the value the row already has. The update must still move
        // e3 to the front, as the latest write within that second.
        ClipboardItemsCompanion used;
        used.updatedAt = noon();
        QCOMPARE(CHECKED(db.updateItem(u"e3"_s, used)), 1);
        QCOMPARE(idsOf(CHECKED(db.queryPage(0, {}))).first(2), (QStringList{u"e3"_s, u"e24"_s}));
        ClipboardFilters search;
        // Matches e3 alone: entry number 13 and entry number 23 have another digit between the
        // space and the 3.
        search.searchQuery = u"number 3"_s;
        QCOMPARE(idsOf(CHECKED(db.queryPage(0, search))), QStringList{u"e3"_s});
        // An older time does not move it ahead of the newer second.
        insert(db, {u"later"_s, u"later"_s, {}, ContentType::text, -1});
        // e5 passes e3, the previous latest write of noon, but stays behind the entry of 12:00:01:
        // the time decides first, the order of writing after it.
        used.updatedAt = noon();
        QCOMPARE(CHECKED(db.updateItem(u"e5"_s, used)), 1);
        QCOMPARE(idsOf(CHECKED(db.queryPage(0, {}))).first(3),
                 (QStringList{u"later"_s, u"e5"_s, u"e3"_s}));
        // Asked last, so that the search index is shown to be still there after the updates that
        // moved rows.
        QVERIFY(db.hasSearchIndex());
    }

    // The expected ids are in page order over the five entries of fillMixed, so a pinned entry
    // that passes the filter comes first.
    void filtersNarrowThePage_data()
    {
        QTest::addColumn<ClipboardFilters>("filters");
        QTest::addColumn<QStringList>("ids");
        const QDateTime now = noon();
        // Starts from empty filters and lets the lambda set a few fields, so a row shows just the
        // conditions it adds. The lambda runs before this returns, which makes the captures by
        // reference valid.
        const auto with = [](auto set) {
            ClipboardFilters filters;
            set(filters);
            return filters;
        };
        QTest::newRow("none") << ClipboardFilters{}
                              << QStringList{u"i"_s, u"t"_s, u"c"_s, u"l"_s, u"f"_s};
        QTest::newRow("percent is a wildcard")
                << with([&](ClipboardFilters &f) { f.searchQuery = u"50%"_s; })
                << QStringList{u"t"_s};
        // The stored text has abc in small letters, so the search has to fold case to find it.
        QTest::newRow("case of ASCII ignored")
                << with([&](ClipboardFilters &f) { f.searchQuery = u"ABC"_s; })
                << QStringList{u"c"_s};
        // Only l has an a, one character and then a b. In c the two letters stand side by side.
        QTest::newRow("underscore is any one character")
                << with([&](ClipboardFilters &f) { f.searchQuery = u"a_b"_s; })
                << QStringList{u"l"_s};
        // The path is stored with a capital R, so this covers the second column and the folding of
        // case together.
        QTest::newRow("file path searched")
                << with([&](ClipboardFilters &f) { f.searchQuery = u"report"_s; })
                << QStringList{u"f"_s};
        // No entry holds three spaces in a row, so taking the blank text literally would give an
        // empty page.
        QTest::newRow("blank search adds nothing")
                << with([&](ClipboardFilters &f) { f.searchQuery = u"   "_s; })
                << QStringList{u"i"_s, u"t"_s, u"c"_s, u"l"_s, u"f"_s};
        // The text is searched for as it stands. No entry contains it, so the answer is a
        // successful empty list.
        QTest::newRow("quotes stay text") << with([&](ClipboardFilters &f) {
            f.searchQuery = u"'; DROP TABLE clipboard_items; --"_s;
        }) << QStringList{};
        QTest::newRow("kind") << with([&](ClipboardFilters &f) {
            f.contentType = ContentType::link;
        }) << QStringList{u"l"_s};
        QTest::newRow("favorite") << with([&](ClipboardFilters &f) { f.isFavorite = true; })
                                  << QStringList{u"c"_s, u"f"_s};
        // False is a condition of its own, different from an unset field: it drops the pinned i,
        // which the unfiltered page shows.
        QTest::newRow("not pinned") << with([&](ClipboardFilters &f) { f.isPinned = false; })
                                    << QStringList{u"t"_s, u"c"_s, u"l"_s, u"f"_s};
        // c and f lie exactly on the two bounds, at 60 and 180 seconds, so leaving out either end
        // would lose one of them.
        QTest::newRow("bounds included") << with([&](ClipboardFilters &f) {
            f.endDate = now.addSecs(-60);
            f.startDate = now.addSecs(-180);
        }) << QStringList{u"c"_s, u"l"_s, u"f"_s};
        // f meets all four conditions. Its age of 180 seconds is inside the 200 allowed, and its
        // path holds the searched %20.
        QTest::newRow("combined") << with([&](ClipboardFilters &f) {
            f.contentType = ContentType::file;
            f.isFavorite = true;
            f.searchQuery = u"%20"_s;
            f.startDate = now.addSecs(-200);
        }) << QStringList{u"f"_s};
        // The start is now one second later than f, which passes the other two conditions. The
        // empty result shows that they are joined by "and".
        QTest::newRow("combined, one condition fails") << with([&](ClipboardFilters &f) {
            f.contentType = ContentType::file;
            f.isFavorite = true;
            f.startDate = now.addSecs(-179);
        }) << QStringList{};
    }
    void filtersNarrowThePage()
    {
        QFETCH(ClipboardFilters, filters);
        QFETCH(QStringList, ids);
        ClipboardDatabase db(newFile(), m_clock);
        fillMixed(db);
        QCOMPARE(idsOf(CHECKED(db.queryPage(0, filters))), ids);
    }

    // The favorites come newest first, c at 60 seconds before f at 180, whatever their kind. The
    // pinned i is no favorite and stays out.
    void favoritesIgnoreEveryOtherCondition()
    {
        ClipboardDatabase db(newFile(), m_clock);
        fillMixed(db);
        QCOMPARE(idsOf(CHECKED(db.getFavorites())), QStringList({u"c"_s, u"f"_s}));
    }

    // This look-up compares the whole content, unlike the search: a change of case or one leading
    // space is enough to miss.
    void contentLookUpIsExactAndPrefersText()
    {
        ClipboardDatabase db(newFile(), m_clock);
        fillMixed(db);
        QCOMPARE(idOf(CHECKED(db.findItemByContent(u"int abc = 1;"_s, std::nullopt))), u"c"_s);
        QVERIFY(!CHECKED(db.findItemByContent(u"INT ABC = 1;"_s, std::nullopt)));
        QVERIFY(!CHECKED(db.findItemByContent(u" int abc = 1;"_s, std::nullopt)));
        QCOMPARE(idOf(CHECKED(db.findItemByContent(std::nullopt, u"/home/u/my%20Report.pdf"_s))),
                 u"f"_s);
        // A text given: the path is not tried.
        QVERIFY(!CHECKED(db.findItemByContent(u"nothing"_s, u"/home/u/my%20Report.pdf"_s)));
        // An empty text counts as no text, so here the path is tried and finds the image.
        QCOMPARE(idOf(CHECKED(db.findItemByContent(u""_s, u"/home/u/shot.png"_s))), u"i"_s);
    }

    void expiryBoundary_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("kept");
        // The rows at the limit are derived from the constant and move with it. The 29-day row is
        // a fixed 2,505,600 seconds. The values must be 64-bit, since QTest expects the exact type
        // of the column.
        const qint64 month = ClipboardDatabase::kRetentionSeconds;
        QTest::newRow("29 days") << 29 * 86'400LL << false << false << true;
        QTest::newRow("exactly 30 days") << month << false << false << true;
        // Together with the row above this fixes the comparison: an entry goes when it is older
        // than the limit, not when it reaches it.
        QTest::newRow("30 days and a second") << month + 1 << false << false << false;
        // A mark keeps an entry at any age, and either of the two is enough.
        QTest::newRow("old favorite") << 10 * month << true << false << true;
        QTest::newRow("old pinned") << 10 * month << false << true << true;
    }
    void expiryBoundary()
    {
        QFETCH(qint64, age);
        QFETCH(bool, favorite);
        QFETCH(bool, pinned);
        QFETCH(bool, kept);
        ClipboardDatabase db(newFile(), m_clock);
        insert(db, {u"x"_s, u"x"_s, {}, ContentType::text, age, favorite, pinned});
        // A second entry that must survive, so that a count of 1 means x went and not that the
        // table was emptied.
        insert(db, {u"fresh"_s, u"fresh"_s, {}, ContentType::text, 0});
        QCOMPARE(CHECKED(db.cleanupOldItems()), kept ? 0 : 1);
        QCOMPARE(CHECKED(db.findItemById(u"x"_s)).has_value(), kept);
        QVERIFY(CHECKED(db.findItemById(u"fresh"_s)));
    }

    void writesChangeOnlyWhatTheyName()
    {
        ClipboardDatabase db(newFile(), m_clock);
        fillMixed(db);
        ClipboardItemsCompanion change;
        // Two fields are set. The checks below show that those left unset keep their stored values
        // and are not written as empty.
        change.isPinned = true;
        // Differs from the creation time, so the two columns can be told apart afterwards.
        change.updatedAt = noon().addSecs(5);
        QCOMPARE(CHECKED(db.updateItem(u"t"_s, change)), 1);
        const std::optional<ClipboardItem> found = CHECKED(db.findItemById(u"t"_s));
        QVERIFY(found);
        const ClipboardItem &row = *found;
        QVERIFY(row.isPinned);
        QVERIFY(!row.isFavorite);
        QCOMPARE(row.textContent, u"plain 50% off"_s);
        QCOMPARE(row.groupId, u"g"_s);
        QCOMPARE(row.updatedAt, noon().addSecs(5));
        QCOMPARE(row.createdAt, noon());
        // Updating an unknown id is a success that changed 0 rows, as is the second delete at the
        // end.
        QCOMPARE(CHECKED(db.updateItem(u"missing"_s, change)), 0);

        // The same id again, or a row without its required columns, is refused.
        QVERIFY(!db.insertItem(ClipboardItemsCompanion::insert(u"t"_s, u"text"_s, noon(), noon())));
        // Built without the factory, so the kind and both times stay unset and the insert has to
        // fail.
        ClipboardItemsCompanion partial;
        partial.id = u"y"_s;
        QVERIFY(!db.insertItem(partial));
        QCOMPARE(CHECKED(db.deleteItem(u"t"_s)), 1);
        QCOMPARE(CHECKED(db.deleteItem(u"t"_s)), 0);
    }

    // A word is matched in its exact case, and one that is not known reads as text, so an entry
    // with an odd kind still loads.
    void storedWordsReadBack_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<ContentType>("type");
        QTest::newRow("text") << u"text"_s << ContentType::text;
        QTest::newRow("code") << u"code"_s << ContentType::code;
        QTest::newRow("link") << u"link"_s << ContentType::link;
        QTest::newRow("image") << u"image"_s << ContentType::image;
        QTest::newRow("file") << u"file"_s << ContentType::file;
        QTest::newRow("unknown") << u"video"_s << ContentType::text;
        QTest::newRow("case differs") << u"Code"_s << ContentType::text;
    }
    void storedWordsReadBack()
    {
        QFETCH(QString, word);
        QFETCH(ContentType, type);
        ClipboardDatabase db(newFile(), m_clock);
        // Passes the word straight to the factory, not through contentTypeWord, because an unknown
        // word could not be produced from a ContentType.
        QVERIFY(db.insertItem(ClipboardItemsCompanion::insert(u"w"_s, word, noon(), noon())));
        const std::optional<ClipboardItem> found = CHECKED(db.findItemById(u"w"_s));
        QVERIFY(found);
        const ClipboardHistoryItem item = ClipboardDatabase::toHistoryItem(*found);
        QCOMPARE(item.contentType, type);
        // Columns never written read back as empty optionals, not as empty strings.
        QVERIFY(!item.textContent);
        QVERIFY(!item.filePath);
    }

    void previews_data()
    {
        QTest::addColumn<ContentType>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        // The limit is 5 characters: six are cut to five plus three dots, and exactly five stay as
        // they are.
        QTest::newRow("cut") << ContentType::text << u"abcdef"_s << u"abcde..."_s;
        QTest::newRow("fits") << ContentType::code << u"abcde"_s << u"abcde"_s;
        QTest::newRow("empty text") << ContentType::link << u""_s << u""_s;
        // A file shows the part after the last slash behind a prefix. The name is neither decoded
        // nor cut, though it is longer than 5. An image shows one fixed word whatever its path.
        QTest::newRow("file") << ContentType::file << u"/Users/a/b%20c.txt"_s
                              << u"文件: b%20c.txt"_s;
        QTest::newRow("file without folder") << ContentType::file << u"b.txt"_s << u"文件: b.txt"_s;
        QTest::newRow("image") << ContentType::image << u"/a/b.png"_s << u"图片"_s;
    }
    void previews()
    {
        QFETCH(ContentType, type);
        QFETCH(QString, content);
        QFETCH(QString, preview);
        ClipboardHistoryItem item;
        item.contentType = type;
        // The content goes into the field its kind uses, path or text, and the other stays empty.
        if (type == ContentType::file || type == ContentType::image)
            item.filePath = content;
        else
            item.textContent = content;
        QCOMPARE(item.getPreview(5), preview);
    }

    void fileCheck_data()
    {
        QTest::addColumn<ContentType>("type");
        QTest::addColumn<QString>("name"); // under the test folder; "@" files exist
        QTest::addColumn<bool>("present");
        // A document extension, in any case, counts as present although no such file is made. The
        // next row, with an ordinary extension, depends on the disk.
        QTest::newRow("missing document") << ContentType::file << u"Report.PDF"_s << true;
        QTest::newRow("missing other") << ContentType::file << u"notes.txt"_s << false;
        QTest::newRow("hidden name is no extension") << ContentType::file << u".pdf"_s << false;
        QTest::newRow("existing") << ContentType::file << u"@plain.txt"_s << true;
        // The file on disk has a plain space in its name, so the stored path must be decoded
        // before it is looked up.
        QTest::newRow("existing, stored encoded")
                << ContentType::file << u"@my%20file.txt"_s << true;
        QTest::newRow("existing folder") << ContentType::file << u"@folder"_s << true;
        // The file is there, but the check answers false for the image kind.
        QTest::newRow("image never") << ContentType::image << u"@plain.txt"_s << false;
    }
    void fileCheck()
    {
        QFETCH(ContentType, type);
        QFETCH(QString, name);
        QFETCH(bool, present);
        QDir dir(m_dir.path());
        // Runs again for each row in the same folder. mkpath also succeeds when the folders exist,
        // and opening for writing reuses the files.
        QVERIFY(dir.mkpath(u"files/folder"_s));
        for (const QString &file : {u"plain.txt"_s, u"my file.txt"_s}) {
            QFile f(dir.filePath(u"files/"_s + file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Builds the path the way it is stored: the folder is percent-encoded, and the name is
        // taken from the table as it is. The @ is a mark for the reader of the table and is cut
        // off, so @my%20file.txt ends as files/my%20file.txt.
        const QString stored =
                QUrl::fromLocalFile(dir.filePath(u"files"_s)).path(QUrl::FullyEncoded) + u'/'
                + (name.startsWith(u'@') ? name.mid(1) : name);
        ClipboardHistoryItem item;
        item.contentType = type;
        item.filePath = stored;
        QCOMPARE(item.fileExists(), present);
    }

    void historyItemJson()
    {
        ClipboardHistoryItem item;
        item.id = u"a"_s;
        item.createdAt = noon();
        item.updatedAt = noon().addSecs(1);
        item.contentType = ContentType::link;
        item.textContent = u"https://x"_s;
        const Json json = item.toJson();
        // Counts the keys so that an added or lost one is noticed. An unset group or path leaves
        // its key out and does not write null.
        QCOMPARE(json.size(), size_t(7));
        // The kind is a number in JSON, while the database stores a word.
        QCOMPARE(json.at("contentType").get<int>(), 2);
        QVERIFY(!json.contains("groupId"));
        QVERIFY(!json.contains("filePath"));
        QCOMPARE(QString::fromStdString(json.at("textContent").get<std::string>()), u"https://x"_s);
        // Parses the time back and compares the instant, so the test does not depend on the exact
        // spelling of the text.
        QCOMPARE(QDateTime::fromString(
                         QString::fromStdString(json.at("updatedAt").get<std::string>()),
                         Qt::ISODateWithMs),
                 noon().addSecs(1));
    }
};

// A class with Q_OBJECT in a source file needs the output of moc included after its definition,
// hence the .moc line.
TAVOLUNE_TEST(TestHistoryClipboardStore)
#include "tst_history_clipboard_store.moc"
