/*
 * Keeps the whole QR history as a single box value with two layers of JSON text. Saving trims the
 * list by age and replaces the stored value with the result, so the caller must pass the full
 * history and not just a new entry. Reading peels the layers off in reverse and stops at the first
 * part that does not fit.
 */
#include "db/qr_code_db.h"

#include "core/detach.h"

using namespace Qt::StringLiterals;

QrCodeDb &QrCodeDb::instance()
{
    static QrCodeDb db;
    return db;
}

QList<QrHistoryItem> QrCodeDb::saveQrHistory(QList<QrHistoryItem> history, const QDateTime &now)
{
    // The cut-off lies 30 × 86,400 = 2,592,000 seconds before now; an entry made exactly then is
    // kept, as the comparison is strict.
    const QDateTime oldest = now.addSecs(-kExpiryDays * 24 * 60 * 60);
    history.removeIf([&oldest](const QrHistoryItem &item) { return item.createdAt < oldest; });
    if (!isBound())
        return history;
    Json elements = Json::array();
    for (const QrHistoryItem &item : std::as_const(history))
        elements.push_back(json::str(json::dump(item.toJson())));
    // Nobody waits for the write and its errors are dropped; the store lives until exit.
    core::detach(put(QString(kKey), json::str(json::dump(elements))));
    return history;
}

Result<QList<QrHistoryItem>> QrCodeDb::getQrHistory(const QDateTime &now) const
{
    const Result<std::optional<Json>> stored = get(QString(kKey));
    if (!stored)
        return stored.error();
    // The outer Result tells whether the read worked, the inner optional whether the key exists.
    if (!*stored)
        return QList<QrHistoryItem>();
    if (!(*stored)->is_string())
        return Error{ErrorKind::Parse, u"the stored value is not a string"_s};
    const std::optional<Json> array = json::parse(json::toQString(**stored));
    if (!array || !array->is_array())
        return Error{ErrorKind::Parse, u"the stored text is not a JSON array"_s};
    QList<QrHistoryItem> history;
    for (const Json &element : *array) {
        if (!element.is_string())
            return Error{ErrorKind::Parse, u"an element is not a string"_s};
        const std::optional<Json> object = json::parse(json::toQString(element));
        if (!object || !object->is_object())
            return Error{ErrorKind::Parse, u"an element is not a JSON object"_s};
        Result<QrHistoryItem> item = QrHistoryItem::fromJson(*object, now);
        if (!item)
            return item.error();
        history.append(std::move(item).value());
    }
    return history;
}
