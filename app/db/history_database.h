/*
 * Gives a history table typed groups in place of flat rows: a group's entries are packed into one
 * JSON text on the way to HistoryStore and unpacked on the way back. Writes go through toRow, and
 * reads through toHistoryGroup, which marks a group whose text can't be decoded instead of failing
 * the read. Storage errors pass on to the caller unchanged. The methods are coroutines in form,
 * but none of them awaits, so the SQL runs to its end on the calling thread.
 */
#pragma once

#include "core/json.h"
#include "db/history_store.h"

#include <QDebug>
#include <qcorotask.h>

// The operations both history stores share, on their own records: Group has id, originalText
// and createdAt, its entries are the list at Results, and Entry reads and writes its JSON.
// The base of TranslationHistoryDatabase and PolishHistoryDatabase; UI thread only.
template <typename Group, typename Entry, QList<Entry> Group::*Results>
class HistoryDatabase
{
public:
    static constexpr int kPageSize = HistoryStore::kPageSize;

    const QString &filePath() const { return m_store.filePath(); }

    // Pages count from 0. The arguments are taken by value, as in the other coroutines here, so
    // that the coroutine frame holds its own copies.
    QCoro::Task<Result<QList<Group>>> queryPage(int pageIndex, std::optional<QString> searchText,
                                                std::optional<QString> timeFilter)
    {
        Result<QList<HistoryGroupRow>> rows = m_store.queryPage(pageIndex, searchText, timeFilter);
        if (!rows)
            co_return rows.error();
        QList<Group> groups;
        groups.reserve(rows->size());
        // A damaged row doesn't cost the page: it comes back as a group without entries, with
        // resultsUnreadable set.
        for (const HistoryGroupRow &row : *rows)
            groups.append(toHistoryGroup(row));
        co_return groups;
    }

    QCoro::Task<Result<int>> getFilteredCount(std::optional<QString> searchText,
                                              std::optional<QString> timeFilter)
    {
        co_return m_store.filteredCount(searchText, timeFilter);
    }

    QCoro::Task<Result<qint64>> insertGroup(Group group) { co_return m_store.insert(toRow(group)); }

    // The row is chosen by the id argument; group.id is ignored, so an update can't give a group
    // another id. An unknown id is no error and gives 0 changed rows.
    QCoro::Task<Result<int>> updateGroup(QString id, Group group)
    {
        co_return m_store.update(id, toRow(group));
    }

    QCoro::Task<Result<std::optional<Group>>> findGroupByOriginalText(QString text)
    {
        Result<std::optional<HistoryGroupRow>> row = m_store.findByOriginalText(text);
        if (!row)
            co_return row.error();
        // Two layers: the Result tells whether the query ran, the optional inside it whether a row
        // matched. Hence the double dereference below.
        if (!*row)
            co_return std::optional<Group>();
        co_return std::optional<Group>(toHistoryGroup(**row));
    }

    // Whether a group with that id exists (a new group's id must be free).
    QCoro::Task<Result<bool>> containsGroup(QString id) { co_return m_store.contains(id); }

    QCoro::Task<Result<int>> deleteGroup(QString id) { co_return m_store.remove(id); }

    QCoro::Task<Result<int>> clearAllGroups() { co_return m_store.clear(); }

    QCoro::Task<Result<int>> deleteGroupsBeforeDate(QDateTime time)
    {
        co_return m_store.removeBefore(time);
    }

    static QString serializeResults(const QList<Entry> &entries)
    {
        Json list = Json::array();
        for (const Entry &entry : entries)
            list.push_back(entry.toJson());
        return json::dump(list);
    }

    // The entries of a results column; an unreadable column prints why and gives none (with
    // `unreadable` set when given).
    QList<Entry> deserializeResults(const QString &text, bool *unreadable = nullptr) const
    {
        Result<QList<Entry>> entries = readResults(text);
        // Written on success too, so a flag left true by an earlier call is cleared.
        if (unreadable)
            *unreadable = !entries;
        if (!entries) {
            qDebug().noquote() << m_unreadableMessage + entries.error().message;
            return {};
        }
        return std::move(entries).value();
    }

protected:
    HistoryDatabase(HistoryTable table, QString filePath, Clock &clock, QString unreadableMessage)
        : m_store(std::move(table), std::move(filePath), clock)
        , m_unreadableMessage(std::move(unreadableMessage))
    {}
    // Protected and not virtual: a history can't be deleted through a pointer to this base.
    ~HistoryDatabase() = default;

private:
    // All or nothing: the first bad element rejects the whole column. If the second of three
    // entries is damaged, the result is an error and not a list of one or two, so a shortened list
    // can't pass for the full one. An empty array is valid and gives no entries.
    static Result<QList<Entry>> readResults(const QString &text)
    {
        const std::optional<Json> decoded = json::parse(text);
        if (!decoded)
            return fail(ErrorKind::Parse, QStringLiteral("FormatException: not JSON"));
        if (!decoded->is_array())
            return fail(ErrorKind::Parse, QStringLiteral("not a JSON array"));
        QList<Entry> entries;
        entries.reserve(qsizetype(decoded->size()));
        for (const Json &element : *decoded) {
            if (!element.is_object())
                return fail(ErrorKind::Parse, QStringLiteral("an element is not a JSON object"));
            Result<Entry> entry = Entry::fromJson(element);
            if (!entry)
                return entry.error();
            entries.append(std::move(entry).value());
        }
        return entries;
    }

    // Only the entries need converting. The resultsUnreadable mark is not part of the row; it is
    // worked out anew at each read.
    static HistoryGroupRow toRow(const Group &group)
    {
        return HistoryGroupRow{group.id, group.originalText, group.createdAt,
                               serializeResults(group.*Results)};
    }

    Group toHistoryGroup(const HistoryGroupRow &row) const
    {
        Group group;
        group.id = row.id;
        group.originalText = row.originalText;
        group.createdAt = row.createdAt;
        // Besides the members named above, Group needs a bool resultsUnreadable for this call.
        group.*Results = deserializeResults(row.resultsJson, &group.resultsUnreadable);
        return group;
    }

    HistoryStore m_store;
    QString m_unreadableMessage;
};
