#pragma once

#include "db/base_db.h"

#include <QStringList>
#include <qcorotask.h>

// The ids of the notices read on this machine, under "read-notice-ids" in the shared box, as the
// JSON text of an array in the order they were marked. Ids are only ever appended. Failures never
// reach the caller: they are printed, reads then give an empty list and writes are dropped.
// One instance, lives until exit; UI thread only.
class NoticeDb final : public BaseDb
{
public:
    static constexpr QLatin1StringView kReadNoticeIdsKey{"read-notice-ids"};

    static NoticeDb &instance();

    QCoro::Task<QStringList> getReadNoticeIds();
    QCoro::Task<> addReadNoticeId(QString id);
    // Appends the ids not yet stored, in their order.
    QCoro::Task<> addReadNoticeIds(QStringList ids);
    QCoro::Task<> saveReadNoticeIds(QStringList ids);
};
