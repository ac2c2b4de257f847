#pragma once

#include "core/turn_lock.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <qcorotask.h>

#include <chrono>

// The console texts that tell the two history state holders apart.
struct HistoryMessages
{
    QString refreshFailed;
    QString nextPageFailed;
    QString removeFailed;
    QString clearFailed;
    QString cleanupFailed;
    QString loadedRecords; // between the count and the page number: " 条翻译历史记录（第 "
    QString cleanedRecords; // after the count: " 条过期翻译历史记录"
};

// Lets the adds of one state holder run one after another: look-up, insert or update and the
// refresh that follows form one step.
using HistoryAddQueue = core::TurnLock;

// What the translation and polish history state holders share beyond their record types: the
// paging state, the change signals and the daily clean-up timer. Lives until exit; UI thread only.
class HistoryProviderBase : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 20;
    // How often the old groups are deleted (scaled in tests) and how old they may get.
    static constexpr std::chrono::milliseconds kCleanupInterval = std::chrono::hours(24);
    static constexpr qint64 kRetentionSeconds = 2'592'000; // 30 days

    bool isLoading() const { return m_loading; }
    int currentPage() const { return m_currentPage; }
    int pageSize() const { return kPageSize; }
    int totalCount() const { return m_totalCount; }
    bool hasMore() const { return m_hasMore; }
    const QString &searchText() const { return m_searchText; }
    const QString &timeFilter() const { return m_timeFilter; }
    bool isCleanupTimerActive() const { return m_cleanupTimer.isActive(); }
    // Why the last refresh could not read the store (empty: it could). The list is then not
    // what the store holds, and the page says so instead of showing it as empty.
    const QString &loadError() const { return m_loadError; }
    // Why the last answer could not be stored (empty: it was).
    const QString &saveError() const { return m_saveError; }

Q_SIGNALS:
    void changed();
    // A newly loaded list of groups was published (read it with groups()).
    void groupsEmitted();

protected:
    HistoryProviderBase(HistoryMessages messages, QObject *parent);
    ~HistoryProviderBase() override;

    // Started once from the event loop right after construction, then every kCleanupInterval.
    virtual QCoro::Task<> cleanupOldItems() = 0;
    void stopCleanupTimer() { m_cleanupTimer.stop(); }
    // Records the outcome of storing an answer; the first failure after a success is told to the
    // user once (the answers are lost otherwise without a word).
    void setSaveError(const QString &error);

    HistoryMessages m_messages;
    HistoryAddQueue m_addQueue;
    bool m_loading = false;
    int m_currentPage = 0;
    int m_totalCount = 0;
    bool m_hasMore = true;
    QString m_searchText;
    QString m_timeFilter = QStringLiteral("all");
    QString m_loadError;
    QString m_saveError;
    // Counts loads: a load that a later one superseded leaves the state to it.
    quint64 m_loadRun = 0;

private:
    QTimer m_cleanupTimer;
};
