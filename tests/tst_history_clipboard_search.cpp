/*
 * Checks that a clipboard store's text search, answered through a trigram full-text index, gives
 * the same ids in the same order as a plain SQL LIKE over the table. Tests that search do so on a
 * fresh database file, filled through the store or by a second connection, and read the answer
 * page by page. Expected answers come from an SQL scan of the same file or from fixed lists, and
 * the index itself can be compared with one built from the table. Other tests rewrite the file's
 * index, triggers or schema version while no store object is alive, then open it again to see what
 * the store makes of it.
 */
#include "db/clipboard_database.h"
#include "support/checked_result.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A fixed local time that both the clock and the rows are dated from, so no result depends on when
// the tests run.
QDateTime noon()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0));
}

// One row of the sample table. An absent text or path is stored as NULL, which no LIKE pattern
// matches, while an empty text is a real value that only a pattern of bare % signs matches.
struct Entry
{
    QString id;
    std::optional<QString> text = std::nullopt;
    std::optional<QString> path = std::nullopt;
    ContentType type = ContentType::text;
    bool favorite = false;
    bool pinned = false;
};

// Every kind of text the search meets: case, CJK, wildcards, quotes, non-ASCII case, characters
// outside the BMP, paths with escapes.
const QList<Entry> kEntries{
        {u"ascii"_s, u"Hello World from the clipboard"_s},
        {u"upper"_s, u"HELLO THERE"_s, {}, ContentType::text, true},
        {u"cjk"_s, u"你好世界，今天天气很好"_s},
        {u"cjk2"_s, u"世界和平"_s, {}, ContentType::text, false, true},
        {u"percent"_s, u"50% off everything"_s},
        {u"fifty"_s, u"5000 items in stock"_s},
        {u"snake"_s, u"snake_case_name"_s, {}, ContentType::code},
        {u"snakex"_s, u"snakeXcaseYname"_s, {}, ContentType::code, true},
        {u"quote"_s, u"say \"hi\" now"_s},
        {u"umlaut"_s, u"Ärger im Büro"_s},
        {u"umlaut2"_s, u"ärger im büro"_s},
        {u"emoji"_s, u"😀😀😀 party 🎉"_s},
        {u"link"_s, u"https://example.org/a_b?q=%E4%BD%A0"_s, {}, ContentType::link},
        {u"file"_s, {}, u"/home/u/my%20Report.pdf"_s, ContentType::file, true},
        {u"image"_s, {}, u"/home/u/Hello%20shot.png"_s, ContentType::image},
        {u"empty"_s, u""_s},
        // LIKE reads a text up to its first NUL, and so must the index.
        {u"nul"_s, QString(u"xy\0wv"_s)},
};

} // namespace

// Qt Test calls a slot once for each row of its _data partner, on this same object. Members
// therefore carry over from row to row, and each test takes a new file so that no rows are left
// from the one before.
class TestHistoryClipboardSearch : public QObject
{
    Q_OBJECT

private:
    // Holds all the database files and removes them when the test object goes.
    QTemporaryDir m_dir;
    // Starts at the noon the rows are dated from, and no test moves it.
    ManualClock m_clock{noon()};
    int m_files = 0;

    // The counter goes up before it is used, so the names run s1.db, s2.db and so on, and no two
    // calls share a file.
    QString newFile() { return m_dir.filePath(u"s%1.db"_s.arg(++m_files)); }

    // Distinct times, newest first in list order.
    static void fill(ClipboardDatabase &db)
    {
        qint64 age = 0;
        for (const Entry &entry : kEntries) {
            // The age grows before it is taken off: the first entry is dated 11:59, the second
            // 11:58 and the seventeenth 11:43. With no two times equal, the order by time has no
            // ties and whole id lists can be compared.
            const QDateTime at = noon().addSecs(-(age += 60));
            ClipboardItemsCompanion item = ClipboardItemsCompanion::insert(
                    entry.id, ClipboardDatabase::contentTypeWord(entry.type), at, at, std::nullopt,
                    entry.text, entry.path);
            item.isFavorite = entry.favorite;
            item.isPinned = entry.pinned;
            // A failed check returns from this helper only. The caller goes on with a partly
            // filled table, though the test is already marked as failed.
            QVERIFY(db.insertItem(item));
        }
    }

