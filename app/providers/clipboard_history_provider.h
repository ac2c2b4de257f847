#pragma once

#include "core/clock.h"
#include "db/clipboard_database.h"
#include "host_api/clipboard.h"
#include "models/clipboard_content_type.h"
#include "models/clipboard_history_item.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipboardManager;
class ClipboardStoreWriter;

// A time range of the list. A preset's bounds are taken from the clock at every reload, so that
// "today" also covers what is copied after it was chosen; custom bounds are fixed.
enum class ClipboardTimeRange {
    all,
    today,
    yesterday,
    last7Days,
    last30Days,
    custom
};

struct ClipboardDateBounds
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;

    bool operator==(const ClipboardDateBounds &) const = default;
};

// State holder of the clipboard history. It takes every clipboard read, refines text into code
// and links, keeps the latest contents in memory whatever the feature switch says, and stores
// them 300 ms after the last change of a burst, but only when the clipboard history feature was
// on at start (init()) and still is. For the history page it holds the paged, filtered list, the
// marks, deletion and copying back, trims the list while the page is hidden and deletes old
// entries daily. One instance, created by the root and alive until exit (so `this` outlives
// every await); UI thread only. The copies, an entry's time when it is copied back and the expiry
// are written on a thread of their own, whose commits wait for the disk there (here only at the
// end); marks and deletion, whose callers take the answer at once, are written here.
class ClipboardHistoryProvider final : public QObject
{
    Q_OBJECT

public:
    using ClipboardSource = std::function<std::shared_ptr<Clipboard>()>;
    using FeatureSwitch = std::function<bool()>; // whether the clipboard history feature is on
    using DatabaseSource = std::function<ClipboardDatabase *()>; // opened lazily, outlives this

    static constexpr int kPageSize = ClipboardDatabase::kPageSize;
    // Named intervals, scaled in tests.
    static constexpr std::chrono::milliseconds kDebounce{300};
    static constexpr std::chrono::milliseconds kReadLimit{1000};
    static constexpr std::chrono::milliseconds kMemoryCheckInterval{5000};
    static constexpr std::chrono::milliseconds kCleanupInterval = std::chrono::hours(24);
    // Records waiting to be stored (a long read, copies held up by another program's lock) are
    // written a slice at a time, in the order they came, each slice a write of the store's
    // thread of its own: a slice stops writing after this long or this many records, whichever
    // comes first (its commit comes on top), so that the list shows them as they come and the
    // interface's own writes find the lock free in between.
    static constexpr std::chrono::milliseconds kStoreSlice{16};
    static constexpr qsizetype kSliceRecords = 50;
    // The records of one transaction at most when everything is stored at once (the end).
    static constexpr qsizetype kStorePart = 500;
    // Records that could not be stored wait for the next store, at most this many (more only
    // to keep the new records of one store whole).
    static constexpr qsizetype kMaxUnsaved = kStorePart;
    // While another program holds the store's write lock, what waits to be stored is tried again
    // this often (a store only looks whether the lock is free), and the user is told
    // once the lock has lasted this long. When the process ends it is waited for once, longer.
    static constexpr std::chrono::milliseconds kLockRetry{250};
    static constexpr std::chrono::milliseconds kLockToldAfter{5000};
    static constexpr std::chrono::milliseconds kLastLockWait{2000};
    // While records are stored slice by slice, the list is read again at most this often, and
    // once when they are all stored.
    static constexpr std::chrono::milliseconds kListWhileStoring{250};

