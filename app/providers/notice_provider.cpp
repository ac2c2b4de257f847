/*
 * Fetches the notice list from the service and merges it with the read ids kept in the local
 * store. A fetch replaces the list, then sets each flag from the store, and emits changed() once
 * at its start and once at its end. Marking a notice goes the other way: the flag in memory first,
 * then the store, then changed().
 */
#include "providers/notice_provider.h"

#include "core/detach.h"
#include "db/notice_db.h"
#include "services/api_client.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// All or nothing: one malformed element fails the whole list, so a partly read reply is never
// shown. An empty array gives an empty list, not an error. The caller has already checked that the
// reply is an array.
Result<QList<Notice>> readNotices(const Json &reply)
{
    QList<Notice> notices;
    for (const Json &element : reply) {
        if (!element.is_object())
            return fail(ErrorKind::Parse, u"a notice is not an object"_s);
        Result<Notice> notice = Notice::fromJson(element);
        if (!notice)
            return notice.error();
        notices.append(std::move(notice).value());
    }
    return notices;
}

} // namespace

NoticeProvider::NoticeProvider(ApiClient &client, NoticeDb &store, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_store(store)
{
    s_instance = this;
    // Started last, when the members it uses are set. A QCoro task runs at once up to its first
    // suspension, so the first changed() is emitted before a caller can connect to this object.
    core::detach(fetchNotices());
}

NoticeProvider::~NoticeProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

NoticeProvider *NoticeProvider::instance()
{
    return s_instance;
}

QCoro::Task<> NoticeProvider::fetchNotices()
{
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();

    auto getting = m_client.get(QString(kNoticesPath));
    const Json reply = co_await std::move(getting);
    if (reply.is_array()) {
        Result<QList<Notice>> notices = readNotices(reply);
        if (notices) {
            m_notices = std::move(notices).value();
            auto applying = applyReadState();
            co_await std::move(applying);
            m_error.reset();
        } else {
            // The previous list stays.
            m_error = u"获取通知失败: "_s + notices.error().message;
            qDebug().noquote() << *m_error;
        }
    } else {
        // No reply (already reported) or not a list.
        m_notices.clear();
        m_error.reset();
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> NoticeProvider::refresh()
{
    auto fetching = fetchNotices();
    co_await std::move(fetching);
}

QCoro::Task<> NoticeProvider::applyReadState()
{
    auto reading = m_store.getReadNoticeIds();
    const QStringList read = co_await std::move(reading);
    // Overwrites the flag in both directions: a notice whose id is not stored becomes unread. It
    // emits nothing itself; the fetch does so afterwards.
    for (Notice &notice : m_notices)
        notice.isRead = read.contains(notice.id);
}

QCoro::Task<int> NoticeProvider::getUnreadCount()
{
    auto reading = m_store.getReadNoticeIds();
    const QStringList read = co_await std::move(reading);
    int unread = 0;
    // Counts over the loaded notices, so stored ids of notices no longer listed have no effect:
    // with notices a, b, c and stored ids a, x the result is 2. The flags are left alone.
    for (const Notice &notice : std::as_const(m_notices))
        unread += read.contains(notice.id) ? 0 : 1;
    co_return unread;
}

int NoticeProvider::getCurrentUnreadCount() const
{
    return int(std::count_if(m_notices.cbegin(), m_notices.cend(),
                             [](const Notice &notice) { return !notice.isRead; }));
}

QCoro::Task<> NoticeProvider::markAsRead(QString id)
{
    const auto it = std::find_if(m_notices.begin(), m_notices.end(),
                                 [&id](const Notice &notice) { return notice.id == id; });
    if (it == m_notices.end() || it->isRead)
        co_return;
    // Set before the write is awaited, so a second call for the same notice meanwhile returns
    // early. The iterator must not be used after the await, since a fetch may have replaced the
    // list by then.
    it->isRead = true;
    auto adding = m_store.addReadNoticeId(id);
    co_await std::move(adding);
    Q_EMIT changed();
}

QCoro::Task<> NoticeProvider::markAllAsRead()
{
    QStringList ids;
    for (Notice &notice : m_notices) {
        if (notice.isRead)
            continue;
        notice.isRead = true;
        ids.append(notice.id);
    }
    // With nothing unread there is no write and no signal; otherwise the ids gathered above go to
    // the store in one call.
    if (ids.isEmpty())
        co_return;
    auto adding = m_store.addReadNoticeIds(ids);
    co_await std::move(adding);
    Q_EMIT changed();
}