    // Every page of the store's answer, in order.
    static QStringList searched(ClipboardDatabase &db, ClipboardFilters filters)
    {
        QStringList ids;
        for (int page = 0;; ++page) {
            // Pages count from zero, and the same filters must go with every call for the pages to
            // join into one list.
            const Result<QList<ClipboardItem>> rows = db.queryPage(page, filters);
            if (!rows) {
                qWarning() << rows.error().message;
                // No entry has this id, so a failed query can't pass for an empty answer in the
                // tests that expect no match.
                return {u"<failed>"_s};
            }
            for (const ClipboardItem &row : *rows)
                ids << row.id;
            // A page that isn't full is the last. When the matches are an exact multiple of the
            // page size, one more page is asked for, comes back empty and ends the loop.
            if (rows->size() < ClipboardDatabase::kPageSize)
                return ids;
        }
    }

    // A side connection to the file, closed with the guard.
    struct Side
    {
        // Qt finds connections by this name across the whole process, so two guards alive at once
        // need different names.
        QString name;
        explicit Side(const QString &path, const QString &connection)
            : name(connection)
        {
            // The handle is local on purpose. Qt warns when a connection is removed while handles
            // to it still exist, so none is kept as a member and the other methods look it up by
            // name.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(path);
            db.open();
        }
        ~Side()
        {
            // The temporary handle dies at the end of this statement, before the removal below.
            // Queries made on the connection must be gone by then too, which is why they are
            // declared after the guard.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        // Passing false stops Qt from opening a closed connection as a side effect of the lookup.
        QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
        // Gives the first column of the first row. Failures come back as a text starting with
        // "error: ", so a comparison with the expected value fails and shows the reason.
        QVariant one(const QString &statement, const QList<QVariant> &values = {}) const
        {
            QSqlQuery query(db());
            query.prepare(statement);
            for (const QVariant &value : values)
                query.addBindValue(value);
            // A statement that yields no row counts as an error too, so an INSERT passed here
            // needs a RETURNING clause.
            if (!query.exec() || !query.next())
                return QVariant(u"error: "_s + query.lastError().text());
            return query.value(0);
        }
    };

    // The plain LIKE over the whole table: what the search must answer.
    static QStringList reference(const QString &path, const ClipboardFilters &filters)
    {
        QStringList where{u"(text_content LIKE ? OR file_path LIKE ?)"_s};
        // The search goes in unescaped, so a % or _ typed by the user stays a wildcard: 50%items
        // becomes %50%items% and finds "5000 items in stock".
        const QString pattern = u'%' + filters.searchQuery.value_or(QString()) + u'%';
        // One pattern for each of the two placeholders above. Values are bound by position, so
        // every condition added below must append its value at the same time.
        QList<QVariant> values{pattern, pattern};
        if (filters.contentType) {
            where << u"content_type = ?"_s;
            values << ClipboardDatabase::contentTypeWord(*filters.contentType);
        }
        if (filters.isFavorite) {
            where << u"is_favorite = ?"_s;
            values << int(*filters.isFavorite);
        }
        const Side side(path, u"reference"_s);
        QSqlQuery query(side.db());
        // NOT INDEXED keeps the table's ordinary indexes out of the plan, so the reference doesn't
        // lean on them. The order, pinned rows first and then the newest, is the one the store's
        // pages must follow.
        query.prepare(u"SELECT id FROM clipboard_items NOT INDEXED WHERE "_s
                      + where.join(u" AND "_s) + u" ORDER BY is_pinned DESC, updated_at DESC"_s);
        for (const QVariant &value : values)
            query.addBindValue(value);
        QStringList ids;
        if (!query.exec())
            return {u"<reference failed>"_s};
        while (query.next())
            ids << query.value(0).toString();
        return ids;
    }

