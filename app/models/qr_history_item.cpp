#include "models/qr_history_item.h"

#include <QUuid>

using namespace Qt::StringLiterals;

QString QrHistoryItem::newUdid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Json QrHistoryItem::toJson() const
{
    Json json = Json::object();
    json["text"] = json::str(text);
    json["type"] = json::str(type);
    json["createdAt"] = json::str(createdAt.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
    return json;
}

Result<QrHistoryItem> QrHistoryItem::fromJson(const Json &json, const QDateTime &now)
{
    if (!json.is_object())
        return Error{ErrorKind::Parse, u"QrHistoryItem: not an object"_s};
    QrHistoryItem item;
    item.text = QString();
    item.type = kUnknown;
    item.createdAt = now;
    const auto textOf = [&json](const char *key, QString &into) -> bool {
        const auto it = json.find(key);
        if (it == json.end())
            return true;
        if (!it->is_string())
            return false;
        into = json::toQString(*it);
        return true;
    };
    QString created;
    if (!textOf("text", item.text) || !textOf("type", item.type) || !textOf("udid", item.udid)
        || !textOf("createdAt", created)) {
        return Error{ErrorKind::Parse, u"QrHistoryItem: a field has the wrong type"_s};
    }
    if (item.udid.isEmpty())
        item.udid = newUdid();
    if (!created.isEmpty()) {
        const QDateTime parsed = QDateTime::fromString(created, Qt::ISODateWithMs);
        if (parsed.isValid())
            item.createdAt = parsed.toLocalTime();
    }
    return item;
}
