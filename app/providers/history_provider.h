#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "providers/history_provider_base.h"

#include <QDebug>
#include <qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>

// The paging, search, filter, removal, add and clean-up steps of a history state holder over one
// of the history stores (Database: TranslationHistoryDatabase or PolishHistoryDatabase). The
// holder lives until exit, which is what lets its coroutines keep `this` across awaits.
template <typename Database, typename Group, typename Entry, QList<Entry> Group::*Results>
class HistoryProvider : public HistoryProviderBase
{
public:
    const QList<Group> &groups() const { return m_groups; }
    // The store's file, named when it cannot be read.
    const QString &storeFile() const { return m_database.filePath(); }

    // Delivers the current groups at once, then every list published later, while context lives.
    template <typename Receiver>
    QMetaObject::Connection groupsStream(const QObject *context, Receiver receiver)
    {
        receiver(m_groups);
        return connect(this, &HistoryProviderBase::groupsEmitted, context,
                       [this, receiver]() mutable { receiver(m_groups); });
    }

    QCoro::Task<> initLoad()
    {
        m_searchText.clear();
        m_timeFilter = QStringLiteral("all");
        auto refreshing = refreshData(true);
        co_await std::move(refreshing);
    }

    QCoro::Task<> setSearch(QString text)
    {
        m_searchText = std::move(text);
        auto refreshing = refreshData(true);
        co_await std::move(refreshing);
    }

    QCoro::Task<> setTimeFilter(QString filter)
    {
        m_timeFilter = std::move(filter);
        auto refreshing = refreshData(true);
        co_await std::move(refreshing);
    }

    QCoro::Task<> loadMore()
    {
        if (m_loading || !m_hasMore)
            co_return;
        auto loading = loadNextPage();
        co_await std::move(loading);
    }

    // page counts from 1; the groups of pages 1 to page are loaded.
    QCoro::Task<> goToPage(int page)
    {
        if (page < 1 || m_loading)
            co_return;
        m_currentPage = page - 1;
        auto refreshing = refreshData(false);
        co_await std::move(refreshing);
    }

    // Whether the store deleted the group (failures are printed, never raised).
    QCoro::Task<bool> removeHistoryGroupById(QString id)
    {
        auto deleting = m_database.deleteGroup(std::move(id));
        const Result<int> deleted = co_await std::move(deleting);
        if (!deleted) {
            qDebug().noquote() << m_messages.removeFailed + deleted.error().message;
            co_return false;
        }
        auto refreshing = refreshData(true);
        co_await std::move(refreshing);
        co_return true;
    }

protected:
    HistoryProvider(Database &database, Clock &clock, HistoryMessages messages, QObject *parent)
        : HistoryProviderBase(std::move(messages), parent)
        , m_database(database)
        , m_clock(clock)
    {}

    // Stores the entry in the newest group of the original text, in place of the first entry
    // that `replaces` picks (else at the end), or in a new group; then refreshes from page 0.
    // Adds of one holder run one after another, so answers arriving together make one group.
    // A failure prints failureMessage and the error.
    QCoro::Task<> addEntry(QString originalText, Entry entry,
                           std::function<bool(const Entry &)> replaces, QString failureMessage)
    {
        auto waiting = m_addQueue.acquire();
        co_await std::move(waiting);
        auto storing = storeEntry(std::move(originalText), std::move(entry), std::move(replaces));
        const Result<void> stored = co_await std::move(storing);
        if (stored) {
            setSaveError(QString());
            auto refreshing = refreshData(true);
            co_await std::move(refreshing);
        } else {
            qDebug().noquote() << failureMessage + stored.error().message;
            setSaveError(stored.error().message);
        }
        m_addQueue.release();
    }

    QCoro::Task<Result<int>> clearStore()
    {
        auto clearing = m_database.clearAllGroups();
        Result<int> cleared = co_await std::move(clearing);
        if (!cleared)
            qDebug().noquote() << m_messages.clearFailed + cleared.error().message;
        co_return cleared;
    }

    void publish(QList<Group> groups)
    {
        m_groups = std::move(groups);
        Q_EMIT groupsEmitted();
    }

    QCoro::Task<> cleanupOldItems() override
    {
        auto deleting =
                m_database.deleteGroupsBeforeDate(m_clock.now().addSecs(-kRetentionSeconds));
        const Result<int> deleted = co_await std::move(deleting);
        if (!deleted)
            qDebug().noquote() << m_messages.cleanupFailed + deleted.error().message;
        else if (*deleted > 0)
            qDebug().noquote() << QStringLiteral("✅ 清理了 ") + QString::number(*deleted)
                            + m_messages.cleanedRecords;
    }