    // The index checked against the table: its terms and how many rows hold each are those of
    // an index made here of every row's values, each up to its first NUL and with two end marks.
    static QString indexIntegrity(const QString &path)
    {
        const Side side(path, u"integrity"_s);
        QSqlQuery query(side.db());
        // For a table with outside content, a rank of 1 makes FTS5 compare the index with that
        // content as well as check its own structure. A mismatch makes the statement fail, and its
        // error text becomes the result.
        if (!query.exec(u"INSERT INTO clipboard_search (clipboard_search, rank) "
                        "VALUES ('integrity-check', 1)"_s))
            return query.lastError().text();
        // Two characters U+0001. With them even the last character of a text begins a trigram:
        // "abc" gives abc, then bc and one mark, then c and two marks.
        const QString marks = QString(2, QChar(1));
        const auto cut = [&marks](const QVariant &value) {
            // NULL must stay NULL. Turned into a text, it would be indexed as the marks alone.
            if (value.isNull())
                return QVariant(QMetaType::fromType<QString>());
            const QString text = value.toString();
            // Without a NUL indexOf gives -1, and left(-1) returns the whole text. The sample
            // "xy", NUL, "wv" is cut to "xy" plus the marks, so nothing after the NUL makes a
            // term.
            return QVariant(text.left(text.indexOf(QChar(0))) + marks);
        };
        QStringList rows;
        // Made in the temp schema, so it goes with this connection and leaves the file's own
        // tables alone. It stores no content, as only its terms are read.
        if (!query.exec(u"CREATE VIRTUAL TABLE temp.expected USING fts5(text_content, file_path, "
                        "content='', tokenize='trigram', detail='none', columnsize=0)"_s)
            || !query.exec(u"SELECT rowid, text_content, file_path FROM clipboard_items"_s))
            return query.lastError().text();
        // A second query object, because preparing the insert on the first would end the SELECT
        // that is still being read.
        QSqlQuery insert(side.db());
        insert.prepare(u"INSERT INTO temp.expected (rowid, text_content, file_path) "
                       "VALUES (?, ?, ?)"_s);
        while (query.next()) {
            insert.addBindValue(query.value(0));
            insert.addBindValue(cut(query.value(1)));
            insert.addBindValue(cut(query.value(2)));
            if (!insert.exec())
                return insert.lastError().text();
        }
        // Lists each term with the number of rows that hold it, in term order, so two indexes can
        // be compared as plain lists. A failure gives its error text as the only line, which then
        // shows up as a difference.
        const auto terms = [&side](const QString &schema, const QString &table) {
            QSqlQuery vocab(side.db());
            QStringList lines;
            if (!vocab.exec(
                        u"CREATE VIRTUAL TABLE temp.%2_terms USING fts5vocab(%1, %2, row)"_s.arg(
                                schema, table))
                || !vocab.exec(u"SELECT term, doc FROM temp.%1_terms ORDER BY term"_s.arg(table)))
                return QStringList{vocab.lastError().text()};
            while (vocab.next())
                lines << vocab.value(0).toString() + u' ' + vocab.value(1).toString();
            return lines;
        };
        const QStringList actual = terms(u"main"_s, u"clipboard_search"_s);
        const QStringList expected = terms(u"temp"_s, u"expected"_s);
        // The lists also differ when the terms agree but their row counts don't, so the message
        // can name the same number twice.
        if (actual != expected)
            return u"index differs: %1 terms, expected %2"_s.arg(actual.size())
                    .arg(expected.size());
        return u"ok"_s;
    }

