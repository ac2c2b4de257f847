#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/protocol/chat_chunk.h"
#include "services/protocol/stream_readers.h"

#include <QByteArray>
#include <QList>

// Turns the streamed answer of a chat-completion endpoint into the small events of the direct
// client: partial answers ({"isPartial", "text" and/or "reasoningContent"}), typed partial
// answers ({"text", "isPartial"}), completions ({"text": "", "isPartial": false,
// "completed": true}) and errors ({"error", "errorCode"}). Understands "choices"/"delta" chunks,
// the typed "response.*" events, the errors servers send inside a stream (an "error" member,
// "response.failed", the "error" event), which end the answer, and a complete chat completion
// sent by a server that does not stream. One instance per answer; not thread-safe.
class ChatStreamDecoder
{
public:
    // Appends a read of the body and returns the events of the lines it completes.
    QList<Json> feed(const QByteArray &bytes);
    // The end of the body. A body without any "data:" line was no stream: its chat completion
    // gives the events of its message, anything else an error event.
    QList<Json> finish();

    // The event of one "data:" payload, if it makes one.
    std::optional<Json> handleData(const QString &data);

    static Json completionEvent();
    static Json errorEvent(const QString &message);

private:
    // No value: the line makes no event. An error: the line cannot be handled.
    using Handled = Result<std::optional<Json>>;
    Handled handleChunk(const ChatChunk &chunk);
    Handled handleChoices(const ChatChunk &chunk);
    Handled handleTypedEvent(const ChatChunk &chunk);
    Json failure(const QString &data, const ChatChunk &chunk);
    QList<Json> wholeAnswer(const QByteArray &body);
    std::optional<Json> partialEvent(const QString &content, const QString &reasoning);
    QString takePiece(const QString &piece, bool &firstSeen);

    SseDataReader m_reader;
    QByteArray m_unstreamed; // the body while no "data:" line has come
    bool m_streamed = false;
    bool m_failed = false; // an error ended the answer: nothing follows it
    bool m_contentSeen = false;
    bool m_reasoningSeen = false;
};
