#include "models/json_fields.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace models {

JsonFields::JsonFields(const Json &map, const char *record)
    : m_map(map)
    , m_record(record)
{
    if (!map.is_object())
        setError(fail(ErrorKind::Parse, QString::fromLatin1(record) + u" is not a JSON object"_s));
}

const Json *JsonFields::value(const char *key) const
{
    return json::nonNull(m_map, key);
}

const Json *JsonFields::find(const char *key, Kind kind, bool required)
{
    if (m_error)
        return nullptr;
    const Json *found = value(key);
    if (!found) {
        if (required)
            setError(fail(ErrorKind::Parse,
                          QString::fromLatin1(m_record) + u": \""_s + QString::fromLatin1(key)
                                  + u"\" is missing"_s));
        return nullptr;
    }
    bool matches = false;
    const char *expected = "";
    switch (kind) {
    case Kind::Text:
        matches = found->is_string();
        expected = "a text";
        break;
    case Kind::Flag:
        matches = found->is_boolean();
        expected = "a boolean";
        break;
    case Kind::Integer:
        matches = found->is_number_integer();
        expected = "an integer";
        break;
    case Kind::Object:
        matches = found->is_object();
        expected = "an object";
        break;
    }
    if (!matches) {
        wrongType(key, expected);
        return nullptr;
    }
    return found;
}

void JsonFields::setError(const Error &error)
{
    if (!m_error)
        m_error = error;
}

void JsonFields::wrongType(const char *key, const char *expected)
{
    setError(fail(ErrorKind::Parse,
                  QString::fromLatin1(m_record) + u": \""_s + QString::fromLatin1(key)
                          + u"\" is not "_s + QString::fromLatin1(expected)));
}

QString JsonFields::requiredText(const char *key)
{
    const Json *found = find(key, Kind::Text, true);
    return found ? json::toQString(*found) : QString();
}

QString JsonFields::text(const char *key, const QString &fallback)
{
    const Json *found = find(key, Kind::Text, false);
    return found ? json::toQString(*found) : fallback;
}

std::optional<QString> JsonFields::optionalText(const char *key)
{
    const Json *found = find(key, Kind::Text, false);
    return found ? std::optional<QString>(json::toQString(*found)) : std::nullopt;
}

bool JsonFields::requiredFlag(const char *key)
{
    const Json *found = find(key, Kind::Flag, true);
    return found && found->get<bool>();
}

bool JsonFields::flag(const char *key, bool fallback)
{
    const Json *found = find(key, Kind::Flag, false);
    return found ? found->get<bool>() : fallback;
}

std::optional<bool> JsonFields::optionalFlag(const char *key)
{
    const Json *found = find(key, Kind::Flag, false);
    return found ? std::optional<bool>(found->get<bool>()) : std::nullopt;
}

bool JsonFields::isTrue(const char *key) const
{
    const Json *found = value(key);
    return found && found->is_boolean() && found->get<bool>();
}

std::optional<qint64> JsonFields::readInteger(const char *key, bool required)
{
    const Json *found = find(key, Kind::Integer, required);
    if (!found)
        return std::nullopt;
    if (found->is_number_unsigned()
        && found->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
        wrongType(key, "an integer of 64 bits");
        return std::nullopt;
    }
    return found->get<qint64>();
}

qint64 JsonFields::requiredInteger(const char *key)
{
    return readInteger(key, true).value_or(0);
}

qint64 JsonFields::integer(const char *key, qint64 fallback)
{
    return optionalInteger(key).value_or(fallback);
}

std::optional<qint64> JsonFields::optionalInteger(const char *key)
{
    return readInteger(key, false);
}

std::optional<int> JsonFields::optionalInt(const char *key)
{
    const std::optional<qint64> number = optionalInteger(key);
    if (!number)
        return std::nullopt;
    if (*number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
        wrongType(key, "an integer of 32 bits");
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

std::optional<QStringList> JsonFields::optionalTextList(const char *key)
{
    const Json *found = m_error ? nullptr : value(key);
    if (!found)
        return std::nullopt;
    std::optional<QStringList> texts = models::textList(*found);
    if (!texts)
        wrongType(key, "a list of texts");
    return texts;
}

const Json *JsonFields::object(const char *key)
{
    return find(key, Kind::Object, false);
}

std::optional<QStringList> textList(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList texts;
    texts.reserve(qsizetype(value.size()));
    for (const Json &item : value) {
        if (!item.is_string())
            return std::nullopt;
        texts.append(json::toQString(item));
    }
    return texts;
}

Json toJson(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(json::str(text));
    return list;
}

Json toJson(const std::optional<QString> &value)
{
    return value ? json::str(*value) : Json();
}

Json toJson(const std::optional<bool> &value)
{
    return value ? Json(*value) : Json();
}

Json toJson(const std::optional<int> &value)
{
    return value ? Json(*value) : Json();
}

Json toJson(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json();
}

Json toJson(const std::optional<QStringList> &texts)
{
    return texts ? toJson(*texts) : Json();
}

} // namespace models