    // A file filled by the store, then without its search index and changed by `statements`
    // behind the store's back.
    void filledAndChanged(const QString &path, const QStringList &statements)
    {
        {
            // The store object ends with this block, before the side connection changes the
            // schema.
            ClipboardDatabase maker(path, m_clock);
            fill(maker);
        }
        const Side side(path, u"change"_s);
        // The triggers go along with the table they write to. Left behind, they would make later
        // writes to the items fail on a missing table.
        const QStringList dropIndex{u"DROP TRIGGER clipboard_search_insert"_s,
                                    u"DROP TRIGGER clipboard_search_delete"_s,
                                    u"DROP TRIGGER clipboard_search_update"_s,
                                    u"DROP TABLE clipboard_search"_s};
        // The caller's statements run after the drops, in list order and on the same connection,
        // so they may create the dropped names anew.
        for (const QString &statement : dropIndex + statements) {
            QSqlQuery query(side.db());
            // Returns from this helper only, so callers must check currentTestFailed before they
            // go on.
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
    }

    // Takes a row out of the index behind the store's back, as its triggers would.
    static void unindex(const Side &side, const QString &id)
    {
        QSqlQuery query(side.db());
        // The FTS5 delete command must be given the very values that were indexed, hence the two
        // end marks on both columns. A NULL stays NULL under ||. The row itself remains in
        // clipboard_items, so a plain scan still finds it while the index doesn't.
        QVERIFY2(query.exec(u"INSERT INTO clipboard_search (clipboard_search, rowid, "
                            "text_content, file_path) SELECT 'delete', rowid, "
                            "text_content || char(1, 1), file_path || char(1, 1) "
                            "FROM clipboard_items WHERE id = '%1'"_s.arg(id)),
                 qPrintable(query.lastError().text()));
    }

private Q_SLOTS:
    // Each row pairs a search with the FTS5 query expected for it. An empty query means that no
    // run between wildcards has the three characters a trigram needs.
    void indexQueryIsTheTrigramsBetweenWildcards_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("match");
        QTest::newRow("three") << u"abc"_s << uR"("abc")"_s;
        QTest::newRow("two: none") << u"ab"_s << QString();
        QTest::newRow("overlapping") << u"abcd"_s << uR"("abc" AND "bcd")"_s;
        QTest::newRow("repeats once") << u"aaaa"_s << uR"("aaa")"_s;
        // The wildcards leave the runs a, bcd and ef, and only bcd is long enough to give a term.
        QTest::newRow("wildcards split") << u"a%bcd_ef"_s << uR"("bcd")"_s;
        QTest::newRow("only short runs") << u"ab%cd_ef"_s << QString();
        // Each term is an FTS5 string in double quotes, where a quote inside is written twice.
        QTest::newRow("quotes doubled") << u"a\"b"_s << uR"("a""b")"_s;
        QTest::newRow("blanks count") << u" ab"_s << uR"(" ab")"_s;
        QTest::newRow("CJK") << u"你好世界"_s << uR"("你好世" AND "好世界")"_s;
        // Characters are counted as code points: these three take six UTF-16 units but make a
        // single trigram.
        QTest::newRow("outside the BMP") << u"😀😀😀"_s << uR"("😀😀😀")"_s;
    }
    void indexQueryIsTheTrigramsBetweenWildcards()
    {
        QFETCH(QString, search);
        QFETCH(QString, match);
        QCOMPARE(ClipboardDatabase::searchIndexQuery(search), match);
    }

