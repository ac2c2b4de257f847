#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "db/sqlite_file.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSqlDatabase;

// One row of a history table: the group's id, original text, creation time (whole seconds) and
// its entries as JSON text.
struct HistoryGroupRow
{
    QString id;
    QString originalText;
    QDateTime createdAt;
    QString resultsJson;

    bool operator==(const HistoryGroupRow &) const = default;
};

// What tells the two history files apart.
struct HistoryTable
{
    QString name; // "translation_history_groups"
    QString resultsColumn; // "translation_results_json"
    QStringList indexStatements;
};

// The SQL of one history file: a table of groups keyed by id, searched by original text, paged
// newest first. One named connection, opened (and for a new file given its schema) at the first
// statement; every outside value is a bound parameter. Synchronous; UI thread only.
class HistoryStore
{
public:
    static constexpr int kPageSize = 20;

    HistoryStore(HistoryTable table, QString filePath, Clock &clock);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    const QString &filePath() const { return m_file.filePath(); }

    Result<QList<HistoryGroupRow>> queryPage(int pageIndex,
                                             const std::optional<QString> &searchText,
                                             const std::optional<QString> &timeFilter);
    Result<int> filteredCount(const std::optional<QString> &searchText,
                              const std::optional<QString> &timeFilter);
    // Fails when a row with the id exists; gives the new row id.
    Result<qint64> insert(const HistoryGroupRow &row);
    // Writes original text, creation time and entries of the row with that id.
    Result<int> update(const QString &id, const HistoryGroupRow &row);
    Result<std::optional<HistoryGroupRow>> findByOriginalText(const QString &text);
    Result<bool> contains(const QString &id);
    Result<int> remove(const QString &id);
    Result<int> clear();
    // Rows created strictly before the time, compared in whole seconds.
    Result<int> removeBefore(const QDateTime &time);

private:
    struct Conditions
    {
        QString where;
        QList<QVariant> values;
    };
    Conditions baseConditions(const std::optional<QString> &searchText,
                              const std::optional<QString> &timeFilter) const;
    Result<void> open();
    Result<int> write(const QString &statement, const QList<QVariant> &values,
                      qint64 *insertId = nullptr);

    HistoryTable m_table;
    SqliteFile m_file;
    Clock &m_clock;
};
