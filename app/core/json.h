#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>
#include <optional>

// Every stored or exchanged record goes through ordered JSON: key order is part of the formats.
using Json = nlohmann::ordered_json;

namespace json {

// Parses without throwing; nullopt for text that is not one JSON document.
std::optional<Json> parse(const QByteArray &utf8);
std::optional<Json> parse(const QString &text);

// Compact JSON text; invalid UTF-8 inside strings is replaced, never thrown.
QString dump(const Json &value);
QByteArray dumpUtf8(const Json &value);

// Typed reads that never throw: nullopt when the key is absent or holds another type.
std::optional<QString> string(const Json &object, const char *key);
std::optional<bool> boolean(const Json &object, const char *key);
std::optional<qint64> integer(const Json &object, const char *key);
std::optional<double> number(const Json &object, const char *key);

// The member under key, or nullptr when it is absent or null (or `object` is not an object):
// the records write absent values as null, so both read alike.
const Json *nonNull(const Json &object, const char *key);

inline Json str(const QString &text)
{
    return Json(text.toStdString());
}
inline QString toQString(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>())
                             : QString();
}

// Channel values (standard QVariant types) to JSON and back.
Json fromVariant(const QVariant &value);
QVariant toVariant(const Json &value);

} // namespace json
