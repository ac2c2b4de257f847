#include "providers/clipboard_history_provider.h"

#include "clipboard/clipboard_manager.h"
#include "core/notifier.h"
#include "core/with_timeout.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool isLink(const QString &trimmedText)
{
    static const QRegularExpression link = Helper::ecmaRegex(
            u"^[@]?[a-zA-Z][a-zA-Z0-9+.-]*://[^\\s]+$"_s, /*multiline=*/false, /*ignoreCase=*/true);
    return link.match(trimmedText).hasMatch();
}

constexpr qint64 kTrimAfterMinutes = 10;
constexpr qint64 kReloadAfterMinutes = 30;
constexpr int kTrimmedCount = 20;
constexpr int kHiddenCount = 40;

// A stored path names the file as stored or, percent-decoded, as it is on disk.
QString localPathOf(const QString &storedPath)
{
    if (QFileInfo::exists(storedPath))
        return storedPath;
    return QUrl::fromPercentEncoding(storedPath.toUtf8());
}

} // namespace

ClipboardHistoryProvider::ClipboardHistoryProvider(ClipboardManager &manager,
                                                   ClipboardSource clipboard,
                                                   FeatureSwitch featureEnabled,
                                                   DatabaseSource database, Clock &clock,
                                                   QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_clipboard(std::move(clipboard))
    , m_featureEnabled(std::move(featureEnabled))
    , m_databaseSource(std::move(database))
    , m_clock(clock)
    , m_lastUserActivity(clock.now())
    , m_copies(clock, [this] {
        refreshData(true);
        publish();
    })
{
    s_instance = this;
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(intervals::scaled(kDebounce));
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        if (m_waiting)
            m_copies.append(*std::exchange(m_waiting, std::nullopt));
    });
    connect(&m_copies, &ClipboardCopyQueue::changed, this, &ClipboardHistoryProvider::changed);
    connect(&m_copies, &ClipboardCopyQueue::scrollToTopRequested, this,
            &ClipboardHistoryProvider::notifyScrollToTop);
    m_reloadRetry.setSingleShot(true);
    connect(&m_reloadRetry, &QTimer::timeout, this, [this] {
        refreshData(false);
        publish();
        Q_EMIT changed();
    });
    m_memoryTimer.setInterval(intervals::scaled(kMemoryCheckInterval));
    connect(&m_memoryTimer, &QTimer::timeout, this,
            &ClipboardHistoryProvider::checkMemoryOptimization);
    m_cleanupTimer.setInterval(intervals::scaled(kCleanupInterval));
    connect(&m_cleanupTimer, &QTimer::timeout, this, &ClipboardHistoryProvider::cleanupOldItems);
}

ClipboardHistoryProvider::~ClipboardHistoryProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

ClipboardHistoryProvider &ClipboardHistoryProvider::instance()
{
    Q_ASSERT_X(s_instance, "ClipboardHistoryProvider", "created by the root");
    return *s_instance;
}

void ClipboardHistoryProvider::init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // Decided once: switching the feature on later stores nothing until the next start.
    if (!m_featureEnabled || !m_featureEnabled() || !m_databaseSource)
        return;
    m_database = m_databaseSource();
    if (!m_database)
        return;
    m_copies.setDatabase(m_database);
    refreshData(true); // the first statement opens or creates the file
    publish();
    cleanupOldItems();
    m_cleanupTimer.start();
}

QCoro::Task<bool> ClipboardHistoryProvider::checkClipboard(bool record)
{
    if (!m_clipboard || !m_clipboard())
        co_return false;
    auto reading =
            core::withTimeout(m_manager.checkClipboardContentType(), intervals::scaled(kReadLimit));
    const std::optional<ClipboardItems> read = co_await std::move(reading);
    if (!read) {
        qDebug().noquote() << u"剪贴板检查超时"_s;
        co_return false;
    }
    if (read->isEmpty())
        co_return false;

    // The records are shared with every caller of this read: their kind changes for all.
    ClipboardItems kept;
    bool secret = false;
    for (const ClipboardRecord &item : *read) {
        secret = secret || item->secret;
        if (item->contentType == ContentType::text) {
            const QString trimmed = item->text ? Helper::trimmed(*item->text) : QString();
            if (trimmed.isEmpty())
                continue;
            if (Helper::isCode(*item->text))
                item->contentType = ContentType::code;
            else if (isLink(trimmed))
                item->contentType = ContentType::link;
        }
        kept.append(item);
    }
    m_latestContents = kept;
    m_latestContent = kept.isEmpty() ? nullptr : kept.first();

    // A password manager's secret may be pasted from memory but is never written to disk.
    if (!kept.isEmpty() && record && !secret && m_featureEnabled && m_featureEnabled())
        debouncedAddHistoryItems(std::move(kept));
    co_return true;
}

