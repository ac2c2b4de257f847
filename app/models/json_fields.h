#pragma once

#include "core/json.h"
#include "core/result.h"

#include <optional>

namespace models {

// Reads the fields of one record map under the records' shared rules: an absent or null key takes
// the default, a value of the wrong JSON type (also for optional fields) fails the whole parse.
// The first failure is kept; later reads return defaults and leave it as it is.
class JsonFields
{
public:
    JsonFields(const Json &map, const char *record);

    QString requiredText(const char *key);
    QString text(const char *key, const QString &fallback);
    std::optional<QString> optionalText(const char *key);

    bool requiredFlag(const char *key);
    bool flag(const char *key, bool fallback);
    std::optional<bool> optionalFlag(const char *key);

    qint64 requiredInteger(const char *key);
    qint64 integer(const char *key, qint64 fallback);
    std::optional<qint64> optionalInteger(const char *key);

    // The nested map under `key`, or nullptr when it is absent or null.
    const Json *object(const char *key);

    // Adopts a nested record's parse failure.
    template <typename T>
    std::optional<T> nested(const char *key, Result<T> (*fromJson)(const Json &))
    {
        const Json *map = object(key);
        if (!map)
            return std::nullopt;
        Result<T> parsed = fromJson(*map);
        if (!parsed) {
            setError(parsed.error().message);
            return std::nullopt;
        }
        return std::move(parsed).value();
    }

    bool ok() const { return !m_error.has_value(); }
    Error error() const { return *m_error; }

private:
    enum class Kind {
        Text,
        Flag,
        Integer,
        Object
    };
    const Json *find(const char *key, Kind kind, bool required);
    void setError(QString message);

    const Json &m_map;
    const char *m_record;
    std::optional<Error> m_error;
};

// Optional values are written as null.
inline Json optionalJson(const std::optional<QString> &value)
{
    return value ? json::str(*value) : Json(nullptr);
}
inline Json optionalJson(const std::optional<bool> &value)
{
    return value ? Json(*value) : Json(nullptr);
}
inline Json optionalJson(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace models
