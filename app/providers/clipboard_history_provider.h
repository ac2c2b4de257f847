#pragma once

#include "core/clock.h"
#include "db/clipboard_database.h"
#include "host_api/clipboard.h"
#include "models/clipboard_content_type.h"
#include "models/clipboard_history_item.h"
#include "providers/clipboard_copy_queue.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipboardManager;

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
// are written on the store's thread (ClipboardCopyQueue), whose commits wait for the disk there
// (here only at the end); the list is read here once no such write is under way. Marks and
// deletion, whose callers take the answer at once, are written here after those writes.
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
    void addHistoryItems(const ClipboardItems &items) { m_copies.storeNow(items); }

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
    const QString &storeError() const { return m_copies.storeError(); }
    const std::optional<Error> &storeFailure() const { return m_copies.storeFailure(); }
    // Records waiting to be stored again.
    int unsavedCount() const { return m_copies.unsavedCount(); }
    // Records of reads not stored yet: their turn is coming, or another program holds the lock.
    int waitingCount() const { return m_copies.waitingCount(); }
    bool waitsForLock() const { return m_copies.waitsForLock(); }
    // Copies dropped unsaved since the last store that succeeded.
    int droppedCount() const { return m_copies.droppedCount(); }
    // A store failure in words for the user: its cause in the interface language where SQLite's
    // code names one, else SQLite's own message.
    static QString readableCause(const Error &error)
    {
        return ClipboardCopyQueue::readableCause(error);
    }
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
    // unreadable image file) nothing changes and the page shows "copy_failed". The entry's new
    // time is written on the store's thread.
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
    bool isStorePending() const { return m_debounce.isActive() || m_copies.isStorePending(); }
    // A write of ours is under way on the store's thread (copies, a copied-back entry's time,
    // the expiry): the list is read once it is done.
    bool isWriting() const { return m_copies.isWriting(); }
    // Stores the read waiting for its debounce, and tries the kept records again, at once,
    // waiting for the store's thread: the process may be ending. A write under way is waited
    // for and taken as it went. What still cannot be stored is said on the console.
    void storePending();

    // At exit: timers and the pending store stop (a write under way ends, its outcome unheard),
    // listeners go, the database closes.
    void dispose();

    // Runs on the store's thread just before each commit of stored copies (a slow disk).
    void setBeforeCommitForTesting(std::function<void()> hook)
    {
        m_copies.setBeforeCommitForTesting(std::move(hook));
    }

Q_SIGNALS:
    void changed();
    // A new list was published (the current items first come from items()).
    void itemsPublished(const QList<ClipboardHistoryItem> &items);
    void scrollToTopRequested();

private:
    void debouncedAddHistoryItems(ClipboardItems items);
    // Takes the preset's bounds from the clock into the filters.
    void applyTimeRange();
    bool refreshData(bool reset = false);
    void publish() { Q_EMIT itemsPublished(m_items); }
    // The same as the queue's check before an entry is touched: the list is read again, and the
    // entry is not there.
    bool followStoreFile();
    // Whether an entry may be touched now: after the writes of ours under way, in the file that
    // was listed.
    bool canTouchEntries();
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
    QTimer m_reloadRetry;
    QTimer m_cleanupTimer;
    // Last: it ends first, and with it the writes under way.
    ClipboardCopyQueue m_copies;
    static inline ClipboardHistoryProvider *s_instance = nullptr;
};