void ClipboardHistoryProvider::debouncedAddHistoryItems(ClipboardItems items)
{
    m_waiting = std::move(items);
    m_debounce.start(intervals::scaled(kDebounce));
}

void ClipboardHistoryProvider::storePending()
{
    m_debounce.stop();
    m_copies.storeAll(std::exchange(m_waiting, std::nullopt));
}

QString ClipboardHistoryProvider::storeFile() const
{
    return m_database ? m_database->filePath() : QString();
}

QList<ClipboardHistoryItem>
ClipboardHistoryProvider::convert(const QList<ClipboardItem> &rows) const
{
    QList<ClipboardHistoryItem> converted;
    converted.reserve(rows.size());
    for (const ClipboardItem &row : rows)
        converted.append(ClipboardDatabase::toHistoryItem(row));
    return converted;
}

bool ClipboardHistoryProvider::refreshData(bool reset)
{
    if (reset)
        m_currentPage = 0;
    const auto failed = [this](const std::optional<Error> &error) {
        m_items.clear();
        m_loadFailure = error;
        m_loadError = error ? error->message : QString();
        if (error)
            qWarning().noquote() << u"clipboard history: the store cannot be read:"_s
                                 << error->message;
        // Another program's lock goes away by itself: the list is read again then.
        if (error && ClipboardDatabase::lockedElsewhere(*error))
            m_reloadRetry.start(intervals::scaled(ClipboardCopyQueue::kLockRetry));
        return false;
    };
    if (!m_database)
        return failed(std::nullopt); // storage is off: nothing to read, nothing wrong
    // The filters say the range in force at once, whenever the list is read.
    if (!m_showFavoritesOnly)
        applyTimeRange();
    // A read now could meet the commit of a write of ours under way, which locks the file on a
    // slow disk: the list is read once the store's thread says it is done.
    if (m_copies.isWriting()) {
        m_copies.listAfterWrites();
        return false;
    }
    m_copies.noticeStoreFileChange();
    if (m_showFavoritesOnly) {
        Result<QList<ClipboardItem>> favorites = m_database->getFavorites();
        if (!favorites)
            return failed(favorites.error());
        m_hasMore = false;
        m_items = convert(*favorites);
        m_loadError.clear();
        m_loadFailure.reset();
        return true;
    }
    QList<ClipboardItem> rows;
    bool more = true;
    for (int page = 0; page <= m_currentPage; ++page) {
        Result<QList<ClipboardItem>> read = m_database->queryPage(page, m_filters);
        if (!read)
            return failed(read.error());
        rows.append(*read);
        if (read->size() < kPageSize) {
            more = false;
            break;
        }
    }
    m_hasMore = more;
    m_items = convert(rows);
    m_loadError.clear();
    m_loadFailure.reset();
    return true;
}

ClipboardDateBounds ClipboardHistoryProvider::presetBounds(ClipboardTimeRange range,
                                                           const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QDateTime midnight(local.date(), QTime(0, 0));
    constexpr qint64 kDay = 24 * 3600;
    // Ranges up to now stay open at the end: what is copied later belongs to them.
    switch (range) {
    case ClipboardTimeRange::all:
    case ClipboardTimeRange::custom:
        return {};
    case ClipboardTimeRange::today:
        return {midnight, std::nullopt};
    case ClipboardTimeRange::yesterday:
        return {QDateTime(local.date().addDays(-1), QTime(0, 0)), midnight};
    case ClipboardTimeRange::last7Days:
        return {local.addSecs(-7 * kDay), std::nullopt};
    case ClipboardTimeRange::last30Days:
        return {local.addSecs(-30 * kDay), std::nullopt};
    }
    return {};
}

void ClipboardHistoryProvider::applyTimeRange()
{
    if (m_timeRange == ClipboardTimeRange::custom)
        return;
    const ClipboardDateBounds bounds = presetBounds(m_timeRange, m_clock.now());
    m_filters.startDate = bounds.start;
    m_filters.endDate = bounds.end;
}

