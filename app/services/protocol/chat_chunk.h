#pragma once

#include "core/json.h"

#include <QString>
#include <QStringView>

#include <optional>

// One "data: " payload of a chat-completion stream, reduced to the members the decoder reads.
// A stream sends thousands of these, so `scan` reads them in one pass without building a
// document; anything it is not sure of is left to the full JSON parser through `fromJson`.
struct ChatChunk
{
    enum class Kind : quint8 {
        Absent,
        Null,
        Text,
        Object,
        Array,
        Other
    };

    struct Member
    {
        Kind kind = Kind::Absent;
        QString text; // only for Text

        bool operator==(const Member &) const = default;
        // Absent and null read alike: the records write absent values as null.
        bool isSet() const { return kind != Kind::Absent && kind != Kind::Null; }
    };

    bool isObject = false;
    Member error; // what a server reports inside the stream when the answer fails
    Member type;
    Member delta; // the typed events' "delta"
    Member text; // the typed events' "text"
    Member choices;
    // Filled only when "choices" is a list. Of several choices (a request for more than one) the
    // answer is the first, index 0: the one whose "index" is 0 or missing.
    bool noAnswerChoice = true;
    Member answerChoice;
    Member finishReason; // the answer choice's "finish_reason"
    Member choiceDelta; // the answer choice's "delta"; its members only when an object
    Member content;
    Member reasoning; // "reasoning_content"
    Member reasoningText; // "reasoning", which newer servers send instead

    bool operator==(const ChatChunk &) const = default;

    // The members of one JSON text, or nullopt where the full parser must decide (text that is
    // not JSON, numbers it would reject, a BOM, deep nesting…). A value means the full parser
    // accepts the text and `fromJson` of its document gives the same members.
    static std::optional<ChatChunk> scan(QStringView data);
    static ChatChunk fromJson(const Json &chunk);
    // The answer's choice in a "choices" list, by the rule above; null when none is.
    static const Json *answerChoiceOf(const Json &choices);
};
