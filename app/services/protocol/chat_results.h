#pragma once

#include "core/json.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"
#include "services/protocol/raw_content.h"

#include <QString>

#include <optional>

// The events of the direct chat-completion client (JSON objects: {"text", "reasoningContent",
// "isPartial"} or {"error"}) turned into one translation's results. Every piece of text and of
// reasoning is added to what came before, or replaces it for the models that send the whole text
// every time ("qwen-mt"). An "error" event ends the answer with an error result that keeps the
// text and reasoning so far. One instance per answer; pure apart from its diagnostic lines.
class ChatTranslationReader
{
public:
    struct Languages
    {
        QString from; // ISO codes the request went out with
        QString to;
        QString errorFrom; // and those an engine's error is reported with (empty: automatic)
        QString errorTo;
    };

    ChatTranslationReader(QString text, Languages languages, bool wholeContent);

    // The result of one event, if any; nothing once the answer has ended.
    std::optional<TranslationResult> read(const Json &event);
    bool ended() const { return m_ended; }

private:
    QString m_text;
    Languages m_languages;
    bool m_wholeContent = false;
    QString m_translation;
    QString m_reasoning;
    bool m_ended = false;
};

// The events of a direct learning-mode answer turned into word studies. The answer is one JSON
// text that grows with every event; it is read within the per-piece budget of
// LearningPartialReader, as the service's learning-mode stream is. Results are always partial:
// the stream's end decides when the engine is done. An "error" event ends the answer. One
// instance per answer.
class ChatLearningReader
{
public:
    explicit ChatLearningReader(QString inputText);

    // The study so far, when this event was read and gave one; nothing once the answer ended.
    std::optional<LearningTranslationResult> read(const Json &event);
    // At the stream's end: the last content's study when the budget left it unread, or a
    // failure carrying the raw answer when the answer does not read as a study.
    std::optional<LearningTranslationResult> finish();
    bool ended() const { return m_ended; }

private:
    QString m_inputText;
    QString m_raw;
    LearningPartialReader m_partials;
    bool m_ended = false;
};