void ClipboardHistoryProvider::loadMore()
{
    if (!m_hasMore || m_loadingMore)
        return;
    m_loadingMore = true;
    Q_EMIT changed();
    if (m_showFavoritesOnly) {
        // Only a cut list of favorites has more: they are read whole again.
        refreshData(false);
        publish();
    } else if (m_database) {
        m_copies.settle();
        // The next page reads with the bounds the list was read with.
        const Result<QList<ClipboardItem>> read =
                m_database->queryPage(m_currentPage + 1, m_filters);
        // An unreadable page leaves the list and the page index as they were.
        if (read) {
            ++m_currentPage;
            m_hasMore = read->size() == kPageSize;
            m_items.append(convert(*read));
            publish();
        }
    }
    m_loadingMore = false;
    Q_EMIT changed();
}

void ClipboardHistoryProvider::search(const QString &text)
{
    m_searchQuery = Helper::trimmed(text);
    m_filters.searchQuery =
            m_searchQuery.isEmpty() ? std::nullopt : std::optional<QString>(m_searchQuery);
    refreshData(true);
    publish();
    Q_EMIT changed();
}

void ClipboardHistoryProvider::clearSearch()
{
    m_searchQuery.clear();
    m_filters.searchQuery.reset();
    refreshData(true);
    Q_EMIT changed();
    publish();
}

void ClipboardHistoryProvider::filterByContentType(std::optional<ContentType> type)
{
    m_filters.contentType = type;
    refreshData(true);
    Q_EMIT changed();
    publish();
}

void ClipboardHistoryProvider::filterByTimeRange(std::optional<QDateTime> start,
                                                 std::optional<QDateTime> end)
{
    m_timeRange = start || end ? ClipboardTimeRange::custom : ClipboardTimeRange::all;
    m_filters.startDate = std::move(start);
    m_filters.endDate = std::move(end);
    refreshData(true);
    Q_EMIT changed();
    publish();
}

void ClipboardHistoryProvider::filterByTimeRange(ClipboardTimeRange range)
{
    if (range == ClipboardTimeRange::custom && m_timeRange != ClipboardTimeRange::custom)
        return; // custom bounds come with filterByTimeRange(start, end)
    m_timeRange = range;
    refreshData(true);
    Q_EMIT changed();
    publish();
}

void ClipboardHistoryProvider::refreshTimeRange()
{
    if (!m_database || m_showFavoritesOnly || m_timeRange == ClipboardTimeRange::all
        || m_timeRange == ClipboardTimeRange::custom)
        return;
    const ClipboardDateBounds bounds = presetBounds(m_timeRange, m_clock.now());
    if (bounds.start == m_filters.startDate && bounds.end == m_filters.endDate)
        return;
    refreshData(true);
    Q_EMIT changed();
    publish();
}

void ClipboardHistoryProvider::toggleShowFavoritesOnly(bool value)
{
    m_showFavoritesOnly = value;
    refreshData(true);
    Q_EMIT changed();
    publish();
}

bool ClipboardHistoryProvider::followStoreFile()
{
    if (!m_copies.noticeStoreFileChange())
        return false;
    // The entry asked for belonged to the file that went: the list shows the one there now.
    refreshData(true);
    publish();
    Q_EMIT changed();
    return true;
}

bool ClipboardHistoryProvider::canTouchEntries()
{
    // The user's own act goes after the writes of ours under way: read or written now, it could
    // meet their lock and fail.
    m_copies.settle();
    return m_database && !followStoreFile();
}

bool ClipboardHistoryProvider::toggleMark(const QString &id, bool ClipboardItem::*mark)
{
    if (!canTouchEntries())
        return false;
    const Result<std::optional<ClipboardItem>> row = m_database->findItemById(id);
    if (!row || !*row)
        return false;
    ClipboardItemsCompanion change;
    if (mark == &ClipboardItem::isFavorite)
        change.isFavorite = !((**row).*mark);
    else
        change.isPinned = !((**row).*mark);
    change.updatedAt = m_copies.stamp();
    const Result<int> updated = m_database->updateItem(id, change);
    if (!updated || *updated == 0)
        return false;
    refreshData(false);
    publish();
    Q_EMIT changed();
    return true;
}

bool ClipboardHistoryProvider::toggleFavorite(const QString &id)
{
    return toggleMark(id, &ClipboardItem::isFavorite);
}

bool ClipboardHistoryProvider::togglePin(const QString &id)
{
    return toggleMark(id, &ClipboardItem::isPinned);
}

bool ClipboardHistoryProvider::deleteHistoryItem(const QString &id)
{
    if (!canTouchEntries())
        return false;
    const Result<int> deleted = m_database->deleteItem(id);
    if (!deleted || *deleted == 0)
        return false;
    refreshData(false);
    publish();
    Q_EMIT changed();
    return true;
}

