#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/protocol/chat_chunk.h"
#include "services/protocol/reasoning_splitter.h"
#include "services/protocol/stream_readers.h"

#include <QByteArray>
#include <QList>

// Turns the streamed answer of a chat-completion endpoint into the small events of the direct
// client: partial answers ({"isPartial", "text" and/or "reasoningContent"}), typed partial
// answers ({"text", "isPartial"}), replacements ({"isPartial", "replace": true, "text",
// "reasoningContent"}: the whole text and reasoning so far, where thinking was told apart late),
// completions ({"text": "", "isPartial": false, "completed": true}) and errors ({"error",
// "errorCode"}). Understands "choices"/"delta" chunks, the typed "response.*" events, the errors
// servers send inside a stream (an "error" member, "response.failed", the "error" event, an
// "error:" field, a failing "base_resp"), which end the answer, and a complete chat completion
// sent by a server that does not stream. Of several choices only the first (index 0) is the
// answer; reasoning inside the content is told apart by ReasoningSplitter. An answer is complete
// only when the server ends it: "[DONE]", a finish reason of a normal end or
// "response.completed". Any other end gives an error event that also names how it ended ("ended":
// see EndReason). One instance per answer; not thread-safe.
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
        static constexpr char kCut[] = "cut"; // the body ended without the server ending it
        // A finish reason that is no normal end (the detail names it).
        static constexpr char kFinishReason[] = "finish_reason";
        static constexpr char kOversized[] = "oversized"; // a line or event past the bound
        static constexpr char kRefusal[] = "refusal"; // the model refused (the detail is its text)
    };

    // The body kept while it may be an answer that is no stream, and the longest line or event
    // of a stream.
    static constexpr qsizetype kMaxUnstreamedBytes = 8 * 1024 * 1024;

    explicit ChatStreamDecoder(qsizetype maxUnstreamedBytes = kMaxUnstreamedBytes);

    // The text the user gave, before the first read: markups whose markers stand in it are read
    // as the answer's text.
    void setUserText(const QString &text) { m_think = ReasoningSplitter(text); }
    // The server has ended the answer as complete: whatever befalls the connection after it
    // takes nothing away.
    bool endedNormally() const { return !m_failed && (m_normalEnd || m_completed); }

    // Appends a read of the body and returns the events of the lines it completes.
    QList<Json> feed(const QByteArray &bytes);
    // About how many bytes feeding this read, and then finishing when `ending`, goes through: the
    // read, what is held of an unfinished line when the read ends one, and at the end a body
    // kept whole. Cheap: a long line costs only in the read that ends it.
    qsizetype workFor(QByteArrayView read, bool ending) const;
    // The end of the body. A body without any server-sent event was no stream: its chat
    // completion gives the events of its message, anything else an error event.
    QList<Json> finish();

    // The events of one server-sent event.
    QList<Json> handleEvent(const SseEvent &event);
    QList<Json> handleData(const QString &data) { return handleEvent(SseEvent{{}, data}); }

    // The longest reason of a failed request that a card shows.
    static constexpr qsizetype kMaxReasonLength = 300;
    // What a body sent with a failing status says, for a person: the reason the server gives
    // ("error"'s message, MiniMax's "base_resp", "message", "detail"), a web page's title, or
    // else the body's start with its white space run together; never longer than the bound.
    static QString errorBodyReason(const QByteArray &body);
    // The error of a failing status as a card shows it: "API 错误 (" status ")", then what the
    // body says (errorBodyReason), or else the status's own words (the reason phrase the server
    // gave, else the standard one: HTTP/2 sends none).
    static QString statusError(int status, const QString &reasonPhrase, const QByteArray &body);
    // What a web page says in a word: its title, or else its text without the markup; none for a
    // text that is no web page.
    static std::optional<QString> webPageText(const QString &text);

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
    QList<Json> finishReason(const ChatChunk::Member &reason);
    QList<Json> wholeAnswer(const QByteArray &body);
    QList<Json> piecesEvents(const ReasoningSplitter::Pieces &split,
                             const QString &memberReasoning);
    std::optional<Json> partialEvent(const QString &content, const QString &reasoning);
    Json replacement(const QString &content, const QString &reasoning);
    QList<Json> flushed(bool normalEnd = false);
    QString takePiece(const QString &piece, bool &firstSeen);

    SseEventReader m_reader;
    ReasoningSplitter m_think;
    QByteArray m_unstreamed; // the body while no server-sent event has come
    qsizetype m_maxUnstreamed = kMaxUnstreamedBytes;
    bool m_streamed = false;
    bool m_failed = false; // an error ended the answer: nothing follows it
    bool m_contentSeen = false;
    bool m_reasoningSeen = false;
    bool m_normalEnd = false; // a finish reason said the answer is whole
    bool m_completed = false; // the completion event went out
    QString m_refusal; // what the model said instead of answering
    // Handed out so far, kept only while thinking may still be told apart.
    QString m_shownContent;
    QString m_shownReasoning;
    QString m_memberReasoning; // the part of it the server sent as reasoning
};
