/*
 * Builds and runs the SQL of one history table. Every statement is preceded by open(), which
 * passes the schema to the SqliteFile; changes then share write(), while the page and the count
 * share baseConditions so that both apply the same filter. Table and column names are joined into
 * the SQL because identifiers can't be bound, so they must come from the HistoryTable and not from
 * input. Values are bound by position, so each list must follow the order of its question marks.
 */
#include "db/history_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// 7 days of 86,400 seconds.
constexpr qint64 kWeekSeconds = 604'800;
// 30 days of 86,400 seconds: a month here has a fixed length, whatever the calendar says.
constexpr qint64 kMonthSeconds = 2'592'000;

using sqlite::prepareAndRun;
using sqlite::storageError;
using sqlite::text;

// Reads columns by position: id, original text, creation time, entries. Both SELECT lists that end
// here must keep this order.
HistoryGroupRow groupFrom(const QSqlQuery &query)
{
    return HistoryGroupRow{query.value(0).toString(), query.value(1).toString(),
                           QDateTime::fromSecsSinceEpoch(query.value(2).toLongLong()),
                           query.value(3).toString()};
}

} // namespace

// m_table has to stay declared before m_file: members are initialized in that order, and the file
// takes its name from m_table after the argument was moved away. The clock is kept by reference
// and must outlive the store.
HistoryStore::HistoryStore(HistoryTable table, QString filePath, Clock &clock)
    : m_table(std::move(table))
    , m_file(m_table.name, std::move(filePath))
    , m_clock(clock)
{}

HistoryStore::~HistoryStore() = default;

Result<void> HistoryStore::open()
{
    // A new file: table, indexes and schema version 1.
    QStringList schema{u"CREATE TABLE IF NOT EXISTS "_s + m_table.name
                       + u" (id TEXT NOT NULL, original_text TEXT NOT NULL, "
                         "created_at INTEGER NOT NULL, "_s
                       + m_table.resultsColumn + u" TEXT NOT NULL, PRIMARY KEY (id))"_s};
    // The indexes refer to the table, so they follow the statement that creates it.
    schema += m_table.indexStatements;
    schema += u"PRAGMA user_version = 1"_s;
    return m_file.open(schema);
}

// Adds each condition and its value together, to keep placeholders and values in step. Searching
// "cat" with "week" gives " WHERE original_text LIKE ? AND created_at >= ?" with "%cat%" and the
// current time minus 604,800. Without conditions the text is empty, so callers can append it
// straight after the table name.
HistoryStore::Conditions
HistoryStore::baseConditions(const std::optional<QString> &searchText,
                             const std::optional<QString> &timeFilter) const
{
    QStringList where;
    Conditions conditions;
    // Trimming only decides whether there is anything to search for; spaces around a real search
    // text stay part of the pattern.
    if (searchText && !searchText->trimmed().isEmpty()) {
        // Typed wildcards keep their LIKE meaning; the text itself is only ever bound.
        where << u"original_text LIKE ?"_s;
        conditions.values << QVariant(u'%' + *searchText + u'%');
    }
    // "today" starts at local midnight, while "week" and "month" reach back from this moment. At
    // 15:00, "today" covers 15 hours and "week" begins at 15:00 seven days earlier. Any other word
    // leaves since empty and sets no time limit.
    if (timeFilter) {
        const QDateTime now = m_clock.now();
        std::optional<qint64> since;
        if (*timeFilter == u"today"_s)
            since = QDateTime(now.toLocalTime().date(), QTime(0, 0)).toSecsSinceEpoch();
        else if (*timeFilter == u"week"_s)
            since = now.toSecsSinceEpoch() - kWeekSeconds;
        else if (*timeFilter == u"month"_s)
            since = now.toSecsSinceEpoch() - kMonthSeconds;
        if (since) {
            where << u"created_at >= ?"_s;
            conditions.values << QVariant(*since);
        }
    }
    if (!where.isEmpty())
        conditions.where = u" WHERE "_s + where.join(u" AND "_s);
    return conditions;
}

Result<QList<HistoryGroupRow>> HistoryStore::queryPage(int pageIndex,
                                                       const std::optional<QString> &searchText,
                                                       const std::optional<QString> &timeFilter)
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    Conditions conditions = baseConditions(searchText, timeFilter);
    // These go last because LIMIT and OFFSET follow the WHERE clause. Page 3 skips 60 rows, and a
    // negative index counts as page 0. Widening to qint64 before multiplying keeps a large index
    // from overflowing int.
    conditions.values << QVariant(kPageSize)
                      << QVariant(qint64(std::max(pageIndex, 0)) * kPageSize);
    QSqlQuery query(m_file.database());
    // The rows are read once from first to last, so the query needn't keep them for going back. It
    // must be set before the query runs.
    query.setForwardOnly(true);
    if (!prepareAndRun(query,
                       u"SELECT id, original_text, created_at, "_s + m_table.resultsColumn
                               + u" FROM "_s + m_table.name + conditions.where
                               + u" ORDER BY created_at DESC LIMIT ? OFFSET ?"_s,
                       conditions.values))
        return storageError(query.lastError());
    QList<HistoryGroupRow> rows;
    while (query.next())
        rows.append(groupFrom(query));
    return rows;
}