    // The count is worked out from the sample entries by hand. It guards against a reference that
    // is wrong in the same way as the search.
    void searchAnswersAsThePlainLike_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::optional<ContentType>>("type");
        QTest::addColumn<std::optional<bool>>("favorite");
        QTest::addColumn<int>("count"); // pins the reference itself
        const std::optional<ContentType> anyType;
        const std::optional<bool> anyMark;
        QTest::newRow("ASCII case") << u"hello"_s << anyType << anyMark << 3;
        QTest::newRow("upper-case search") << u"WORLD"_s << anyType << anyMark << 1;
        QTest::newRow("CJK") << u"世界"_s << anyType << anyMark << 2;
        QTest::newRow("CJK three") << u"今天天气"_s << anyType << anyMark << 1;
        QTest::newRow("percent") << u"50% off"_s << anyType << anyMark << 1;
        QTest::newRow("percent spans") << u"50%items"_s << anyType << anyMark << 1;
        // The underscore stands for any one character, so snake_case_name and snakeXcaseYname both
        // match.
        QTest::newRow("underscore any one") << u"snake_case_"_s << anyType << anyMark << 2;
        QTest::newRow("underscore at start") << u"_ase"_s << anyType << anyMark << 2;
        // LIKE folds case for ASCII letters only, so the entry starting with a small ä isn't
        // found.
        QTest::newRow("non-ASCII case kept") << u"Ärger"_s << anyType << anyMark << 1;
        QTest::newRow("non-ASCII lower") << u"ärger im"_s << anyType << anyMark << 1;
        QTest::newRow("outside the BMP") << u"😀😀 party"_s << anyType << anyMark << 1;
        QTest::newRow("quotes") << u"\"hi\" now"_s << anyType << anyMark << 1;
        QTest::newRow("path escape") << u"my%20report"_s << anyType << anyMark << 1;
        QTest::newRow("one character") << u"o"_s << anyType << anyMark << 10;
        QTest::newRow("two characters") << u"he"_s << anyType << anyMark << 3;
        QTest::newRow("untrimmed blanks") << u" im "_s << anyType << anyMark << 2;
        QTest::newRow("no match") << u"zqxjv"_s << anyType << anyMark << 0;
        QTest::newRow("trigrams apart") << u"ello Wxrld"_s << anyType << anyMark << 0;
        QTest::newRow("with kind")
                << u"hello"_s << std::optional(ContentType::image) << anyMark << 1;
        QTest::newRow("with favorite") << u"case"_s << anyType << std::optional(true) << 1;
        QTest::newRow("kind and favorite")
                << u"report"_s << std::optional(ContentType::file) << std::optional(true) << 1;
        // One or two characters are looked up by the terms they begin, wherever they stand.
        QTest::newRow("short, last character") << u"🎉"_s << anyType << anyMark << 1;
        QTest::newRow("short, last two") << u"很好"_s << anyType << anyMark << 1;
        // Found in "World" and "now". The w in "xy", NUL, "wv" doesn't count, or there would be
        // three.
        QTest::newRow("short, upper case") << u"W"_s << anyType << anyMark << 2;
        QTest::newRow("short, a path's end") << u"df"_s << anyType << anyMark << 1;
        QTest::newRow("short, in none") << u"ж"_s << anyType << anyMark << 0;
        QTest::newRow("short, before a NUL") << u"y"_s << anyType << anyMark << 6;
        QTest::newRow("short, after a NUL") << u"wv"_s << anyType << anyMark << 0;
        QTest::newRow("short, non-ASCII case") << u"ä"_s << anyType << anyMark << 1;
        // Matches every entry that holds at least one character: all seventeen but the one with
        // the empty text.
        QTest::newRow("short, wildcard") << u"_"_s << anyType << anyMark << 16;
        QTest::newRow("short, with a blank") << u" I"_s << anyType << anyMark << 3;
        QTest::newRow("short, with kind")
                << u"png"_s.left(2) << std::optional(ContentType::image) << anyMark << 1;
        QTest::newRow("kind excludes")
                << u"hello"_s << std::optional(ContentType::code) << anyMark << 0;
    }
    void searchAnswersAsThePlainLike()
    {
        QFETCH(QString, search);
        QFETCH(std::optional<ContentType>, type);
        QFETCH(std::optional<bool>, favorite);
        QFETCH(int, count);
        const QString path = newFile();
        ClipboardDatabase db(path, m_clock);
        fill(db);
        // Without this check a store that fell back to the plain scan would pass every row and
        // prove nothing about the index.
        QVERIFY(db.hasSearchIndex());
        ClipboardFilters filters;
        filters.searchQuery = search;
        filters.contentType = type;
        filters.isFavorite = favorite;
        const QStringList expected = reference(path, filters);
        // Checked before the search itself, so a wrong reference shows up as such.
        QCOMPARE(expected.size(), count);
        QCOMPARE(searched(db, filters), expected);
    }

