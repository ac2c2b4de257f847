#include "models/json_field_reader.h"

#include <limits>

using namespace Qt::StringLiterals;

JsonFieldReader::JsonFieldReader(const Json &object)
    : m_object(object)
{
    if (!object.is_object())
        m_error = fail(ErrorKind::Parse, u"expected a JSON object"_s);
}

const Json *JsonFieldReader::find(const char *key) const
{
    if (!m_object.is_object())
        return nullptr;
    const auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> JsonFieldReader::optionalText(const char *key)
{
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string()) {
        wrongType(key, "text");
        return std::nullopt;
    }
    return json::toQString(*value);
}

std::optional<int> JsonFieldReader::optionalInteger(const char *key)
{
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer()) {
        wrongType(key, "integer");
        return std::nullopt;
    }
    const auto number = value->is_number_unsigned() ? static_cast<qint64>(std::min<quint64>(
                                value->get<quint64>(), std::numeric_limits<qint64>::max()))
                                                    : value->get<qint64>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        wrongType(key, "integer");
        return std::nullopt;
    }
    return static_cast<int>(number);
}

std::optional<QStringList> JsonFieldReader::optionalTextList(const char *key)
{
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    std::optional<QStringList> texts = models::textList(*value);
    if (!texts)
        wrongType(key, "list of texts");
    return texts;
}

bool JsonFieldReader::isTrue(const char *key) const
{
    const Json *value = find(key);
    return value && value->is_boolean() && value->get<bool>();
}

void JsonFieldReader::setError(const Error &error)
{
    if (!m_error)
        m_error = error;
}

void JsonFieldReader::wrongType(const char *key, const char *expected)
{
    setError(fail(
            ErrorKind::Parse,
            u"\"%1\": expected %2"_s.arg(QLatin1StringView(key), QLatin1StringView(expected))));
}

namespace models {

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

Json toJson(const std::optional<QString> &text)
{
    return text ? json::str(*text) : Json();
}

Json toJson(const std::optional<int> &number)
{
    return number ? Json(*number) : Json();
}

Json toJson(const std::optional<QStringList> &texts)
{
    return texts ? toJson(*texts) : Json();
}

} // namespace models
