#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/engine_result.h"
#include "models/word_detail.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One example sentence of a non-English word and its translation.
struct ExampleSentence
{
    QString source{};
    QString translation{};

    // Absent values read as the empty text.
    static Result<ExampleSentence> fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const ExampleSentence &) const = default;
};

// A word study of one word or phrase (learning mode). English input carries both phonetics, the
// word details and a context summary; other input one phonetic, corresponding words, example
// sentences and a usage context.
struct LearningTranslationResult
{
    QString id = models::newResultId();
    QString from{};
    QString to{};
    QString inputText{};
    QString basicTranslation{};
    QString phoneticUs{};
    QString phoneticUk{};
    std::optional<WordDetail> wordDetails{};
    QString contextSummary{};
    QString phonetic{};
    std::optional<QStringList> correspondingWords{};
    std::optional<QList<ExampleSentence>> exampleSentences{};
    std::optional<QString> usageContext{};
    std::optional<int> errorCode{};
    std::optional<QString> errorMsg{};
    bool isPartial = false;

    // "id" is not read: the record gets a new one. A "word_details" that is not a map and a
    // "corresponding_words" or "example_sentences" that is not a list are left out, but one whose
    // contents cannot be read (a word that is not a text, say) fails the read. "partial" counts
    // only when it is the boolean true; any other field of the wrong type fails.
    static Result<LearningTranslationResult> fromJson(const Json &json);
    // Empty phonetics and absent optional parts are left out; "context_summary", "error_code",
    // "error_msg" and "partial" are always written.
    Json toJson() const;
};
