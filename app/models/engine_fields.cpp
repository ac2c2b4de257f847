#include "models/engine_fields.h"

#include <cctype>

namespace models {

QStringList engineColumnNames()
{
    QStringList names;
    forEachEngineField([&names](const auto &field) {
        if constexpr (inStore<decltype(field)>)
            names << QString::fromLatin1(field.column.name);
    });
    return names;
}

std::string encryptedKey(const char *key)
{
    std::string name = key;
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "encrypted" + name;
}

void readField(JsonFields &fields, const char *key, bool required, QString &value)
{
    value = required ? fields.requiredText(key) : fields.text(key, value);
}

void readField(JsonFields &fields, const char *key, bool /*required*/,
               std::optional<QString> &value)
{
    value = fields.optionalText(key);
}

void readField(JsonFields &fields, const char *key, bool required, bool &value)
{
    value = required ? fields.requiredFlag(key) : fields.flag(key, value);
}

void readField(JsonFields &fields, const char *key, bool /*required*/, std::optional<bool> &value)
{
    value = fields.optionalFlag(key);
}

void readField(JsonFields &fields, const char *key, bool required, qint64 &value)
{
    value = required ? fields.requiredInteger(key) : fields.integer(key, value);
}

Json fieldJson(const QString &value)
{
    return json::str(value);
}

Json fieldJson(const std::optional<QString> &value)
{
    return toJson(value);
}

Json fieldJson(bool value)
{
    return value;
}

Json fieldJson(const std::optional<bool> &value)
{
    return toJson(value);
}

Json fieldJson(qint64 value)
{
    return value;
}

} // namespace models
