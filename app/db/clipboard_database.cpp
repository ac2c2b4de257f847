#include "db/clipboard_database.h"

#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcClipboardStore, "app.clipboard.store")

const QString kColumns = u"SELECT id, group_id, text_content, file_path, content_type, "
                         "is_favorite, is_pinned, created_at, updated_at"_s;
const QString kTable = u" FROM clipboard_items"_s;
// Times are whole seconds: within one second the row written last comes first. A new row takes
// the next row id, and a row whose time is written again moves past the others of that second;
// the index on the mark and the time, read backwards, gives this order without a sort.
const QString kOrder = u" ORDER BY is_pinned DESC, updated_at DESC, clipboard_items.rowid DESC"_s;
const QString kNextRowId = u"(SELECT max(rowid) + 1 FROM clipboard_items)"_s;

using sqlite::prepareAndRun;
using sqlite::storageError;
using sqlite::text;

QVariant optionalText(const std::optional<QString> &value)
{
    return value ? text(*value) : QVariant(QMetaType::fromType<QString>());
}

std::optional<QString> optionalFrom(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

Result<ClipboardItem> rowFrom(const QSqlQuery &query)
{
    for (const int required : {0, 4, 5, 6, 7, 8}) {
        if (query.value(required).isNull())
            return fail(ErrorKind::Storage, u"a required column is NULL in clipboard_items"_s);
    }
    return ClipboardItem{query.value(0).toString(),
                         optionalFrom(query.value(1)),
                         optionalFrom(query.value(2)),
                         optionalFrom(query.value(3)),
                         query.value(4).toString(),
                         query.value(5).toLongLong() != 0,
                         query.value(6).toLongLong() != 0,
                         QDateTime::fromSecsSinceEpoch(query.value(7).toLongLong()),
                         QDateTime::fromSecsSinceEpoch(query.value(8).toLongLong())};
}

// The search index: every three characters of the texts and paths, kept in step with the table
// by triggers. It only narrows the rows; the LIKE still decides, so its answers stay LIKE's.
// Each value is indexed with two end marks, so that every character, the last two included,
// begins a trigram: the terms beginning with a one- or two-character text name every row that
// may hold it. The tokenizer stops at a NUL, as LIKE does, so the marks go before the first one.
// Keyed by the table's hidden row id, which only a VACUUM renumbers (refilling it mends that).
constexpr int kSearchVersion = 3;

QString indexed(const QString &column)
{
    return u"(CASE WHEN instr(%1, char(0)) > 0 THEN substr(%1, 1, instr(%1, char(0)) - 1) "
           "ELSE %1 END || char(1, 1))"_s.arg(column);
}

QString indexInsert(const QString &row)
{
    return u"INSERT INTO clipboard_search (rowid, text_content, file_path) VALUES (%1.rowid, "_s
                   .arg(row)
            + indexed(row + u".text_content"_s) + u", "_s + indexed(row + u".file_path"_s)
            + u"); "_s;
}

QString indexDelete(const QString &row)
{
    return u"INSERT INTO clipboard_search (clipboard_search, rowid, text_content, file_path) "
           "VALUES ('delete', %1.rowid, "_s.arg(row)
            + indexed(row + u".text_content"_s) + u", "_s + indexed(row + u".file_path"_s)
            + u"); "_s;
}

const QStringList kSearchSchema{
        // An index of an earlier version (no end marks) goes first.
        u"DROP TRIGGER IF EXISTS clipboard_search_insert"_s,
        u"DROP TRIGGER IF EXISTS clipboard_search_delete"_s,
        u"DROP TRIGGER IF EXISTS clipboard_search_update"_s,
        u"DROP TABLE IF EXISTS clipboard_search"_s,
        // Contentless: what it holds is not the table's columns as they stand.
        u"CREATE VIRTUAL TABLE clipboard_search USING fts5("
        "text_content, file_path, content='', tokenize='trigram', detail='none', "
        "columnsize=0)"_s,
        u"CREATE TRIGGER clipboard_search_insert AFTER INSERT ON clipboard_items BEGIN "_s
                + indexInsert(u"new"_s) + u"END"_s,
        u"CREATE TRIGGER clipboard_search_delete AFTER DELETE ON clipboard_items BEGIN "_s
                + indexDelete(u"old"_s) + u"END"_s,
        u"CREATE TRIGGER clipboard_search_update "
        "AFTER UPDATE OF text_content, file_path ON clipboard_items BEGIN "_s
                + indexDelete(u"old"_s) + indexInsert(u"new"_s) + u"END"_s,
        u"INSERT INTO clipboard_search (rowid, text_content, file_path) SELECT rowid, "_s
                + indexed(u"text_content"_s) + u", "_s + indexed(u"file_path"_s)
                + u" FROM clipboard_items"_s,
        u"PRAGMA user_version = %1"_s.arg(kSearchVersion)};
const QStringList kSearchObjects{u"clipboard_search"_s, u"clipboard_search_insert"_s,
                                 u"clipboard_search_delete"_s, u"clipboard_search_update"_s};
constexpr int kMaxTrigrams = 32; // a longer text gains little and costs a join per trigram

Result<int> userVersion(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return storageError(query.lastError());
    return query.value(0).toInt();
}

// Runs `statements` in one transaction; nothing stays of a failed run.
Result<void> runInTransaction(QSqlDatabase db, const QStringList &statements)
{
    if (!db.transaction())
        return storageError(db.lastError());
    {
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            if (!query.exec(statement)) {
                const Error error = storageError(query.lastError());
                query.finish();
                db.rollback();
                return error;
            }
        }
    }
    if (!db.commit()) {
        const Error error = storageError(db.lastError());
        db.rollback();
        return error;
    }
    return {};
}

} // namespace

