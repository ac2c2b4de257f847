#pragma once

#include "models/explain_result.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"

#include <QString>

#include <optional>

// Readers of the answers that arrive as a growing JSON text: the raw content is parsed as it is,
// else after repair (streaming_json), and gives none when neither parses. Pure; any thread.
namespace raw_content {

// The empty text gives a result whose parts are all empty.
std::optional<LearningTranslationResult> learningResult(const QString &rawContent);
// The empty text gives none; a text that does not parse even after repair is printed.
std::optional<ExplainResult> explainResult(const QString &rawContent);

} // namespace raw_content

// The lines of a "/translate" answer turned into partial results. Each record's "content" is
// appended to the translation so far, or, for the models that send the whole translation every
// time ("qwen-mt"), replaces it; a line that is no record is itself taken as translated text.
// One instance per answer.
class TranslationLineParser
{
public:
    TranslationLineParser(QString text, QString from, QString to, bool wholeContent);

    // The result of one trimmed, non-empty line, or none for a record without text.
    std::optional<TranslationResult> handleLine(const QString &line);
    TranslationResult partial(const QString &dst) const;
    // A partial result with these items as they are (Baidu engines send whole segment lists).
    TranslationResult partialItems(QList<TransResultItem> items) const;
    TranslationResult error(const QString &message) const;

private:
    std::optional<TranslationResult> handleRecord(const Json &record);

    QString m_text;
    QString m_from;
    QString m_to;
    bool m_wholeContent = false;
    QString m_content;
    QString m_reasoning;
};
