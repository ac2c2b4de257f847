#include "models/json_fields.h"

using namespace Qt::StringLiterals;

namespace models {

JsonFields::JsonFields(const Json &map, const char *record)
    : m_map(map)
    , m_record(record)
{
    if (!map.is_object())
        setError(QString::fromLatin1(record) + u" is not a JSON object"_s);
}

const Json *JsonFields::find(const char *key, Kind kind, bool required)
{
    if (m_error)
        return nullptr;
    const auto it = m_map.find(key);
    if (it == m_map.end() || it->is_null()) {
        if (required)
            setError(QString::fromLatin1(m_record) + u": \""_s + QString::fromLatin1(key)
                     + u"\" is missing"_s);
        return nullptr;
    }
    bool matches = false;
    const char *expected = "";
    switch (kind) {
    case Kind::Text:
        matches = it->is_string();
        expected = "a text";
        break;
    case Kind::Flag:
        matches = it->is_boolean();
        expected = "a boolean";
        break;
    case Kind::Integer:
        matches = it->is_number_integer();
        expected = "an integer";
        break;
    case Kind::Object:
        matches = it->is_object();
        expected = "an object";
        break;
    }
    if (!matches) {
        setError(QString::fromLatin1(m_record) + u": \""_s + QString::fromLatin1(key)
                 + u"\" is not "_s + QString::fromLatin1(expected));
        return nullptr;
    }
    return &*it;
}

void JsonFields::setError(QString message)
{
    if (!m_error)
        m_error = Error{ErrorKind::Parse, std::move(message), 0};
}

QString JsonFields::requiredText(const char *key)
{
    const Json *value = find(key, Kind::Text, true);
    return value ? json::toQString(*value) : QString();
}

QString JsonFields::text(const char *key, const QString &fallback)
{
    const Json *value = find(key, Kind::Text, false);
    return value ? json::toQString(*value) : fallback;
}

std::optional<QString> JsonFields::optionalText(const char *key)
{
    const Json *value = find(key, Kind::Text, false);
    return value ? std::optional<QString>(json::toQString(*value)) : std::nullopt;
}

bool JsonFields::requiredFlag(const char *key)
{
    const Json *value = find(key, Kind::Flag, true);
    return value && value->get<bool>();
}

bool JsonFields::flag(const char *key, bool fallback)
{
    const Json *value = find(key, Kind::Flag, false);
    return value ? value->get<bool>() : fallback;
}

std::optional<bool> JsonFields::optionalFlag(const char *key)
{
    const Json *value = find(key, Kind::Flag, false);
    return value ? std::optional<bool>(value->get<bool>()) : std::nullopt;
}

qint64 JsonFields::requiredInteger(const char *key)
{
    const Json *value = find(key, Kind::Integer, true);
    return value ? value->get<qint64>() : 0;
}

qint64 JsonFields::integer(const char *key, qint64 fallback)
{
    const Json *value = find(key, Kind::Integer, false);
    return value ? value->get<qint64>() : fallback;
}

std::optional<qint64> JsonFields::optionalInteger(const char *key)
{
    const Json *value = find(key, Kind::Integer, false);
    return value ? std::optional<qint64>(value->get<qint64>()) : std::nullopt;
}

const Json *JsonFields::object(const char *key)
{
    return find(key, Kind::Object, false);
}

} // namespace models