QString ClipboardDatabase::searchIndexQuery(const QString &searchText)
{
    // Every row LIKE '%text%' matches holds each wildcard-free run of the text, so each of its
    // trigrams: the index's answer is a superset of LIKE's. The trigram tokenizer folds case as
    // LIKE does for ASCII (and further, which only adds rows the LIKE then drops). Runs shorter
    // than three characters cannot be looked up.
    QStringList terms;
    QSet<QString> seen;
    QString run;
    const auto takeRun = [&] {
        const QList<uint> chars = run.toUcs4();
        for (qsizetype i = 0; i + 3 <= chars.size() && terms.size() < kMaxTrigrams; ++i) {
            if (chars[i] == 0 || chars[i + 1] == 0 || chars[i + 2] == 0)
                continue;
            const QString trigram =
                    QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()) + i, 3);
            if (seen.contains(trigram))
                continue;
            seen.insert(trigram);
            QString quoted = trigram;
            quoted.replace(u'"', u"\"\""_s);
            terms << u'"' + quoted + u'"';
        }
        run.clear();
    };
    for (const QChar c : searchText) {
        if (c == u'%' || c == u'_')
            takeRun();
        else
            run += c;
    }
    takeRun();
    return terms.join(u" AND "_s);
}

ClipboardItemsCompanion ClipboardItemsCompanion::insert(QString id, QString contentType,
                                                        QDateTime createdAt, QDateTime updatedAt,
                                                        std::optional<QString> groupId,
                                                        std::optional<QString> textContent,
                                                        std::optional<QString> filePath)
{
    ClipboardItemsCompanion item;
    item.id = std::move(id);
    item.contentType = std::move(contentType);
    item.createdAt = std::move(createdAt);
    item.updatedAt = std::move(updatedAt);
    if (groupId)
        item.groupId = std::move(groupId);
    if (textContent)
        item.textContent = std::move(textContent);
    if (filePath)
        item.filePath = std::move(filePath);
    item.isFavorite = false;
    item.isPinned = false;
    return item;
}

ClipboardDatabase::ClipboardDatabase(QString filePath, Clock &clock)
    : m_file(u"clipboard_items"_s, std::move(filePath))
    , m_clock(clock)
{
    m_file.setBusyTimeout(kLockWait);
}

ClipboardDatabase::~ClipboardDatabase()
{
    close();
}

ClipboardDatabase &ClipboardDatabase::instance()
{
    // Never released: Qt SQL's connection registry is gone when static destructors run.
    static auto *database = new ClipboardDatabase;
    return *database;
}