    // Beyond the few rows read from the index alone, a common text walks the rows; both ways
    // page alike.
    void commonAndRareTextsPageAlike_data()
    {
        QTest::addColumn<QString>("search");
        QTest::newRow("in every row") << u"filler"_s;
        // The comma ends the number, so rows such as 770 don't match.
        QTest::newRow("in one row") << u"filler row 77,"_s;
        QTest::newRow("in a tenth") << u"row 1"_s;
        QTest::newRow("in none") << u"filler row x"_s;
        // Too short for the index: one pass tells a rare text from a common one.
        QTest::newRow("short, in every row") << u"r"_s;
        QTest::newRow("short, in hundreds") << u"1"_s;
        QTest::newRow("short, in a few") << u"77"_s;
        QTest::newRow("short, in none") << u"qz"_s;
    }
    void commonAndRareTextsPageAlike()
    {
        QFETCH(QString, search);
        const QString path = newFile();
        ClipboardDatabase db(path, m_clock);
        QVERIFY(db.hasSearchIndex());
        {
            // Written by another connection: the triggers in the file keep the index in step.
            const Side side(path, u"fill"_s);
            QVERIFY(side.db().transaction());
            QSqlQuery insert(side.db());
            insert.prepare(u"INSERT INTO clipboard_items (id, text_content, content_type, "
                           "is_pinned, created_at, updated_at) VALUES (?, ?, 'text', ?, ?, ?)"_s);
            // 150 rows above the limit, so that a text in every row is sure to go beyond it.
            for (int i = 0; i < ClipboardDatabase::kFewSearchHits + 150; ++i) {
                // Each row is one second older than the one before, so the order has no ties.
                const qint64 at = noon().toSecsSinceEpoch() - i;
                insert.addBindValue(u"r%1"_s.arg(i));
                insert.addBindValue(u"filler row %1, some text"_s.arg(i));
                // Rows 0, 97, 194 and so on are pinned. They come ahead of newer rows, so paging
                // by time alone would give a different order.
                insert.addBindValue(i % 97 == 0 ? 1 : 0);
                insert.addBindValue(at);
                insert.addBindValue(at);
                QVERIFY(insert.exec());
            }
            QVERIFY(side.db().commit());
        }
        ClipboardFilters filters;
        filters.searchQuery = search;
        const QStringList expected = reference(path, filters);
        QCOMPARE(searched(db, filters), expected);
        // These rows never went through the store's own insert, so this also checks what the
        // triggers wrote.
        QCOMPARE(indexIntegrity(path), u"ok"_s);
    }

    void writesKeepTheIndexInStep()
    {
        const QString path = newFile();
        ClipboardDatabase db(path, m_clock);
        fill(db);
        ClipboardItemsCompanion text;
        text.textContent = u"Goodbye Moon"_s;
        QCOMPARE(CHECKED(db.updateItem(u"ascii"_s, text)), 1);
        ClipboardItemsCompanion moved;
        moved.filePath = u"/tmp/other%20place.pdf"_s;
        QCOMPARE(CHECKED(db.updateItem(u"file"_s, moved)), 1);
        ClipboardItemsCompanion cleared;
        // Assigning an empty optional sets the column to NULL, while a field left unassigned isn't
        // changed. The entry has no path either, so no search can find it afterwards.
        cleared.textContent = std::optional<QString>();
        QCOMPARE(CHECKED(db.updateItem(u"cjk"_s, cleared)), 1);
        ClipboardItemsCompanion marks; // no text changes: the index is not touched
        marks.isPinned = true;
        marks.updatedAt = noon().addSecs(30);
        QCOMPARE(CHECKED(db.updateItem(u"upper"_s, marks)), 1);
        QCOMPARE(CHECKED(db.deleteItem(u"snake"_s)), 1);
        ClipboardItemsCompanion old;
        // One second past the retention time. The sample rows are at most seventeen minutes old,
        // so the cleanup below must remove this row alone.
        old.updatedAt = noon().addSecs(-ClipboardDatabase::kRetentionSeconds - 1);
        QCOMPARE(CHECKED(db.updateItem(u"umlaut"_s, old)), 1);
        QCOMPARE(CHECKED(db.cleanupOldItems()), 1);

        // The searches cover new values as well as replaced ones: "hello" must no longer find the
        // entry that now says "Goodbye Moon". "rger im" leaves out the first letter, so it would
        // find both umlaut entries if the old one were still there.
        for (const QString &search : {u"goodbye moon"_s, u"hello"_s, u"other%20"_s, u"report"_s,
                                      u"今天天气"_s, u"snake"_s, u"rger im"_s}) {
            ClipboardFilters filters;
            filters.searchQuery = search;
            QCOMPARE(searched(db, filters), reference(path, filters));
        }
        ClipboardFilters gone;
        gone.searchQuery = u"snake_case"_s;
        // The underscore also matches the X of snakeXcaseYname, so that entry remains once
        // snake_case_name is deleted.
        QCOMPARE(searched(db, gone), QStringList{u"snakex"_s});
        QCOMPARE(indexIntegrity(path), u"ok"_s);
    }

