#pragma once

#include "db/base_db.h"
#include "models/qr_history_item.h"

#include <QList>

// The QR tool's history in the shared box under "qr-code-history": the JSON text of an array
// whose elements are the JSON texts of the entries, newest first. Writes are started and not
// waited for; entries older than kExpiryDays are dropped on every write, never on reading.
// One instance, lives until exit; UI thread only.
class QrCodeDb final : public BaseDb
{
public:
    static constexpr QLatin1StringView kKey{"qr-code-history"};
    static constexpr qint64 kExpiryDays = 30;

    static QrCodeDb &instance();

    // Drops the expired entries (relative to `now`), starts the write of the rest when bound, and
    // gives the kept entries for the caller's own list.
    QList<QrHistoryItem> saveQrHistory(QList<QrHistoryItem> history, const QDateTime &now);
    // Unbound or absent: empty. Any malformed part fails the whole read.
    Result<QList<QrHistoryItem>> getQrHistory(const QDateTime &now) const;
};