QString ClipboardDatabase::defaultFilePath()
{
    return app_paths::documentsDirectory() + u"/clipboard_history.db"_s;
}

void ClipboardDatabase::close()
{
    m_emptySearch.reset();
    m_identity.reset();
    m_file.close();
}

std::optional<ClipboardDatabase::FileIdentity> ClipboardDatabase::identityOf(const QString &path)
{
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

ClipboardDatabase::FileChange ClipboardDatabase::checkFile()
{
    if (!m_file.isOpen() || !m_identity)
        return FileChange::none;
    const std::optional<FileIdentity> now = identityOf(filePath());
    if (now == m_identity)
        return FileChange::none;
    close();
    if (now)
        return FileChange::replaced;
    // Its folder may have gone with it.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    return FileChange::removed;
}

bool ClipboardDatabase::lockedElsewhere(const Error &error)
{
    const int primary = error.code & 0xff; // an extended code keeps its primary one
    return primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */;
}

Result<std::optional<QDateTime>> ClipboardDatabase::newestUpdate()
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    QSqlQuery query(m_file.database());
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT max(updated_at) FROM clipboard_items"_s) || !query.next())
        return storageError(query.lastError());
    if (query.value(0).isNull())
        return std::optional<QDateTime>();
    return std::optional(QDateTime::fromSecsSinceEpoch(query.value(0).toLongLong()));
}

Result<void> ClipboardDatabase::open()
{
    // A new file: table, indexes and schema version 1.
    static const QStringList schema{
            u"CREATE TABLE IF NOT EXISTS clipboard_items ("
            "id TEXT NOT NULL, group_id TEXT NULL, text_content TEXT NULL, "
            "file_path TEXT NULL, content_type TEXT NOT NULL, "
            "is_favorite INTEGER NOT NULL DEFAULT 0 CHECK (\"is_favorite\" IN (0, 1)), "
            "is_pinned INTEGER NOT NULL DEFAULT 0 CHECK (\"is_pinned\" IN (0, 1)), "
            "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
            "PRIMARY KEY (id), UNIQUE (id))"_s,
            u"CREATE INDEX IF NOT EXISTS idx_updated_at ON clipboard_items(updated_at DESC)"_s,
            u"CREATE INDEX IF NOT EXISTS idx_is_favorite ON clipboard_items(is_favorite)"_s,
            u"CREATE INDEX IF NOT EXISTS idx_is_pinned ON clipboard_items(is_pinned)"_s,
            u"CREATE INDEX IF NOT EXISTS idx_content_type ON clipboard_items(content_type)"_s,
            u"PRAGMA user_version = 1"_s};
    // Every copy looks its text up, and every page is read pinned first, newest first: without
    // these two indexes each look-up reads the table and each page sorts it. Also added to files
    // made before them; the schema stays readable as it was. (An index on the two descending
    // cannot be read with the row ids descending among equal times: it is replaced.)
    static const QStringList always{
            u"CREATE INDEX IF NOT EXISTS idx_text_content ON clipboard_items(text_content)"_s,
            u"DROP INDEX IF EXISTS idx_pinned_updated_at"_s,
            u"CREATE INDEX IF NOT EXISTS idx_pinned_updated ON clipboard_items(is_pinned, updated_at)"_s,
            // A copied file is looked up by its path, as a text by its text.
            u"CREATE INDEX IF NOT EXISTS idx_file_path ON clipboard_items(file_path)"_s};
    if (m_file.isOpen())
        return {};
    if (Result<void> opened = m_file.open(schema, always); !opened)
        return opened;
    m_identity = identityOf(filePath());
    m_searchIndex = prepareSearchIndex();
    return {};
}

