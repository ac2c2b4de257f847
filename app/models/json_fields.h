#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace models {

// Reads the fields of one record map without throwing: an absent or null key takes the default,
// a value of the wrong JSON type (also for optional fields) fails the whole read. The first
// failure is kept; later reads return defaults and leave it as it is.
class JsonFields
{
public:
    JsonFields(const Json &map, const char *record);

    // The value under key, or nullptr when it is absent or null.
    const Json *value(const char *key) const;

    QString requiredText(const char *key);
    QString text(const char *key, const QString &fallback = QString());
    std::optional<QString> optionalText(const char *key);

    bool requiredFlag(const char *key);
    bool flag(const char *key, bool fallback);
    std::optional<bool> optionalFlag(const char *key);
    // True only for the boolean true; any other value counts as false and fails nothing.
    bool isTrue(const char *key) const;

    qint64 requiredInteger(const char *key);
    qint64 integer(const char *key, qint64 fallback);
    std::optional<qint64> optionalInteger(const char *key);
    // An integer that must fit an int (the engines' error codes).
    std::optional<int> optionalInt(const char *key);

    // A list whose items are all texts.
    std::optional<QStringList> optionalTextList(const char *key);
    QStringList textList(const char *key) { return optionalTextList(key).value_or(QStringList()); }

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
            setError(parsed.error());
            return std::nullopt;
        }
        return std::move(parsed).value();
    }

    // The items of the JSON list `list` (found under key), each read by T::fromJson.
    template <typename T>
    QList<T> records(const char *key, const Json &list)
    {
        QList<T> items;
        if (!list.is_array()) {
            wrongType(key, "a list");
            return items;
        }
        for (const Json &item : list) {
            Result<T> read = T::fromJson(item);
            if (!read) {
                setError(read.error());
                return {};
            }
            items.append(std::move(read).value());
        }
        return items;
    }

    // Reads "error_code", "error_msg" and "partial" into an engine answer record.
    template <typename T>
    void readResultStatus(T &record)
    {
        record.errorCode = optionalInt("error_code");
        record.errorMsg = optionalText("error_msg");
        record.isPartial = isTrue("partial");
    }

    // The record read, or the first failure met while reading it.
    template <typename T>
    Result<T> finish(T record) const
    {
        if (m_error)
            return *m_error;
        return record;
    }

    bool ok() const { return !m_error.has_value(); }
    Error error() const { return *m_error; }
    // Records a failure found elsewhere (a nested record) under the first-failure rule.
    void setError(const Error &error);

private:
    enum class Kind {
        Text,
        Flag,
        Integer,
        Object
    };
    const Json *find(const char *key, Kind kind, bool required);
    std::optional<qint64> readInteger(const char *key, bool required);
    void wrongType(const char *key, const char *expected);

    const Json &m_map;
    const char *m_record;
    std::optional<Error> m_error;
};

// Text list of a JSON list whose items are all texts; nullopt for anything else.
std::optional<QStringList> textList(const Json &value);

// Optional values are written as null.
Json toJson(const QStringList &texts);
Json toJson(const std::optional<QString> &value);
Json toJson(const std::optional<bool> &value);
Json toJson(const std::optional<int> &value);
Json toJson(const std::optional<qint64> &value);
Json toJson(const std::optional<QStringList> &texts);

// A JSON list of the records' own JSON forms.
template <typename T>
Json recordsToJson(const QList<T> &records)
{
    Json list = Json::array();
    for (const T &record : records)
        list.push_back(record.toJson());
    return list;
}

} // namespace models