    // After a search that matched nothing, typing on answers without a scan; every write, by this
    // connection or another, and every other filter ends that shortcut.
    void typingOnAfterAMissStaysExact()
    {
        const QString path = newFile();
        ClipboardDatabase db(path, m_clock);
        fill(db);
        const auto ids = [&db](const QString &search, std::optional<ContentType> type = {}) {
            ClipboardFilters filters;
            filters.searchQuery = search;
            filters.contentType = type;
            return searched(db, filters);
        };
        QCOMPARE(ids(u"zq"_s), QStringList());
        // Whatever holds zqx also holds zq, so the miss just before already settles this one.
        QCOMPARE(ids(u"zqx"_s), QStringList());

        const QDateTime at = noon().addSecs(10);
        QVERIFY(db.insertItem(ClipboardItemsCompanion::insert(
                u"mine"_s, u"text"_s, at, at, std::nullopt, u"zqx from here"_s, std::nullopt)));
        // The same search missed a moment ago. An answer still resting on that miss would leave
        // out the new row.
        QCOMPARE(ids(u"zqx"_s), QStringList{u"mine"_s});

        QCOMPARE(ids(u"zqy"_s), QStringList());
        {
            const Side side(path, u"writer"_s);
            // RETURNING gives the helper a row to read, so the id proves that the insert went
            // through.
            QCOMPARE(side.one(u"INSERT INTO clipboard_items (id, text_content, content_type, "
                              "created_at, updated_at) VALUES ('theirs', 'zqyz', 'text', ?, ?) "
                              "RETURNING id"_s,
                              {at.toSecsSinceEpoch() + 1, at.toSecsSinceEpoch() + 1}),
                     QVariant(u"theirs"_s));
        }
        // Extends zqy, which had just missed, but the row was written by another connection, so
        // the store has to notice a change it didn't make itself.
        QCOMPARE(ids(u"zqyz"_s), QStringList{u"theirs"_s});

        // A miss under one kind says nothing of the others, nor of a text it does not hold.
        QCOMPARE(ids(u"hello"_s, ContentType::code), QStringList());
        QCOMPARE(ids(u"hello"_s), (QStringList{u"ascii"_s, u"upper"_s, u"image"_s}));
        QCOMPARE(ids(u"zq"_s, ContentType::code), QStringList());
        // The kind is the same as in the miss before, but "e" doesn't contain "zq", so that miss
        // says nothing about it.
        QCOMPARE(ids(u"e"_s, ContentType::code), (QStringList{u"snake"_s, u"snakex"_s}));
    }

    // A file of the first schema gets the index, filled from its rows, once.
    void firstSchemaFileIsIndexedOnce()
    {
        const QString path = newFile();
        filledAndChanged(path, {u"PRAGMA user_version = 1"_s});
        // The helper's checks can't stop this test by themselves, and a half-changed file would
        // make the rest misleading.
        QVERIFY(!QTest::currentTestFailed());
        {
            const Side side(path, u"downgrade"_s);
            // Confirms the starting point: neither the search table, nor the tables FTS5 keeps
            // beside it, nor the triggers are left.
            QCOMPARE(side.one(u"SELECT count(*) FROM sqlite_master WHERE name LIKE "
                              "'clipboard_search%'"_s),
                     QVariant(0));
        }
        ClipboardDatabase db(path, m_clock);
        QVERIFY(db.hasSearchIndex());
        ClipboardFilters filters;
        filters.searchQuery = u"hello"_s;
        QCOMPARE(searched(db, filters), reference(path, filters));
        QCOMPARE(searched(db, filters).size(), 3);
        db.close();
        {
            const Side side(path, u"inspect"_s);
            QCOMPARE(side.one(u"PRAGMA user_version"_s), QVariant(3));
            // Filled once: a second open does not rebuild it, so a row taken out of the index
            // behind its back stays out.
            unindex(side, u"ascii"_s);
        }
        ClipboardDatabase reopened(path, m_clock);
        // The row is still in the table, so a rebuilt index or a plain scan would have listed
        // "ascii" first.
        QCOMPARE(searched(reopened, filters), QStringList({u"upper"_s, u"image"_s}));
    }

