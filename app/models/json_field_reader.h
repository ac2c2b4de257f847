#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QList>
#include <QStringList>

#include <optional>

// Reads the fields of one JSON record without throwing. An absent key and null read the same
// (records write absent values as null); a value of another type fails the whole read, and the
// first such failure is kept for the caller to return.
class JsonFieldReader
{
public:
    explicit JsonFieldReader(const Json &object);

    // The value under key, or nullptr when absent or null.
    const Json *find(const char *key) const;

    std::optional<QString> optionalText(const char *key);
    QString text(const char *key) { return optionalText(key).value_or(QString()); }
    std::optional<int> optionalInteger(const char *key);
    // A list whose items are all texts.
    std::optional<QStringList> optionalTextList(const char *key);
    QStringList textList(const char *key) { return optionalTextList(key).value_or(QStringList()); }
    // True only for the boolean true; any other value counts as false.
    bool isTrue(const char *key) const;

    // The items of a JSON list under key, each read by T::fromJson.
    template <typename T>
    QList<T> records(const char *key, const Json &list)
    {
        QList<T> items;
        if (!list.is_array()) {
            wrongType(key, "list");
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
        record.errorCode = optionalInteger("error_code");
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

    // For nested readers: records a failure found elsewhere under this reader's first-error rule.
    void setError(const Error &error);
    void wrongType(const char *key, const char *expected);

private:
    const Json &m_object;
    std::optional<Error> m_error;
};

namespace models {

// Text list of a JSON list whose items are all texts; nullopt for anything else.
std::optional<QStringList> textList(const Json &value);
Json toJson(const QStringList &texts);
Json toJson(const std::optional<QString> &text);
Json toJson(const std::optional<int> &number);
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
