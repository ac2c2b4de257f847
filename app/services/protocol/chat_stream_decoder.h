#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/protocol/chat_chunk.h"
#include "services/protocol/stream_readers.h"

#include <QByteArray>
#include <QList>

// Turns the streamed answer of a chat-completion endpoint into the small events of the direct
// client: partial answers ({"isPartial", "text" and/or "reasoningContent"}), typed partial
// answers ({"text", "isPartial"}) and completions ({"text": "", "isPartial": false,
// "completed": true}). Understands "choices"/"delta" chunks and the typed "response.*" events.
// One instance per answer; not thread-safe.
class ChatStreamDecoder
{
public:
    // Appends a read of the body and returns the events of the lines it completes.
    QList<Json> feed(const QByteArray &bytes);

    // The event of one "data: " payload, if it makes one.
    std::optional<Json> handleData(const QString &data);

    static Json completionEvent();

private:
    // No value: the line makes no event. An error: the line cannot be handled.
    using Handled = Result<std::optional<Json>>;
    Handled handleChunk(const ChatChunk &chunk);
    Handled handleChoices(const ChatChunk &chunk);
    Handled handleTypedEvent(const ChatChunk &chunk);
    QString takePiece(const QString &piece, bool &firstSeen);

    SseDataReader m_reader;
    bool m_contentSeen = false;
    bool m_reasoningSeen = false;
};