bool ClipboardDatabase::prepareSearchIndex()
{
    QSqlDatabase db = m_file.database();
    m_termsTable = false;
    // Files of schema 1 get the index once, files of the index without end marks have it made
    // again; a file that cannot take it keeps what it had.
    const Result<int> read = userVersion(db);
    int version = read ? *read : 0;
    if (version == 1 || version == 2) {
        if (Result<void> added = runInTransaction(db, kSearchSchema); !added)
            qCWarning(lcClipboardStore) << "search index not added:" << added.error().message;
        else
            version = kSearchVersion;
    }
    // Whatever the version says, only the index with all its triggers is in step with the table.
    QSqlQuery query(db);
    const QString marks = QStringList(kSearchObjects.size(), u"?"_s).join(u", "_s);
    if (!prepareAndRun(query,
                       u"SELECT count(*) FROM sqlite_master WHERE name IN ("_s + marks + u')',
                       QList<QVariant>(kSearchObjects.cbegin(), kSearchObjects.cend()))
        || !query.next() || query.value(0).toInt() != kSearchObjects.size())
        return false;
    // Only an index with end marks answers for one or two characters; its terms are read
    // through a table of this connection alone.
    m_termsTable = version == kSearchVersion
            && query.exec(u"CREATE VIRTUAL TABLE IF NOT EXISTS temp.clipboard_search_terms "
                          "USING fts5vocab(main, clipboard_search, row)"_s);
    return true;
}

std::optional<QString> ClipboardDatabase::shortSearchPrefix(const QString &searchText)
{
    // The index folds case further than LIKE, which is fine for trigrams (the LIKE drops the
    // extra rows) but not for a prefix looked up as written: only characters whose folding is
    // sure are taken, ASCII and characters without case.
    const QList<uint> chars = searchText.toUcs4();
    if (chars.isEmpty() || chars.size() > 2)
        return std::nullopt;
    QString prefix;
    for (const uint c : chars) {
        if (c == 0 || c == u'%' || c == u'_')
            return std::nullopt;
        if (c < 0x80) {
            prefix += QChar(c).toLower();
            continue;
        }
        if (QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c)
            || QChar::toLower(c) != c || QChar::toUpper(c) != c || QChar::toCaseFolded(c) != c)
            return std::nullopt;
        const char32_t code = c;
        prefix += QString::fromUcs4(&code, 1);
    }
    return prefix;
}

Result<std::optional<QString>> ClipboardDatabase::shortSearchIndexQuery(const QString &prefix)
{
    // Every trigram beginning with the prefix; the last one bounds them all (terms are three
    // characters, compared byte by byte in UTF-8, where U+10FFFF sorts last).
    const char32_t last = 0x10FFFF;
    QString bound = prefix;
    while (bound.toUcs4().size() < 3)
        bound += QString::fromUcs4(&last, 1);
    // Each term's row count costs a walk of its rows: the walk stops as soon as the prefix is
    // known to be common.
    QSqlQuery query(m_file.database());
    query.setForwardOnly(true);
    if (!prepareAndRun(query,
                       u"SELECT term, doc FROM temp.clipboard_search_terms "
                       "WHERE term >= ? AND term <= ?"_s,
                       {prefix, bound}))
        return storageError(query.lastError());
    QStringList terms;
    qint64 rows = 0;
    while (query.next()) {
        QString term = query.value(0).toString();
        rows += query.value(1).toLongLong();
        if (terms.size() == kMaxTrigrams || rows > kFewSearchHits)
            return std::optional<QString>(); // a walk newest first meets it early
        term.replace(u'"', u"\"\""_s);
        terms << u'"' + term + u'"';
    }
    if (query.lastError().isValid())
        return storageError(query.lastError());
    return std::optional<QString>(terms.join(u" OR "_s));
}

Result<QList<ClipboardItem>> ClipboardDatabase::select(const QString &from,
                                                       const QList<QVariant> &values)
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    QSqlQuery query(m_file.database());
    query.setForwardOnly(true);
    if (!prepareAndRun(query, kColumns + from, values))
        return storageError(query.lastError());
    QList<ClipboardItem> rows;
    while (query.next()) {
        Result<ClipboardItem> row = rowFrom(query);
        if (!row)
            return row.error();
        rows.append(std::move(row).value());
    }
    return rows;
}

