#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/word_detail.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One engine's answer inside a translation history group: a plain translation or a learning-mode
// word study. Equal (and hashed) by id.
struct TranslationHistory
{
    QString id{};
    QString translatedText{};
    QString sourceLanguage{};
    QString targetLanguage{};
    QString engineId{};
    QString engineName{};
    QString modelName{};
    QDateTime createdAt{};
    bool isLearningMode = false;
    std::optional<WordDetail> wordDetails{};
    std::optional<QString> contextSummary{};
    QString phoneticUs{};
    QString phoneticUk{};
    QString phonetic{};

    // The seven texts and "createdAt" (an ISO-8601 text) are required; any other broken rule
    // fails the read as well.
    static Result<TranslationHistory> fromJson(const Json &json);
    // "wordDetails" and the phonetics only when present; "contextSummary" always (null for none).
    Json toJson() const;
    bool operator==(const TranslationHistory &other) const { return id == other.id; }
};

size_t qHash(const TranslationHistory &entry, size_t seed = 0);

namespace models {

// The stored form of a history time: local ISO-8601 without zone, milliseconds always written.
QString historyTimeText(const QDateTime &time);
// An ISO-8601 date-time (with or without zone), as local time; "Invalid date format: …" for
// anything else.
Result<QDateTime> historyTimeFromText(const QString &text);
class JsonFields;
// The creation time of a record whose other fields were read: the first error of the fields,
// else the time read from `created`.
Result<QDateTime> historyCreatedAt(const JsonFields &fields, const QString &created);

} // namespace models
