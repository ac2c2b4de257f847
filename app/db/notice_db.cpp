/*
 * Keeps the ids of read notices as a single value of the shared box and turns failures into
 * printed lines. The ids are encoded twice: the array is dumped to text, and that text is stored
 * as a JSON string. Saving replaces the whole list, while adding merges into the stored list
 * within one update of the box.
 */
#include "db/notice_db.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// The stored value is the JSON text of an array; each element is taken in its text form.
Result<QStringList> decodeIds(const std::optional<Json> &stored)
{
    // A missing or null value means nothing was read yet, which is no error.
    if (!stored || stored->is_null())
        return QStringList();
    // Accepts the array itself as well as its text form, the one encodeIds writes.
    const std::optional<Json> array =
            stored->is_string() ? json::parse(json::toQString(*stored)) : std::optional(*stored);
    if (!array || !array->is_array())
        return fail(ErrorKind::Parse, u"the stored value is not a JSON array"_s);
    QStringList ids;
    // An element that isn't a string is dumped, so the number 12 becomes "12" and equals the text
    // id "12".
    for (const Json &element : *array)
        ids.append(element.is_string() ? json::toQString(element) : json::dump(element));
    return ids;
}

Json encodeIds(const QStringList &ids)
{
    Json array = Json::array();
    for (const QString &id : ids)
        array.push_back(json::str(id));
    return json::str(json::dump(array));
}

void print(const QString &prefix, const QString &message)
{
    qDebug().noquote() << prefix + message;
}

} // namespace

NoticeDb &NoticeDb::instance()
{
    static NoticeDb db;
    return db;
}

QCoro::Task<QStringList> NoticeDb::getReadNoticeIds()
{
    auto reading = getInTask(QString(kReadNoticeIdsKey));
    const Result<std::optional<Json>> stored = co_await std::move(reading);
    // Joins a failed read and an undecodable value into one error, so both print the same prefix
    // and give an empty list.
    Result<QStringList> ids = stored ? decodeIds(*stored) : Result<QStringList>(stored.error());
    if (!ids) {
        print(u"获取已读消息ID失败: "_s, ids.error().message);
        co_return QStringList();
    }
    co_return std::move(ids).value();
}

// Overwrites what is stored without looking at it; ids missing from the argument are lost.
QCoro::Task<> NoticeDb::saveReadNoticeIds(QStringList ids)
{
    auto writing = put(QString(kReadNoticeIdsKey), encodeIds(ids));
    const Result<void> written = co_await std::move(writing);
    if (!written)
        print(u"保存已读消息ID失败: "_s, written.error().message);
}

QCoro::Task<> NoticeDb::addReadNoticeId(QString id)
{
    auto adding = addReadNoticeIds(QStringList{id});
    co_await std::move(adding);
}

QCoro::Task<> NoticeDb::addReadNoticeIds(QStringList ids)
{
    // Affects only which message is printed on failure.
    const bool single = ids.size() == 1;
    // Read, extend and write back in one write of the box, so that two markings that overlap
    // both keep their ids. An unreadable value is replaced by a fresh list.
    auto updating = update(QString(kReadNoticeIdsKey),
                           [ids](std::optional<Json> current) -> Result<std::optional<Json>> {
                               Result<QStringList> decoded = decodeIds(current);
                               QStringList stored = decoded ? *decoded : QStringList();
                               bool added = false;
                               // The list grows during the loop, so repeats within the new ids are
                               // caught too: [a] extended by b, a, b becomes [a, b].
                               for (const QString &id : ids) {
                                   if (stored.contains(id))
                                       continue;
                                   stored.append(id);
                                   added = true;
                               }
                               // With nothing new, the value goes back as it was, and an absent
                               // key stays absent. After a failed decode the fresh list is written
                               // even if no id was added.
                               if (!added && decoded)
                                   return current;
                               return std::optional<Json>(encodeIds(stored));
                           });
    const Result<void> done = co_await std::move(updating);
    if (!done)
        print(single ? u"添加已读消息ID失败: "_s : u"批量添加已读消息ID失败: "_s,
              done.error().message);
}
