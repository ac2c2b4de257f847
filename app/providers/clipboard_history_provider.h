#pragma once

#include "core/clock.h"
#include "db/clipboard_database.h"
#include "host_api/clipboard.h"
#include "models/clipboard_content_type.h"
#include "models/clipboard_history_item.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipboardManager;

// State holder of the clipboard history. It takes every clipboard read, refines text into code
// and links, keeps the latest contents in memory whatever the feature switch says, and stores
// them 300 ms after the last change of a burst, but only when the clipboard history feature was
// on at start (init()) and still is. For the history page it holds the paged, filtered list, the
// marks, deletion and copying back, trims the list while the page is hidden and deletes old
// entries daily. One instance, created by the root and alive until exit (so `this` outlives
// every await); UI thread only.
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
    // The records of a read stored in one turn of the event loop.
    static constexpr qsizetype kStorePart = 500;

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
    // Stores each record of one read, several in one transaction, and reloads the first page.
    // Whether all were stored.
    bool addHistoryItems(const ClipboardItems &items);

    const QList<ClipboardHistoryItem> &items() const { return m_items; }
    int currentPage() const { return m_currentPage; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool showFavoritesOnly() const { return m_showFavoritesOnly; }
    const QString &searchQuery() const { return m_searchQuery; }
    const ClipboardFilters &filters() const { return m_filters; }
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
    void filterByTimeRange(std::optional<QDateTime> start, std::optional<QDateTime> end);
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
    bool isStorePending() const { return m_debounce.isActive() || !m_unstored.isEmpty(); }
    // Stores the read waiting for its debounce at once: the process is ending.
    void storePending();

    // At exit: timers and the pending store stop, listeners go, the database closes.
    void dispose();

Q_SIGNALS:
    void changed();
    // A new list was published (the current items first come from items()).
    void itemsPublished(const QList<ClipboardHistoryItem> &items);
    void scrollToTopRequested();

private:
    void debouncedAddHistoryItems(ClipboardItems items);
    void storeNextPart();
    // `reload`: the first page is read again after the row.
    bool addHistoryItemToDatabase(const ClipboardContentType &record, const QString &groupId,
                                  bool reload = true);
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
    QList<ClipboardItems> m_unstored; // reads taken from the debounce, stored part by part
    QTimer m_storeStep;
    QTimer m_cleanupTimer;
    static inline ClipboardHistoryProvider *s_instance = nullptr;
};