    // A file whose index has no end marks has it made again, and its short searches are then
    // answered from the index.
    void indexWithoutEndMarksIsMadeAgain()
    {
        const QString path = newFile();
        // Builds an index under the names the store uses, but over the bare columns, with no marks
        // added. The delete and update triggers do nothing and only need to exist. The rebuild
        // command then fills the index from the rows already there.
        filledAndChanged(
                path,
                {u"CREATE VIRTUAL TABLE clipboard_search USING fts5(text_content, file_path, "
                 "content='clipboard_items', content_rowid='rowid', tokenize='trigram', "
                 "detail='none', columnsize=0)"_s,
                 u"CREATE TRIGGER clipboard_search_insert AFTER INSERT ON clipboard_items "
                 "BEGIN INSERT INTO clipboard_search (rowid, text_content, file_path) "
                 "VALUES (new.rowid, new.text_content, new.file_path); END"_s,
                 u"CREATE TRIGGER clipboard_search_delete AFTER DELETE ON clipboard_items "
                 "BEGIN SELECT 1; END"_s,
                 u"CREATE TRIGGER clipboard_search_update AFTER UPDATE ON clipboard_items "
                 "BEGIN SELECT 1; END"_s,
                 u"INSERT INTO clipboard_search (clipboard_search) VALUES ('rebuild')"_s,
                 u"PRAGMA user_version = 2"_s});
        QVERIFY(!QTest::currentTestFailed());
        ClipboardDatabase db(path, m_clock);
        QVERIFY(db.hasSearchIndex());
        // "d" ends "clipboard": without end marks no trigram of that row begins with it.
        ClipboardFilters filters;
        filters.searchQuery = u"d"_s;
        const QStringList expected = reference(path, filters);
        // Makes sure there is something to lose: the last comparison means nothing unless this row
        // is in the answer to begin with.
        QVERIFY(expected.contains(u"ascii"_s));
        QCOMPARE(searched(db, filters), expected);
        db.close();
        {
            const Side side(path, u"inspect"_s);
            QCOMPARE(side.one(u"PRAGMA user_version"_s), QVariant(3));
            unindex(side, u"ascii"_s);
        }
        // The row out of the index is out of the answer: the short search read the index.
        ClipboardDatabase reopened(path, m_clock);
        QStringList rest = expected;
        rest.removeOne(u"ascii"_s);
        QCOMPARE(searched(reopened, filters), rest);
    }

    // A file whose index is gone (or never made) but whose version says otherwise is searched
    // by the plain scan.
    void fileWithoutIndexKeepsThePlainScan()
    {
        const QString path = newFile();
        {
            ClipboardDatabase maker(path, m_clock);
            fill(maker);
        }
        {
            const Side side(path, u"strip"_s);
            QSqlQuery query(side.db());
            // One missing trigger is enough. The table and the other triggers stay, and so does
            // the version number, so the version alone can't tell that the index is incomplete.
            QVERIFY(query.exec(u"DROP TRIGGER clipboard_search_update"_s));
        }
        ClipboardDatabase db(path, m_clock);
        QVERIFY(!db.hasSearchIndex());
        ClipboardItemsCompanion text;
        text.textContent = u"Goodbye Moon"_s;
        QCOMPARE(CHECKED(db.updateItem(u"ascii"_s, text)), 1);
        ClipboardFilters filters;
        filters.searchQuery = u"goodbye"_s;
        // With its update trigger gone, the index never learns of the new text. Only a search that
        // reads the rows themselves can find it.
        QCOMPARE(searched(db, filters), QStringList{u"ascii"_s});
    }
};

TAVOLUNE_TEST(TestHistoryClipboardSearch)
#include "tst_history_clipboard_search.moc"
