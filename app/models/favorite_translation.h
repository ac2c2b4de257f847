#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/word_detail.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One engine's translation of one text that the user starred: an ordinary translation or a
// learning-mode word study. Stored in the key-value box as its JSON text.
struct FavoriteTranslation
{
    QString id{}; // the result's id; also the key suffix in the box
    QString originalText{};
    QString translatedText{};
    QString sourceLanguage{};
    QString targetLanguage{};
    QString engineId{};
    QString engineName{};
    QDateTime createdAt{}; // local time
    bool isLearningMode = false;
    std::optional<WordDetail> wordDetails{};
    std::optional<QString> contextSummary{};
    QString phoneticUs{};
    QString phoneticUk{};
    QString phonetic{};

    // The seven texts and "createdAt" are required; a "wordDetails" that is not a map gives no
    // word details, one that is a map but not a word entry fails the read.
    static Result<FavoriteTranslation> fromJson(const Json &json);
    // "wordDetails" and empty phonetics are left out; "contextSummary" is always written.
    Json toJson() const;

    // Two favorites are the same favorite when their ids are.
    bool operator==(const FavoriteTranslation &other) const { return id == other.id; }
};

namespace models {
// "createdAt" as stored: local time without zone, with milliseconds.
QString favoriteTimeText(const QDateTime &time);
} // namespace models
