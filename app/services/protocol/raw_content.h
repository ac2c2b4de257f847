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

// A whole answer that is not the expected JSON: a failure that carries the answer as it came,
// so that the user sees what the engine said instead of an empty card.
LearningTranslationResult unreadableLearningAnswer(const QString &rawContent,
                                                   const QString &inputText);
ExplainResult unreadableExplanation(const QString &rawContent);
// Whether a finished explanation answer is one: parsed, with an explanation.
bool isExplanation(const std::optional<ExplainResult> &result);

} // namespace raw_content

// The partial results of a learning-mode answer whose content is sent whole after every piece.
// A read costs the length of the content, so reading each piece would make a long answer cost
// the square of its length. Each piece earns a fixed reading budget (plus its own growth) and the
// content is read only once the saved budget covers its length: the work per piece stays the
// same however long the answer grows. A result, when there is one, is exactly
// raw_content::learningResult() of that content; a content left unread is read by the next
// update or by finish(). One instance per answer.
class LearningPartialReader
{
public:
    // Contents up to this length are read on every update, as before.
    static constexpr qsizetype kBudgetPerUpdate = 2048;

    // The result of the content so far, or none when it is not read this time (or does not
    // parse).
    std::optional<LearningTranslationResult> update(const QString &rawContent);
    // The result of the last content when the last update left it unread.
    std::optional<LearningTranslationResult> finish();
    // Whether the last update read its content (else the budget left it for later).
    bool readLast() const { return !m_unread; }
    // After finish(): whether the whole answer is not a non-empty text that failed to parse.
    bool answerReadable() const;
    const QString &content() const { return m_content; }

private:
    std::optional<LearningTranslationResult> read();

    QString m_content;
    qsizetype m_budget = 0;
    bool m_unread = false;
    bool m_lastParsed = true;
};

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