Result<int> HistoryStore::filteredCount(const std::optional<QString> &searchText,
                                        const std::optional<QString> &timeFilter)
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    const Conditions conditions = baseConditions(searchText, timeFilter);
    QSqlQuery query(m_file.database());
    // COUNT(*) gives one row even for an empty table, so a missing row counts as a failure and not
    // as zero.
    if (!prepareAndRun(query, u"SELECT COUNT(*) FROM "_s + m_table.name + conditions.where,
                       conditions.values)
        || !query.next())
        return storageError(query.lastError());
    return query.value(0).toInt();
}

// Gives the number of rows the statement touched; zero is a success, and the caller decides what
// it means. insertId is filled only after the statement succeeded, and only an INSERT should ask
// for it.
Result<int> HistoryStore::write(const QString &statement, const QList<QVariant> &values,
                                qint64 *insertId)
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    QSqlQuery query(m_file.database());
    if (!prepareAndRun(query, statement, values))
        return storageError(query.lastError());
    if (insertId)
        *insertId = query.lastInsertId().toLongLong();
    return query.numRowsAffected();
}

// The number returned is SQLite's own rowid, which the table has beside its text key. It is not
// the group's id.
Result<qint64> HistoryStore::insert(const HistoryGroupRow &row)
{
    qint64 rowId = 0;
    const Result<int> written =
            write(u"INSERT INTO "_s + m_table.name + u" (id, original_text, created_at, "_s
                          + m_table.resultsColumn + u") VALUES (?, ?, ?, ?)"_s,
                  {text(row.id), text(row.originalText), row.createdAt.toSecsSinceEpoch(),
                   text(row.resultsJson)},
                  &rowId);
    if (!written)
        return written.error();
    return rowId;
}

// The id is bound last, for the WHERE clause; row.id is not used.
Result<int> HistoryStore::update(const QString &id, const HistoryGroupRow &row)
{
    return write(u"UPDATE "_s + m_table.name + u" SET original_text = ?, created_at = ?, "_s
                         + m_table.resultsColumn + u" = ? WHERE id = ?"_s,
                 {text(row.originalText), row.createdAt.toSecsSinceEpoch(), text(row.resultsJson),
                  text(id)});
}

Result<std::optional<HistoryGroupRow>> HistoryStore::findByOriginalText(const QString &originalText)
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    // An exact comparison, unlike the search in baseConditions: "Cat" does not find "cat", and %
    // has no special meaning.
    QSqlQuery query(m_file.database());
    // Of two groups made in one second, the later insert.
    if (!prepareAndRun(query,
                       u"SELECT id, original_text, created_at, "_s + m_table.resultsColumn
                               + u" FROM "_s + m_table.name
                               + u" WHERE original_text = ? ORDER BY created_at DESC, rowid DESC "
                                 "LIMIT 1"_s,
                       {text(originalText)}))
        return storageError(query.lastError());
    if (!query.next())
        return std::optional<HistoryGroupRow>();
    return std::optional<HistoryGroupRow>(groupFrom(query));
}

Result<bool> HistoryStore::contains(const QString &id)
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    QSqlQuery query(m_file.database());
    if (!prepareAndRun(query, u"SELECT 1 FROM "_s + m_table.name + u" WHERE id = ? LIMIT 1"_s,
                       {text(id)}))
        return storageError(query.lastError());
    return query.next();
}

Result<int> HistoryStore::remove(const QString &id)
{
    return write(u"DELETE FROM "_s + m_table.name + u" WHERE id = ?"_s, {text(id)});
}

Result<int> HistoryStore::clear()
{
    return write(u"DELETE FROM "_s + m_table.name, {});
}

// Both sides are whole seconds: with a limit of 12:00:05.900, a row stamped 12:00:05 stays and one
// stamped 12:00:04 goes.
Result<int> HistoryStore::removeBefore(const QDateTime &time)
{
    return write(u"DELETE FROM "_s + m_table.name + u" WHERE created_at < ?"_s,
                 {time.toSecsSinceEpoch()});
}