bool ClipboardHistoryProvider::copyToClipboard(const QString &id)
{
    if (!canTouchEntries())
        return false;
    const Result<std::optional<ClipboardItem>> row = m_database->findItemById(id);
    if (!row || !*row)
        return false;
    const std::shared_ptr<Clipboard> clipboard = m_clipboard ? m_clipboard() : nullptr;
    if (!clipboard)
        return false;
    const ClipboardHistoryItem item = ClipboardDatabase::toHistoryItem(**row);
    switch (item.contentType) {
    case ContentType::text:
    case ContentType::code:
    case ContentType::link:
        clipboard->setText(item.textContent.value_or(QString()));
        break;
    case ContentType::file:
        if (!item.filePath)
            return false;
        clipboard->setText(*item.filePath); // as stored, percent-encoded
        break;
    case ContentType::image: {
        // The store keeps only the image's path: its data is read back from the file.
        if (!item.filePath)
            return false;
        const QString local = localPathOf(*item.filePath);
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        if (QImage::fromData(bytes).isNull())
            return false;
        clipboard->setImageFile(QUrl::fromLocalFile(local), bytes);
        break;
    }
    }
    if (Notifier *notifier = Notifier::current())
        notifier->showToast(localizedText(u"copied_to_clipboard"_s));

    ClipboardItemsCompanion touched;
    touched.updatedAt = m_copies.stamp();
    // The clipboard holds the entry now; a failed time update only leaves its place in the list.
    // It is written on the store's thread, after the copies handed over before it.
    m_copies.write<bool>(
            [id, touched](ClipboardDatabase &db) { return bool(db.updateItem(id, touched)); });
    return true;
}

void ClipboardHistoryProvider::markUserActive()
{
    m_lastUserActivity = m_clock.now();
    startMemoryCheckTimer();
}

void ClipboardHistoryProvider::startMemoryCheckTimer()
{
    if (m_memoryTimer.isActive())
        return;
    m_memoryTimer.start(intervals::scaled(kMemoryCheckInterval));
}

void ClipboardHistoryProvider::stopMemoryCheckTimer()
{
    // Only the check: a store waiting on its debounce still runs while the page is shown.
    m_memoryTimer.stop();
}

bool ClipboardHistoryProvider::cutTo(int count, int page)
{
    if (m_items.size() <= count)
        return false;
    m_items = m_items.first(count);
    m_currentPage = page;
    // The entries cut off come back through the next page, as the page scrolls down.
    m_hasMore = true;
    return true;
}

void ClipboardHistoryProvider::clearMemoryCache()
{
    cutTo(kHiddenCount, kHiddenCount / kPageSize - 1);
}

void ClipboardHistoryProvider::checkMemoryOptimization()
{
    const qint64 minutes = m_lastUserActivity.secsTo(m_clock.now()) / 60;
    if (minutes > kTrimAfterMinutes && cutTo(kTrimmedCount, 0))
        publish();
    if (minutes > kReloadAfterMinutes && m_currentPage > 0) {
        refreshData(true);
        publish();
    }
}

void ClipboardHistoryProvider::cleanupOldItems()
{
    if (!m_database)
        return;
    qDebug().noquote() << u"✅ 开始清理过期数据"_s;
    // On the store's thread, after the copies handed over before it; what went is said here.
    const QDateTime now = m_clock.now();
    m_copies.write<int>(
            [now](ClipboardDatabase &db) {
                const Result<int> deleted = db.cleanupOldItems(now);
                return deleted ? *deleted : 0;
            },
            [](std::optional<int> deleted) {
                if (deleted && *deleted > 0)
                    qDebug().noquote()
                            << u"✅ 清理了 "_s + QString::number(*deleted) + u" 条过期记录"_s;
            });
}

void ClipboardHistoryProvider::dispose()
{
    m_memoryTimer.stop();
    m_debounce.stop();
    m_waiting.reset();
    m_reloadRetry.stop();
    disconnect(this, &ClipboardHistoryProvider::scrollToTopRequested, nullptr, nullptr);
    disconnect(this, &ClipboardHistoryProvider::itemsPublished, nullptr, nullptr);
    m_cleanupTimer.stop();
    m_copies.dispose(); // a write under way ends with the store's thread, unheard
    if (m_database)
        m_database->close();
    m_database = nullptr;
    disconnect(this, &ClipboardHistoryProvider::changed, nullptr, nullptr);
}