Result<QList<ClipboardItem>> ClipboardDatabase::queryPage(int pageIndex,
                                                          const ClipboardFilters &filters)
{
    QString table = kTable;
    QStringList where;
    QList<QVariant> values;
    const bool searching = filters.searchQuery && !filters.searchQuery->trimmed().isEmpty();
    if (searching) {
        if (Result<void> opened = open(); !opened)
            return opened.error();
        if (knownEmpty(filters))
            return QList<ClipboardItem>();
        // A text found in few rows reads just those rows from the index and sorts them; one
        // found in many is met early walking the rows newest first, faster than reading and
        // sorting them all.
        QString match = searchIndexQuery(*filters.searchQuery);
        if (const std::optional<QString> prefix = shortSearchPrefix(*filters.searchQuery);
            prefix && m_searchIndex && m_termsTable) {
            Result<std::optional<QString>> terms = shortSearchIndexQuery(*prefix);
            if (!terms)
                return terms.error();
            if (*terms && (*terms)->isEmpty()) {
                rememberEmptySearch(filters);
                return QList<ClipboardItem>();
            }
            match = terms->value_or(QString());
        }
        Result<bool> few = false;
        if (!match.isEmpty())
            few = fewSearchHits(match);
        if (!few)
            return few.error();
        if (*few) {
            table = u" FROM (SELECT rowid AS hit FROM clipboard_search WHERE clipboard_search "
                    "MATCH ?) CROSS JOIN clipboard_items ON clipboard_items.rowid = hit"_s;
            values << match;
        }
        // Typed wildcards keep their LIKE meaning; the text itself is only ever bound.
        where << u"(text_content LIKE ? OR file_path LIKE ?)"_s;
        const QString pattern = u'%' + *filters.searchQuery + u'%';
        values << pattern << pattern;
    }
    if (filters.isFavorite) {
        where << u"is_favorite = ?"_s;
        values << int(*filters.isFavorite);
    }
    if (filters.isPinned) {
        where << u"is_pinned = ?"_s;
        values << int(*filters.isPinned);
    }
    if (filters.contentType) {
        where << u"content_type = ?"_s;
        values << contentTypeWord(*filters.contentType);
    }
    if (filters.startDate) {
        where << u"updated_at >= ?"_s;
        values << filters.startDate->toSecsSinceEpoch();
    }
    if (filters.endDate) {
        where << u"updated_at <= ?"_s;
        values << filters.endDate->toSecsSinceEpoch();
    }
    values << kPageSize << qint64(std::max(pageIndex, 0)) * kPageSize;
    const QString conditions = where.isEmpty() ? QString() : u" WHERE "_s + where.join(u" AND "_s);
    Result<QList<ClipboardItem>> rows =
            select(table + conditions + kOrder + u" LIMIT ? OFFSET ?"_s, values);
    if (searching && rows && rows->isEmpty() && pageIndex <= 0)
        rememberEmptySearch(filters);
    return rows;
}

void ClipboardDatabase::rememberEmptySearch(const ClipboardFilters &filters)
{
    if (const std::optional<qint64> version = dataVersion())
        m_emptySearch = EmptySearch{filters, m_writes, *version};
}