    Database &m_database;
    Clock &m_clock;
    QList<Group> m_groups;

private:
    std::optional<QString> search() const
    {
        return m_searchText.isEmpty() ? std::nullopt : std::optional<QString>(m_searchText);
    }

    void printLoaded(qsizetype count) const
    {
        qDebug().noquote() << QStringLiteral("✅ 加载了 ") + QString::number(count)
                        + m_messages.loadedRecords + QString::number(m_currentPage + 1)
                        + QStringLiteral(" 页）");
    }

    QCoro::Task<Result<void>> storeEntry(QString originalText, Entry entry,
                                         std::function<bool(const Entry &)> replaces)
    {
        auto finding = m_database.findGroupByOriginalText(originalText);
        Result<std::optional<Group>> found = co_await std::move(finding);
        if (!found)
            co_return found.error();
        // A group whose stored entries cannot be read is left as it is: written back, it would
        // lose them. The answer starts a newer group, which later look-ups find first.
        if (*found && (*found)->resultsUnreadable)
            qDebug().noquote() << QStringLiteral("⚠️ 历史记录 ") + (*found)->id
                            + QStringLiteral(" 的结果无法读取，已保留原记录并新建分组");
        if (*found && !(*found)->resultsUnreadable) {
            Group group = std::move(**found);
            QList<Entry> &entries = group.*Results;
            const auto it = std::find_if(entries.begin(), entries.end(), replaces);
            if (it != entries.end())
                *it = std::move(entry);
            else
                entries.append(std::move(entry));
            // The group keeps its id and creation time, and so its place in the list.
            auto updating = m_database.updateGroup(group.id, group);
            const Result<int> updated = co_await std::move(updating);
            if (!updated)
                co_return updated.error();
            co_return {};
        }
        // Two groups made within one millisecond would share an id: take the next free one.
        qint64 idNumber = m_clock.nowMs();
        for (;;) {
            auto checking = m_database.containsGroup(QString::number(idNumber));
            const Result<bool> taken = co_await std::move(checking);
            if (!taken)
                co_return taken.error();
            if (!*taken)
                break;
            ++idNumber;
        }
        Group group;
        group.id = QString::number(idNumber);
        group.originalText = std::move(originalText);
        group.createdAt = m_clock.now();
        (group.*Results).append(std::move(entry));
        auto inserting = m_database.insertGroup(std::move(group));
        const Result<qint64> inserted = co_await std::move(inserting);
        if (!inserted)
            co_return inserted.error();
        co_return {};
    }

    QCoro::Task<> refreshData(bool reset)
    {
        const quint64 run = ++m_loadRun;
        m_loading = true;
        Q_EMIT changed();
        if (reset)
            m_currentPage = 0;
        const int lastPage = m_currentPage;
        const std::optional<QString> searchText = search();
        const QString filter = m_timeFilter;

        std::optional<Error> error;
        QList<Group> list;
        if (reset) {
            auto counting = m_database.getFilteredCount(searchText, filter);
            const Result<int> count = co_await std::move(counting);
            if (run != m_loadRun)
                co_return; // superseded: the newer load owns the state
            if (count)
                m_totalCount = *count;
            else
                error = count.error();
        }
        for (int page = 0; !error && page <= lastPage; ++page) {
            auto querying = m_database.queryPage(page, searchText, filter);
            Result<QList<Group>> groups = co_await std::move(querying);
            if (!groups)
                error = groups.error();
            else
                list += std::move(groups).value();
        }
        if (run != m_loadRun)
            co_return;
        if (error) {
            m_hasMore = false;
            m_loadError = error->message;
            qDebug().noquote() << m_messages.refreshFailed + error->message;
        } else {
            m_loadError.clear();
            m_hasMore = qint64(lastPage + 1) * kPageSize < m_totalCount;
            publish(std::move(list));
            printLoaded(m_groups.size());
        }
        m_loading = false;
        Q_EMIT changed();
    }

    QCoro::Task<> loadNextPage()
    {
        const quint64 run = ++m_loadRun;
        m_loading = true;
        Q_EMIT changed();
        ++m_currentPage;
        auto querying = m_database.queryPage(m_currentPage, search(), m_timeFilter);
        Result<QList<Group>> page = co_await std::move(querying);
        if (run != m_loadRun)
            co_return;
        if (page) {
            m_hasMore = qint64(m_currentPage + 1) * kPageSize < m_totalCount;
            const qsizetype count = page->size();
            publish(m_groups + std::move(page).value());
            printLoaded(count);
        } else {
            --m_currentPage;
            m_hasMore = false;
            qDebug().noquote() << m_messages.nextPageFailed + page.error().message;
        }
        m_loading = false;
        Q_EMIT changed();
    }
};