    ClipboardHistoryProvider(ClipboardManager &manager, ClipboardSource clipboard,
                             FeatureSwitch featureEnabled, DatabaseSource database,
                             Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ClipboardHistoryProvider() override; // clears s_instance

    static ClipboardHistoryProvider &instance(); // glue code only

    // Decides storage once: the database is taken only when the feature is on now. Then loads
    // the first page and starts the daily expiry. Runs once; later calls do nothing.
    void init();
    bool hasDatabase() const { return m_database != nullptr; }

    // Reads the clipboard (at most 1 s), refines the records and keeps them as the latest
    // contents; stores them (debounced) when `record` is set and storage is on. Whether the read
    // gave any record.
    QCoro::Task<bool> checkClipboard(bool record);
    // Stores each record of one read, all at one time and in one transaction, and reloads the
    // first page once after them; the first record comes first in the list, then the others in
    // their order. A record that cannot be stored does not stop the others; it is kept and tried
    // again with the next read, and the first such failure is told to the user, as are kept
    // records that had to be dropped. While another program holds the write lock, or earlier
    // reads are still being stored, the read waits its turn after them. The write runs on the
    // store's thread: the outcome shows (the list, storeError(), unsavedCount()) once
    // isStorePending() is false.
    void addHistoryItems(const ClipboardItems &items);

    const QList<ClipboardHistoryItem> &items() const { return m_items; }
    int currentPage() const { return m_currentPage; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool showFavoritesOnly() const { return m_showFavoritesOnly; }
    const QString &searchQuery() const { return m_searchQuery; }
    const ClipboardFilters &filters() const { return m_filters; }
    ClipboardTimeRange timeRange() const { return m_timeRange; }
    // Why the last reload could not read the store (empty: it could); the published list is
    // then empty because of it, not because nothing is stored.
    const QString &loadError() const { return m_loadError; }
    const std::optional<Error> &loadFailure() const { return m_loadFailure; }
    // Why the last record could not be stored (empty: the last one was).
    const QString &storeError() const { return m_storeError; }
    const std::optional<Error> &storeFailure() const { return m_storeFailure; }
    // Records waiting to be stored again.
    int unsavedCount() const { return int(m_unsaved.size()); }
    // Records of reads not stored yet: their turn is coming, or another program holds the lock.
    int waitingCount() const;
    bool waitsForLock() const { return m_lockedFor.isValid(); }
    // Copies dropped unsaved since the last store that succeeded.
    int droppedCount() const { return m_dropped; }
    // A store failure in words for the user: its cause in the interface language where SQLite's
    // code names one, else SQLite's own message.
    static QString readableCause(const Error &error);
    QString storeFile() const;
    // The first record of the latest read that gave any record; null when it kept none.
    ClipboardRecord latestClipboardContent() const { return m_latestContent; }
    const std::optional<ClipboardItems> &latestClipboardContents() const
    {
        return m_latestContents;
    }

    void loadMore();
    void search(const QString &text);
    void clearSearch();
    void filterByContentType(std::optional<ContentType> type);
    // Fixed bounds (a custom range; none and none is all).
    void filterByTimeRange(std::optional<QDateTime> start, std::optional<QDateTime> end);
    // A preset (custom keeps the bounds in force).
    void filterByTimeRange(ClipboardTimeRange range);
    // Reloads when the clock has moved a preset's bounds since the list was read (a page shown
    // again after midnight).
    void refreshTimeRange();
    // The bounds of a preset at `now` (local time); all and custom have none of their own.
    static ClipboardDateBounds presetBounds(ClipboardTimeRange range, const QDateTime &now);
    void toggleShowFavoritesOnly(bool value);
    // Each answers whether the store did it; on failure nothing changes.
    bool toggleFavorite(const QString &id);
    bool togglePin(const QString &id);
    bool deleteHistoryItem(const QString &id);
    // Puts the entry back on the clipboard: its text, a file's stored path as text, or an
    // image's file URL with its image data. On failure (no such entry, no clipboard, an
    // unreadable image file) nothing changes and the page shows "copy_failed".
    bool copyToClipboard(const QString &id);

    // The page's list jumps to the top; also after each stored entry.
    void notifyScrollToTop() { Q_EMIT scrollToTopRequested(); }

    // The page calls these when it is left (clearMemoryCache, then markUserActive) and opened
    // (stopMemoryCheckTimer).
    void markUserActive();
    void startMemoryCheckTimer();
    void stopMemoryCheckTimer();
    void clearMemoryCache();
    bool isMemoryCheckActive() const { return m_memoryTimer.isActive(); }
    bool isStorePending() const
    {
        return m_debounce.isActive() || !m_unstored.isEmpty() || m_storing.has_value();
    }
    // Stores the read waiting for its debounce, and tries the kept records again, at once,
    // waiting for the store's thread: the process may be ending. A write under way is waited
    // for and taken as it went. What still cannot be stored is said on the console.
    void storePending();

    // At exit: timers and the pending store stop (a write under way ends, its outcome unheard),
    // listeners go, the database closes.
    void dispose();

    // Runs on the store's thread just before each commit of stored copies (a slow disk).
    void setBeforeCommitForTesting(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

Q_SIGNALS:
    void changed();
    // A new list was published (the current items first come from items()).
    void itemsPublished(const QList<ClipboardHistoryItem> &items);
    void scrollToTopRequested();

private:
    struct Unsaved
    {
        ClipboardRecord record;
        QString groupId;
        QDateTime at; // when it was first to be stored: its place in the list
    };

    struct StoreOutcome
    {
        bool locked = false; // held up by another program's lock: nothing of `fresh` written
        qsizetype failedFresh = 0;
        qsizetype taken = 0; // the first records of `fresh` dealt with (stored or kept)
    };
    struct BatchResult
    {
        QList<Unsaved> failed;
        std::optional<Error> error;
        bool stored = false; // something was written
        bool locked = false; // the transaction could not be had or kept for a lock elsewhere
        qsizetype taken = 0; // the first records of the batch dealt with; the rest were not reached
    };
    // A write handed to the store's thread, and what came of it.
    struct StoreJob
    {
        QList<Unsaved> kept; // tried first, on their own
        QList<Unsaved> fresh;
        std::optional<std::chrono::milliseconds> slice; // `fresh` written until it has passed
        std::chrono::milliseconds lockWait{0}; // for another program's lock, before writing
        std::function<void()> beforeCommit;
    };
    struct StoreResult
    {
        BatchResult kept;
        BatchResult fresh;
        bool otherFile = false; // the connection followed a file removed or replaced
    };
    using StoreDone = std::function<void(const StoreOutcome &)>;
    struct Storing
    {
        quint64 serial = 0;
        QFuture<StoreResult> answer;
        bool retryKept = false;
        bool relist = false;
        bool otherFile = false;
        StoreDone done;
    };

    // The storable records of a read in the order they are written, all used at `at`.
    static QList<Unsaved> writeOrder(const ClipboardItems &items, const QDateTime &at);
    // Now, but never before the newest time stored.
    QDateTime stamp();
    void debouncedAddHistoryItems(ClipboardItems items);
    void takeWaitingRead();
    // Notes the start of a store when a read joins an empty line.
    void startsStore();
    // Hands the next slice of the waiting records to the store's thread, unless a write is under
    // way (its end hands the next one). At the end, waits for it.
    void storeNextPart();
    // A slice's outcome: what it reached leaves the line, or it is tried again shortly when a
    // lock elsewhere held it up.
    void partStored(const StoreOutcome &outcome);
    // Hands the kept records (when `retryKept`) and then these to the store's thread, each in a
    // write of its own, these for `slice` at most (one at least; none: all). Its end reloads and
    // announces the list when `relist` (else the caller does), then `done` runs; at the end
    // (storePending) all of that before this returns.
    void storeRecords(QList<Unsaved> fresh, std::optional<std::chrono::milliseconds> slice,
                      bool retryKept, bool relist, StoreDone done);
    // Takes a write's outcome, waiting for it when it has not come yet.
    void finishStore(Storing storing);
    // Takes the outcome of the write under way, if any, before the user's own read or write.
    void settleStoreWrite();
    // Reads the list again and announces it, when a store has changed it.
    void relistStored();
    // On the store's thread, with its own connection.
    static StoreResult runStore(ClipboardDatabase &db, const StoreJob &job);
    static Result<void> addHistoryItemToDatabase(ClipboardDatabase &db,
                                                 const ClipboardContentType &record,
                                                 const QString &groupId, const QDateTime &now);
    // Writes the records, each as used at its own time, in one transaction, until `until` has
    // passed (one at least).
    static BatchResult storeBatch(ClipboardDatabase &db, const QList<Unsaved> &batch,
                                  QDeadlineTimer until, const StoreJob &job);
    void noteLock(const Error &error);
    // Says when the store file was removed or replaced since it was opened (the next statement
    // opens what is at its path now); whether it was.
    bool noticeStoreFileChange();
    // The same before an entry is touched: the list is read again, and the entry is not there.
    bool followStoreFile();
    // Keeps the failed records, the `fresh` last of them whole.
    void keepUnsaved(QList<Unsaved> failed, qsizetype fresh);
    void setStoreError(const std::optional<Error> &error);
    // Takes the preset's bounds from the clock into the filters.
    void applyTimeRange();
    bool refreshData(bool reset = false);
    void publish() { Q_EMIT itemsPublished(m_items); }
    bool toggleMark(const QString &id, bool ClipboardItem::*mark);
    void cleanupOldItems();
    void checkMemoryOptimization();
    // Keeps the first `count` entries; a cut list leaves pages to load again.
    bool cutTo(int count, int page);
    QList<ClipboardHistoryItem> convert(const QList<ClipboardItem> &rows) const;

    ClipboardManager &m_manager;
    ClipboardSource m_clipboard;
    FeatureSwitch m_featureEnabled;
    DatabaseSource m_databaseSource;
    Clock &m_clock;
    ClipboardDatabase *m_database = nullptr;
    bool m_initialised = false;

    QList<ClipboardHistoryItem> m_items;
    int m_currentPage = 0;
    ClipboardFilters m_filters;
    ClipboardTimeRange m_timeRange = ClipboardTimeRange::all;
    QString m_loadError;
    std::optional<Error> m_loadFailure;
    QString m_storeError;
    std::optional<Error> m_storeFailure;
    QList<Unsaved> m_unsaved; // in the order they are written
    int m_dropped = 0;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    bool m_showFavoritesOnly = false;
    QString m_searchQuery;
    ClipboardRecord m_latestContent;
    std::optional<ClipboardItems> m_latestContents;

    QDateTime m_lastUserActivity;
    QTimer m_memoryTimer;
    QTimer m_debounce;
    std::optional<ClipboardItems> m_waiting;
    // Reads taken from the debounce, stored slice by slice, each in the order it is written.
    QList<QList<Unsaved>> m_unstored;
    bool m_firstReadBegun = false; // a slice has stored part of m_unstored's first read
    bool m_listStale = false; // stored since the list was last read
    bool m_listWaits = false; // a read of the list waits for the write under way
    QElapsedTimer m_listedAt; // when a store last read the list, or the store began
    QTimer m_storeStep;
    bool m_storingAll = false; // storePending() runs: it sets the lock wait itself
    bool m_lastTryTaken = false; // storePending() ran and no copy came since
    QElapsedTimer m_lockedFor; // running while another program's lock holds the store up
    QTimer m_reloadRetry;
    qint64 m_newestStamp = 0; // the newest time handed to a write, in seconds
    QTimer m_cleanupTimer;
    std::function<void()> m_beforeCommit;
    std::optional<Storing> m_storing; // the write under way on the store's thread
    quint64 m_storeSerial = 0;
    // Last: it ends first, and with it the writes under way.
    std::unique_ptr<ClipboardStoreWriter> m_writer;
    static inline ClipboardHistoryProvider *s_instance = nullptr;
};
