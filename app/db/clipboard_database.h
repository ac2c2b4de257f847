#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "db/sqlite_file.h"
#include "models/clipboard_history_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// One row of "clipboard_items"; contentType is the stored word ("text", "code", …).
struct ClipboardItem
{
    QString id;
    std::optional<QString> groupId;
    std::optional<QString> textContent;
    std::optional<QString> filePath;
    QString contentType;
    bool isFavorite = false;
    bool isPinned = false;
    QDateTime createdAt; // whole seconds
    QDateTime updatedAt;

    bool operator==(const ClipboardItem &) const = default;
};

// Some columns of a row: an absent value is neither inserted nor updated.
struct ClipboardItemsCompanion
{
    std::optional<QString> id;
    std::optional<std::optional<QString>> groupId;
    std::optional<std::optional<QString>> textContent;
    std::optional<std::optional<QString>> filePath;
    std::optional<QString> contentType;
    std::optional<bool> isFavorite;
    std::optional<bool> isPinned;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // A new row: both marks false, the optional columns only when given.
    static ClipboardItemsCompanion insert(QString id, QString contentType, QDateTime createdAt,
                                          QDateTime updatedAt,
                                          std::optional<QString> groupId = std::nullopt,
                                          std::optional<QString> textContent = std::nullopt,
                                          std::optional<QString> filePath = std::nullopt);
};

// The conditions of a page; an absent value adds no condition.
struct ClipboardFilters
{
    std::optional<ContentType> contentType;
    std::optional<QDateTime> endDate;
    std::optional<bool> isFavorite;
    std::optional<bool> isPinned;
    std::optional<QString> searchQuery;
    std::optional<QDateTime> startDate;

    bool operator==(const ClipboardFilters &) const = default;
};

// The clipboard history: the SQLite file "clipboard_history.db" with one table of entries, one
// per distinct copied text or file. One named connection, opened (and for a new file given its
// schema) at the first statement; every outside value is a bound parameter. Synchronous; an
// instance is used on one thread only: instance() on the interface thread, the history's writes
// through one of their own (ClipboardStoreWriter). The application's instance() is never
// released; tests make their own.
class ClipboardDatabase
{
public:
    static constexpr int kPageSize = 20;
    static constexpr qint64 kRetentionSeconds = 2'592'000; // 30 days
    // A search the index finds in at most this many rows reads them alone; a more common one
    // walks the rows newest first.
    static constexpr int kFewSearchHits = 1000;
    // Statements run on the interface thread: another program's lock is waited for this long at
    // most, and what it holds up is tried again later by the caller.
    static constexpr std::chrono::milliseconds kLockWait{50};

    explicit ClipboardDatabase(QString filePath = defaultFilePath(),
                               Clock &clock = Clock::system());
    ~ClipboardDatabase();
    ClipboardDatabase(const ClipboardDatabase &) = delete;
    ClipboardDatabase &operator=(const ClipboardDatabase &) = delete;

    static ClipboardDatabase &instance();
    static QString defaultFilePath();
    const QString &filePath() const { return m_file.filePath(); }

    // Pinned entries first, each part newest first (within one second, the row written last);
    // 20 rows from pageIndex × 20.
    Result<QList<ClipboardItem>> queryPage(int pageIndex, const ClipboardFilters &filters);
    // Every favorite in the same order, whatever the filters.
    Result<QList<ClipboardItem>> getFavorites();
    // The entry with exactly this text, else (no text given) with exactly this file path.
    Result<std::optional<ClipboardItem>>
    findItemByContent(const std::optional<QString> &textContent,
                      const std::optional<QString> &filePath);
    Result<std::optional<ClipboardItem>> findItemById(const QString &id);
    // Fails when the id exists or a required column is absent; gives the new row id. The row
    // comes first among the rows of its second.
    Result<qint64> insertItem(const ClipboardItemsCompanion &item);
    // A row whose "updated_at" is written comes first among the rows of that second.
    Result<int> updateItem(const QString &id, const ClipboardItemsCompanion &item);
    Result<int> deleteItem(const QString &id);
    // Unmarked entries last updated more than 30 days before `now` (none: the clock's).
    Result<int> cleanupOldItems(std::optional<QDateTime> now = std::nullopt);
    // Several writes as one: one sync with the disk for all of them. The write lock is taken at
    // once, so that no write of the transaction fails on it; while another program holds it this
    // fails as busy after the lock wait, with nothing written. commit() keeps what was written,
    // also before a failed write; when it fails, nothing of them is kept.
    Result<void> beginWrite();
    // Whether the transaction is still open after a failed write: SQLite rolls all of it back on
    // some failures, and later writes would then be kept one by one.
    bool inTransaction();
    Result<void> commit();
    void rollback();
    // Closes the connection; the next statement opens it again.
    void close();
    // How long a statement waits for another program's lock before it fails as busy.
    void setLockWait(std::chrono::milliseconds wait) { m_file.setBusyTimeout(wait); }
    // Whether a failure is another program's lock, which goes away by itself.
    static bool lockedElsewhere(const Error &error);
    // The latest "updated_at" stored; none while the table is empty.
    Result<std::optional<QDateTime>> newestUpdate();

    enum class FileChange {
        none,
        removed, // nothing is at the path any more: the next statement makes a new file
        replaced // another file is at the path: the next statement opens it
    };
    // Whether the file open here is still the one at its path; when it is not, the connection
    // closes, so that what is written next is not lost with a file nobody can reach.
    FileChange checkFile();

    static ClipboardHistoryItem toHistoryItem(const ClipboardItem &item);
    static QString contentTypeWord(ContentType type);
    static ContentType stringToContentType(const QString &word);
    // The search index's query for rows that may hold the search text: its trigrams, joined by
    // AND; empty when it has no run of three characters between wildcards.
    static QString searchIndexQuery(const QString &searchText);
    // Whether the search index is there and in use (a file the index could not be added to
    // keeps the plain scan).
    bool hasSearchIndex() { return open() && m_searchIndex; }

private:
    Result<void> open();
    bool prepareSearchIndex();
    Result<bool> fewSearchHits(const QString &match);
    // A search of one or two characters the index can look up: the text as the index folds it.
    static std::optional<QString> shortSearchPrefix(const QString &searchText);
    // The index's query for that prefix: its terms joined by OR (empty: no row holds it), or
    // none when too many terms or rows begin with it for the index to be worth it.
    Result<std::optional<QString>> shortSearchIndexQuery(const QString &prefix);
    void rememberEmptySearch(const ClipboardFilters &filters);
    // Whether another row of the second `at` comes before the row `id`.
    Result<bool> behindInItsSecond(const QString &id, const QDateTime &at);
    Result<QList<ClipboardItem>> select(const QString &from, const QList<QVariant> &values);
    std::optional<qint64> dataVersion();
    bool knownEmpty(const ClipboardFilters &filters);

    // The last search that matched no row, while nothing has been written since: a search for
    // a longer text holding it matches nothing either (typing on after a miss needs no scan).
    struct EmptySearch
    {
        ClipboardFilters filters;
        quint64 writes = 0;
        qint64 dataVersion = 0;
    };

    // The file the connection has open, as the file system names it.
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };
    static std::optional<FileIdentity> identityOf(const QString &path);

    SqliteFile m_file;
    Clock &m_clock;
    std::optional<FileIdentity> m_identity;
    bool m_searchIndex = false;
    bool m_termsTable = false; // the index's terms can be read (an index with end marks)
    quint64 m_writes = 0; // this connection's writes; other connections show in data_version
    std::optional<EmptySearch> m_emptySearch;
};