std::optional<qint64> ClipboardDatabase::dataVersion()
{
    QSqlQuery query(m_file.database());
    query.setForwardOnly(true);
    if (!query.exec(u"PRAGMA data_version"_s) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

bool ClipboardDatabase::knownEmpty(const ClipboardFilters &filters)
{
    if (!m_emptySearch || m_emptySearch->writes != m_writes || !filters.searchQuery)
        return false;
    // LIKE '%longer%' can only match where LIKE '%shorter%' does, wildcards and case included.
    ClipboardFilters others = filters;
    others.searchQuery = m_emptySearch->filters.searchQuery;
    if (!(others == m_emptySearch->filters)
        || !filters.searchQuery->contains(*m_emptySearch->filters.searchQuery))
        return false;
    return dataVersion() == m_emptySearch->dataVersion;
}

Result<bool> ClipboardDatabase::fewSearchHits(const QString &match)
{
    if (Result<void> opened = open(); !opened)
        return opened.error();
    if (!m_searchIndex)
        return false;
    QSqlQuery query(m_file.database());
    query.setForwardOnly(true);
    if (!prepareAndRun(query,
                       u"SELECT count(*) FROM (SELECT rowid FROM clipboard_search "
                       "WHERE clipboard_search MATCH ? LIMIT ?)"_s,
                       {match, kFewSearchHits + 1})
        || !query.next())
        return storageError(query.lastError());
    return query.value(0).toInt() <= kFewSearchHits;
}

Result<QList<ClipboardItem>> ClipboardDatabase::getFavorites()
{
    return select(kTable + u" WHERE is_favorite = 1"_s + kOrder, {});
}

Result<std::optional<ClipboardItem>>
ClipboardDatabase::findItemByContent(const std::optional<QString> &textContent,
                                     const std::optional<QString> &filePath)
{
    Result<QList<ClipboardItem>> rows = QList<ClipboardItem>();
    if (textContent && !textContent->isEmpty())
        rows = select(kTable + u" WHERE text_content = ? LIMIT 1"_s, {*textContent});
    else if (filePath && !filePath->isEmpty())
        rows = select(kTable + u" WHERE file_path = ? LIMIT 1"_s, {*filePath});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return std::optional<ClipboardItem>();
    return std::optional<ClipboardItem>(rows->first());
}

Result<std::optional<ClipboardItem>> ClipboardDatabase::findItemById(const QString &id)
{
    Result<QList<ClipboardItem>> rows = select(kTable + u" WHERE id = ? LIMIT 1"_s, {text(id)});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return std::optional<ClipboardItem>();
    return std::optional<ClipboardItem>(rows->first());
}

Result<qint64> ClipboardDatabase::insertItem(const ClipboardItemsCompanion &item)
{
    ++m_writes;
    if (!item.id || !item.contentType || !item.createdAt || !item.updatedAt)
        return fail(ErrorKind::Storage, u"clipboard_items: a required column is absent"_s);
    QStringList columns{u"id"_s, u"content_type"_s, u"created_at"_s, u"updated_at"_s};
    QList<QVariant> values{text(*item.id), text(*item.contentType),
                           item.createdAt->toSecsSinceEpoch(), item.updatedAt->toSecsSinceEpoch()};
    const auto add = [&](const QString &column, const QVariant &value) {
        columns << column;
        values << value;
    };
    if (item.groupId)
        add(u"group_id"_s, optionalText(*item.groupId));
    if (item.textContent)
        add(u"text_content"_s, optionalText(*item.textContent));
    if (item.filePath)
        add(u"file_path"_s, optionalText(*item.filePath));
    if (item.isFavorite)
        add(u"is_favorite"_s, int(*item.isFavorite));
    if (item.isPinned)
        add(u"is_pinned"_s, int(*item.isPinned));

    if (Result<void> opened = open(); !opened)
        return opened.error();
    QSqlQuery query(m_file.database());
    const QString marks = QStringList(columns.size(), u"?"_s).join(u", "_s);
    if (!prepareAndRun(query,
                       u"INSERT INTO clipboard_items ("_s + columns.join(u", "_s) + u") VALUES ("_s
                               + marks + u')',
                       values))
        return storageError(query.lastError());
    return query.lastInsertId().toLongLong();
}

Result<int> ClipboardDatabase::updateItem(const QString &id, const ClipboardItemsCompanion &item)
{
    ++m_writes;
    QStringList columns;
    QList<QVariant> values;
    const auto add = [&](const QString &column, const QVariant &value) {
        columns << column + u" = ?"_s;
        values << value;
    };
    if (item.id)
        add(u"id"_s, text(*item.id));
    if (item.groupId)
        add(u"group_id"_s, optionalText(*item.groupId));
    if (item.textContent)
        add(u"text_content"_s, optionalText(*item.textContent));
    if (item.filePath)
        add(u"file_path"_s, optionalText(*item.filePath));
    if (item.contentType)
        add(u"content_type"_s, text(*item.contentType));
    if (item.isFavorite)
        add(u"is_favorite"_s, int(*item.isFavorite));
    if (item.isPinned)
        add(u"is_pinned"_s, int(*item.isPinned));
    if (item.createdAt)
        add(u"created_at"_s, item.createdAt->toSecsSinceEpoch());
    if (item.updatedAt)
        add(u"updated_at"_s, item.updatedAt->toSecsSinceEpoch());
    if (Result<void> opened = open(); !opened)
        return opened.error();
    if (columns.isEmpty())
        return 0;
    if (item.updatedAt) {
        Result<bool> behind = behindInItsSecond(id, *item.updatedAt);
        if (!behind)
            return behind.error();
        // Naming the text makes the search index's trigger follow the row to its new id.
        if (*behind) {
            columns << u"rowid = "_s + kNextRowId;
            if (!item.textContent)
                columns << u"text_content = text_content"_s;
        }
    }
    values << text(id);
    QSqlQuery query(m_file.database());
    if (!prepareAndRun(query,
                       u"UPDATE clipboard_items SET "_s + columns.join(u", "_s)
                               + u" WHERE id = ?"_s,
                       values))
        return storageError(query.lastError());
    return query.numRowsAffected();
}

Result<int> ClipboardDatabase::deleteItem(const QString &id)
{
    ++m_writes;
    if (Result<void> opened = open(); !opened)
        return opened.error();
    QSqlQuery query(m_file.database());
    if (!prepareAndRun(query, u"DELETE FROM clipboard_items WHERE id = ?"_s, {text(id)}))
        return storageError(query.lastError());
    return query.numRowsAffected();
}

Result<int> ClipboardDatabase::cleanupOldItems(std::optional<QDateTime> now)
{
    ++m_writes;
    if (Result<void> opened = open(); !opened)
        return opened.error();
    const qint64 cutoff = now.value_or(m_clock.now()).toSecsSinceEpoch() - kRetentionSeconds;
    QSqlQuery query(m_file.database());
    if (!prepareAndRun(query,
                       u"DELETE FROM clipboard_items WHERE updated_at < ? "
                       "AND is_favorite = 0 AND is_pinned = 0"_s,
                       {cutoff}))
        return storageError(query.lastError());
    return query.numRowsAffected();
}

Result<bool> ClipboardDatabase::behindInItsSecond(const QString &id, const QDateTime &at)
{
    QSqlQuery query(m_file.database());
    query.setForwardOnly(true);
    if (!prepareAndRun(query,
                       u"SELECT EXISTS (SELECT 1 FROM clipboard_items WHERE updated_at = ? AND "
                       "rowid > (SELECT rowid FROM clipboard_items WHERE id = ?))"_s,
                       {at.toSecsSinceEpoch(), text(id)})
        || !query.next())
        return storageError(query.lastError());
    return query.value(0).toBool();
}

Result<void> ClipboardDatabase::beginWrite()
{
    if (Result<void> opened = open(); !opened)
        return opened;
    QSqlQuery query(m_file.database());
    if (!query.exec(u"BEGIN IMMEDIATE"_s))
        return storageError(query.lastError());
    return {};
}

bool ClipboardDatabase::inTransaction()
{
    // SQLite ends a transaction by itself on some failures (a full disk, an I/O error, a
    // trigger's RAISE(ROLLBACK)); only then may a new one begin here.
    QSqlQuery query(m_file.database());
    if (!query.exec(u"BEGIN"_s))
        return true;
    query.exec(u"ROLLBACK"_s);
    return false;
}

Result<void> ClipboardDatabase::commit()
{
    QSqlQuery query(m_file.database());
    if (query.exec(u"COMMIT"_s))
        return {};
    const Error error = storageError(query.lastError());
    rollback();
    return error;
}

void ClipboardDatabase::rollback()
{
    QSqlQuery query(m_file.database());
    query.exec(u"ROLLBACK"_s); // a transaction SQLite ended already has nothing to undo
}

ClipboardHistoryItem ClipboardDatabase::toHistoryItem(const ClipboardItem &item)
{
    return ClipboardHistoryItem{
            item.id,         item.groupId,   item.textContent,
            item.filePath,   item.createdAt, item.updatedAt,
            item.isFavorite, item.isPinned,  stringToContentType(item.contentType)};
}

QString ClipboardDatabase::contentTypeWord(ContentType type)
{
    return content_type::name(type);
}

ContentType ClipboardDatabase::stringToContentType(const QString &word)
{
    for (const ContentType type : {ContentType::text, ContentType::code, ContentType::link,
                                   ContentType::image, ContentType::file}) {
        if (word == content_type::name(type))
            return type;
    }
    return ContentType::text;
}
