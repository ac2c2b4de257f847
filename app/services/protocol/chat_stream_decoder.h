#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/protocol/chat_chunk.h"
#include "services/protocol/stream_readers.h"

#include <QByteArray>
#include <QList>

// Thinking that some models send inside the content: a content that opens (after white space)
// with <think> holds the reasoning up to </think>, and the answer is the rest. Pieces are split as
// they come; a tag cut between two pieces is held back until it is known. One per answer.
class ThinkSplitter
{
public:
    struct Pieces
    {
        QString content;
        QString reasoning;
    };

    Pieces feed(const QString &piece);
    // The end of the content: what was held back, as what it was taken for.
    Pieces flush();

private:
    enum class State {
        Opening, // nothing but white space yet
        Thinking,
        AfterThinking, // white space after </think> is not the answer
        Answer
    };

    State m_state = State::Opening;
    QString m_held;
};

// Turns the streamed answer of a chat-completion endpoint into the small events of the direct
// client: partial answers ({"isPartial", "text" and/or "reasoningContent"}), typed partial
// answers ({"text", "isPartial"}), completions ({"text": "", "isPartial": false,
// "completed": true}) and errors ({"error", "errorCode"}). Understands "choices"/"delta" chunks,
// the typed "response.*" events, the errors servers send inside a stream (an "error" member,
// "response.failed", the "error" event, an "error:" field), which end the answer, and a complete
// chat completion sent by a server that does not stream. An answer that ends without being
// complete ends with an error event that also names how it ended ("ended": see EndReason). One
// instance per answer; not thread-safe.
class ChatStreamDecoder
{
public:
    // How an answer ended that is no complete answer, as the "ended" member of its error event.
    struct EndReason
    {
        static constexpr char kLength[] = "length"; // the length limit cut it
        static constexpr char kContentFilter[] = "content_filter"; // a content filter cut it
        static constexpr char kIncomplete[] = "incomplete"; // the server says it is incomplete
        static constexpr char kUnreadable[] = "unreadable"; // no text the reader knows came
    };

    // The body kept while it may be an answer that is no stream.
    static constexpr qsizetype kMaxUnstreamedBytes = 8 * 1024 * 1024;

    explicit ChatStreamDecoder(qsizetype maxUnstreamedBytes = kMaxUnstreamedBytes);

    // Appends a read of the body and returns the events of the lines it completes.
    QList<Json> feed(const QByteArray &bytes);
    // The end of the body. A body without any server-sent event was no stream: its chat
    // completion gives the events of its message, anything else an error event.
    QList<Json> finish();

    // The events of one server-sent event.
    QList<Json> handleEvent(const SseEvent &event);
    QList<Json> handleData(const QString &data) { return handleEvent(SseEvent{{}, data}); }

    static Json completionEvent();
    static Json errorEvent(const QString &message);
    static Json endedEvent(const char *reason, const QString &detail);

private:
    // No value: the line makes no event. An error: the line cannot be handled.
    using Handled = Result<QList<Json>>;
    Handled handleChunk(const QString &data, const ChatChunk &chunk);
    Handled handleChoices(const QString &data, const ChatChunk &chunk);
    Handled handleTypedEvent(const QString &data, const ChatChunk &chunk);
    QList<Json> failure(const QString &data);
    QList<Json> ended(const char *reason, const QString &detail);
    QList<Json> completed();
    QList<Json> wholeAnswer(const QByteArray &body);
    std::optional<Json> partialEvent(const QString &content, const QString &reasoning);
    QList<Json> flushed();
    QString takePiece(const QString &piece, bool &firstSeen);

    SseEventReader m_reader;
    ThinkSplitter m_think;
    QByteArray m_unstreamed; // the body while no server-sent event has come
    qsizetype m_maxUnstreamed = kMaxUnstreamedBytes;
    bool m_streamed = false;
    bool m_failed = false; // an error ended the answer: nothing follows it
    bool m_contentSeen = false;
    bool m_reasoningSeen = false;
};
