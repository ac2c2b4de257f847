#include "services/protocol/chat_stream_decoder.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

using Kind = ChatChunk::Kind;

bool isTextOrAbsent(const ChatChunk::Member &member)
{
    return !member.isSet() || member.kind == Kind::Text;
}

Error badValue(const char *what)
{
    return fail(ErrorKind::Parse, QString::fromLatin1(what));
}

QString withoutLeadingSpace(const QString &text)
{
    return text.sliced(ReasoningSplitter::leadingSpace(text));
}

// An "error" member reports a failure when it is an object or a text that is not empty.
bool isFailure(const ChatChunk::Member &error)
{
    return error.kind == Kind::Object || (error.kind == Kind::Text && !error.text.isEmpty());
}

// The failure a server reports in `object`, by the rule of isFailure.
const Json *reportedError(const Json &object)
{
    const Json *error = json::nonNull(object, "error");
    if (error && (error->is_object() || !json::toQString(*error).isEmpty()))
        return error;
    return nullptr;
}

// A member's text, or its JSON when it is no text; empty when absent.
QString memberText(const Json &object, const char *key)
{
    const Json *value = json::nonNull(object, key);
    if (!value)
        return QString();
    return value->is_string() ? json::toQString(*value) : json::dump(*value);
}

// The server's own words: the text, or the object's "message", else the whole object.
QString errorText(const Json &error)
{
    if (error.is_string())
        return json::toQString(error);
    if (const std::optional<QString> message = json::string(error, "message");
        message && !message->isEmpty())
        return *message;
    return json::dump(error);
}

QString excerpt(const QString &text)
{
    return text.left(200);
}

enum class EndKind {
    None, // no reason given yet
    Normal,
    Length,
    ContentFilter,
    Other
};

// What a "finish_reason" says of the answer. The normal ends are those that servers speaking this
// format send for an answer the model finished: "stop" (Gemini's layer and some relays in capitals),
// "eos" (Together and other hosts of open models), "eos_token" (Text Generation Inference),
// "normal" (ERNIE through Qianfan), "end_turn" and "stop_sequence" (relays that pass the Messages
// API's reasons on), and the tool calls, which a translation never asks for but end an answer as
// planned. "model_length" is Mistral's cut at the model's own limit. Relays that write every
// member as a text send "null" on every chunk before the last: no reason, like null itself.
EndKind endKind(const ChatChunk::Member &finishReason)
{
    if (finishReason.kind != Kind::Text)
        return EndKind::None;
    const QString reason = finishReason.text.toLower();
    if (reason.isEmpty() || reason == u"null"_s)
        return EndKind::None;
    static const QStringList normal{u"stop"_s,       u"eos"_s,          u"eos_token"_s,
                                    u"normal"_s,     u"end_turn"_s,     u"stop_sequence"_s,
                                    u"tool_calls"_s, u"function_call"_s};
    if (normal.contains(reason))
        return EndKind::Normal;
    if (reason == u"length"_s || reason == u"max_tokens"_s || reason == u"model_length"_s)
        return EndKind::Length;
    if (reason == u"content_filter"_s)
        return EndKind::ContentFilter;
    return EndKind::Other;
}

// MiniMax reports failures in "base_resp" beside an answer of status 200: a status code other
// than 0, with its reason in "status_msg".
std::optional<QString> baseRespFailure(const Json &document)
{
    const Json *base = json::nonNull(document, "base_resp");
    const Json *code = base && base->is_object() ? json::nonNull(*base, "status_code") : nullptr;
    if (!code || !code->is_number() || (code->is_number_integer() && code->get<qint64>() == 0))
        return std::nullopt;
    const QString message = memberText(*base, "status_msg");
    return message.isEmpty() ? json::dump(*base) : message;
}

// Mistral's content parts: "text" parts are the answer, "thinking" parts (a text or a list of
// text parts) the reasoning.
ReasoningSplitter::Pieces contentParts(const Json &parts)
{
    ReasoningSplitter::Pieces pieces;
    for (const Json &part : parts) {
        const QString type = json::string(part, "type").value_or(QString());
        if (type == u"text"_s) {
            pieces.content += json::string(part, "text").value_or(QString());
        } else if (type == u"thinking"_s) {
            const Json *thinking = json::nonNull(part, "thinking");
            if (thinking && thinking->is_string()) {
                pieces.reasoning += json::toQString(*thinking);
            } else if (thinking && thinking->is_array()) {
                for (const Json &inner : *thinking)
                    pieces.reasoning += json::string(inner, "text").value_or(QString());
            }
        }
    }
    return pieces;
}

} // namespace

ChatStreamDecoder::ChatStreamDecoder(qsizetype maxUnstreamedBytes)
    : m_reader(maxUnstreamedBytes)
    , m_maxUnstreamed(maxUnstreamedBytes)
{}

QList<Json> ChatStreamDecoder::feed(const QByteArray &bytes)
{
    QList<Json> events;
    if (m_failed)
        return events;
    const QList<SseEvent> read = m_reader.feed(bytes);
    if (!m_streamed) {
        if (read.isEmpty()) {
            // Perhaps no stream at all: kept until an event or the end decides, within bounds.
            // Past them it is no matter what it was: a first line or a whole body too long.
            m_unstreamed.append(bytes);
            if (m_reader.overflowed() || m_unstreamed.size() > m_maxUnstreamed) {
                m_unstreamed = QByteArray();
                return ended(EndReason::kOversized, QString());
            }
            return events;
        }
        m_streamed = true;
        m_unstreamed = QByteArray();
    }
    for (const SseEvent &event : read) {
        events += handleEvent(event);
        if (m_failed)
            return events;
    }
    if (m_reader.overflowed())
        events += ended(EndReason::kOversized, QString());
    return events;
}

qsizetype ChatStreamDecoder::workFor(QByteArrayView read, bool ending) const
{
    if (m_failed)
        return 0;
    qsizetype work = read.size();
    if (ending || read.contains('\n') || read.contains('\r'))
        work += m_reader.pendingBytes();
    if (ending && !m_streamed)
        work += m_unstreamed.size();
    return work;
}

QList<Json> ChatStreamDecoder::finish()
{
    if (m_failed)
        return {};
    if (!m_streamed) {
        m_streamed = true;
        return wholeAnswer(std::exchange(m_unstreamed, QByteArray()));
    }
    if (m_completed)
        return flushed();
    if (m_normalEnd)
        return completed();
    // The body ended without the server ending the answer: an unfinished last line is dropped,
    // and the answer is cut, unless nothing readable came at all. A refusal needs no end.
    if (!m_refusal.isEmpty())
        return ended(EndReason::kRefusal, m_refusal);
    QList<Json> events = flushed();
    if (!m_contentSeen && !m_reasoningSeen)
        return events + ended(EndReason::kUnreadable, QString());
    return events + ended(EndReason::kCut, QString());
}

QString ChatStreamDecoder::errorBodyReason(const QByteArray &body)
{
    const auto bounded = [](const QString &text) {
        const QString simple = text.simplified();
        return simple.size() <= kMaxReasonLength ? simple
                                                 : simple.first(kMaxReasonLength - 1) + u'…';
    };
    std::optional<Json> document = json::parse(body);
    // Gemini's layer sends its error object inside a list.
    if (document && document->is_array() && !document->empty() && document->front().is_object())
        document = Json(document->front());
    if (document && document->is_object()) {
        if (const Json *error = reportedError(*document))
            return bounded(errorText(*error));
        if (const std::optional<QString> reason = baseRespFailure(*document))
            return bounded(*reason);
        for (const char *key : {"message", "detail", "msg"}) {
            if (const QString text = memberText(*document, key); !text.isEmpty())
                return bounded(text);
        }
    }
    const QString text = QString::fromUtf8(body);
    return bounded(webPageText(text).value_or(text));
}

QString ChatStreamDecoder::statusError(int status, const QString &reasonPhrase,
                                       const QByteArray &body)
{
    static const QHash<int, QString> standard{{400, u"Bad Request"_s},
                                              {401, u"Unauthorized"_s},
                                              {402, u"Payment Required"_s},
                                              {403, u"Forbidden"_s},
                                              {404, u"Not Found"_s},
                                              {405, u"Method Not Allowed"_s},
                                              {408, u"Request Timeout"_s},
                                              {409, u"Conflict"_s},
                                              {413, u"Content Too Large"_s},
                                              {415, u"Unsupported Media Type"_s},
                                              {422, u"Unprocessable Content"_s},
                                              {429, u"Too Many Requests"_s},
                                              {500, u"Internal Server Error"_s},
                                              {501, u"Not Implemented"_s},
                                              {502, u"Bad Gateway"_s},
                                              {503, u"Service Unavailable"_s},
                                              {504, u"Gateway Timeout"_s}};
    QString reason = errorBodyReason(body);
    if (reason.isEmpty())
        reason = reasonPhrase.simplified();
    if (reason.isEmpty())
        reason = standard.value(status);
    return u"API 错误 ("_s + QString::number(status) + u')'
            + (reason.isEmpty() ? QString() : u": "_s + reason);
}

std::optional<QString> ChatStreamDecoder::webPageText(const QString &text)
{
    // Proxies and sign-in portals answer with a web page: its title names it.
    static const QRegularExpression title(u"<title[^>]*>([^<]*)</title>"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = title.match(text);
        match.hasMatch() && !match.captured(1).trimmed().isEmpty())
        return match.captured(1).simplified();
    if (!text.contains(u"<html"_s, Qt::CaseInsensitive))
        return std::nullopt;
    static const QRegularExpression tags(u"<(script|style)[^>]*>.*?</\\1>|<[^>]*>"_s,
                                         QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    return QString(text).replace(tags, u" "_s).simplified();
}

Json ChatStreamDecoder::completionEvent()
{
    return Json{{"text", ""}, {"isPartial", false}, {"completed", true}};
}

Json ChatStreamDecoder::errorEvent(const QString &message)
{
    return Json{{"error", message.toStdString()}, {"errorCode", "-1"}};
}

Json ChatStreamDecoder::endedEvent(const char *reason, const QString &detail)
{
    Json event = errorEvent(QString::fromLatin1(reason)
                            + (detail.isEmpty() ? QString() : u": "_s + detail));
    event["ended"] = reason;
    if (!detail.isEmpty())
        event["reason"] = json::str(detail); // the server's own word for it
    return event;
}

QList<Json> ChatStreamDecoder::handleEvent(const SseEvent &event)
{
    if (m_failed)
        return {};
    const QString &data = event.data;
    if (event.name == u"error"_s)
        return failure(data);
    if (data == u"[DONE]"_s)
        return completed();
    // The common chunk is read in one pass; the full parser decides everything else.
    std::optional<ChatChunk> chunk = ChatChunk::scan(data);
    if (!chunk) {
        if (const std::optional<Json> document = json::parse(data))
            chunk = ChatChunk::fromJson(*document);
    }
    // Rare, and only whole documents name it: read whole where the text does.
    bool baseResp = false;
    if (data.contains(u"\"base_resp\""_s)) {
        const std::optional<Json> document = json::parse(data);
        baseResp = document && baseRespFailure(*document);
    }
    if (baseResp
        || (chunk && chunk->isObject
            && (isFailure(chunk->error)
                || (chunk->type.kind == Kind::Text
                    && (chunk->type.text == u"response.failed"_s
                        || chunk->type.text == u"error"_s)))))
        return failure(data);
    Handled handled = chunk ? handleChunk(data, *chunk) : Handled(badValue("not JSON"));
    if (handled)
        return std::move(handled).value();
    qDebug().noquote() << u"⚠️ 解析 SSE 数据失败: "_s + handled.error().message;
    qDebug().noquote() << u"⚠️ 原始数据（前200字符）: "_s + data.left(200);
    return {};
}

QList<Json> ChatStreamDecoder::failure(const QString &data)
{
    // What came before the failure is handed out first: the answer keeps it.
    QList<Json> events = flushed();
    m_failed = true;
    // Failures are rare: the whole document is read for the server's words.
    const Json document = json::parse(data).value_or(Json());
    QString message = excerpt(data);
    if (!document.is_object()) {
    } else if (const Json *error = reportedError(document)) {
        message = errorText(*error);
    } else if (json::string(document, "type") == u"response.failed"_s) {
        const Json *response = json::nonNull(document, "response");
        if (const Json *error = response ? reportedError(*response) : nullptr)
            message = errorText(*error);
    } else if (const std::optional<QString> reason = baseRespFailure(document)) {
        message = *reason;
    } else if (const QString text = memberText(document, "message"); !text.isEmpty()) {
        message = text;
    } else if (const QString details = memberText(document, "details"); !details.isEmpty()) {
        message = details;
    }
    qDebug().noquote() << u"❌ API 错误: "_s + message;
    events.append(errorEvent(message));
    return events;
}

QList<Json> ChatStreamDecoder::ended(const char *reason, const QString &detail)
{
    QList<Json> events = flushed();
    m_failed = true;
    const Json event = endedEvent(reason, detail);
    qDebug().noquote() << u"❌ 回答未完整结束: "_s + json::toQString(event["error"]);
    events.append(event);
    return events;
}

QList<Json> ChatStreamDecoder::completed()
{
    QList<Json> events = flushed(true);
    if (!m_refusal.isEmpty())
        return events + ended(EndReason::kRefusal, m_refusal);
    if (!m_contentSeen)
        return events + ended(EndReason::kUnreadable, QString());
    if (!std::exchange(m_completed, true))
        events.append(completionEvent());
    return events;
}

QList<Json> ChatStreamDecoder::finishReason(const ChatChunk::Member &reason)
{
    switch (endKind(reason)) {
    case EndKind::None:
        return {};
    case EndKind::Normal:
        // Complete at [DONE] or at the body's end, whichever comes first.
        m_normalEnd = true;
        return {};
    case EndKind::Length:
        return ended(EndReason::kLength, QString());
    case EndKind::ContentFilter:
        return ended(EndReason::kContentFilter, QString());
    case EndKind::Other:
        break;
    }
    return ended(EndReason::kFinishReason, reason.text);
}

QList<Json> ChatStreamDecoder::flushed(bool normalEnd)
{
    return piecesEvents(m_think.flush(normalEnd), QString());
}

QList<Json> ChatStreamDecoder::wholeAnswer(const QByteArray &body)
{
    const std::optional<Json> document = json::parse(body);
    if (document && document->is_object()) {
        std::optional<QString> failed = baseRespFailure(*document);
        if (const Json *error = reportedError(*document))
            failed = errorText(*error);
        if (failed) {
            qDebug().noquote() << u"❌ API 错误: "_s + *failed;
            return {errorEvent(*failed)};
        }
        // One chat completion: the answer choice's message.
        const Json *choices = json::nonNull(*document, "choices");
        const Json *choice = choices ? ChatChunk::answerChoiceOf(*choices) : nullptr;
        const Json *message = choice ? json::nonNull(*choice, "message") : nullptr;
        const Json *content = message ? json::nonNull(*message, "content") : nullptr;
        const Json *reasoning = message ? json::nonNull(*message, "reasoning_content") : nullptr;
        if (!reasoning && message)
            reasoning = json::nonNull(*message, "reasoning");
        if (message && message->is_object() && (!content || content->is_string())
            && (!reasoning || reasoning->is_string())) {
            QList<Json> events =
                    piecesEvents(m_think.feed(content ? json::toQString(*content) : QString()),
                                 reasoning ? json::toQString(*reasoning) : QString());
            // A whole document is no cut answer: without a finish reason it is complete.
            ChatChunk::Member reason;
            if (const Json *given = json::nonNull(*choice, "finish_reason");
                given && given->is_string())
                reason = {Kind::Text, json::toQString(*given)};
            events += finishReason(reason);
            if (m_failed)
                return events;
            return events + completed();
        }
    }
    const QString text = QString::fromUtf8(body);
    const QString shown = excerpt(webPageText(text).value_or(text.trimmed()));
    const QString message =
            u"API 返回的不是流式响应"_s + (shown.isEmpty() ? QString() : u": "_s + shown);
    qDebug().noquote() << u"❌ "_s + message;
    return {errorEvent(message)};
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleChunk(const QString &data,
                                                          const ChatChunk &chunk)
{
    if (!chunk.isObject)
        return badValue("not an object");
    if (!chunk.type.isSet())
        return handleChoices(data, chunk);
    if (chunk.type.kind != Kind::Text)
        return badValue("type is not text");
    return handleTypedEvent(data, chunk);
}

QString ChatStreamDecoder::takePiece(const QString &piece, bool &firstSeen)
{
    if (piece.isEmpty() || firstSeen)
        return piece;
    // Models open their answer with line breaks the card should not show. White space alone
    // reaches here only at the end, and is no first piece.
    QString text = withoutLeadingSpace(piece);
    firstSeen = !text.isEmpty();
    return text;
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleChoices(const QString &data,
                                                            const ChatChunk &chunk)
{
    if (!chunk.choices.isSet())
        return QList<Json>();
    if (chunk.choices.kind != Kind::Array)
        return badValue("choices is not a list");
    if (chunk.noAnswerChoice)
        return QList<Json>();
    if (chunk.answerChoice.kind != Kind::Object)
        return badValue("choice is not an object");
    // A choice without a delta carries annotations, and may end the answer (Azure's
    // asynchronous filter).
    if (chunk.choiceDelta.isSet() && chunk.choiceDelta.kind != Kind::Object)
        return badValue("delta is not an object");
    if (!isTextOrAbsent(chunk.reasoning)
        || !(isTextOrAbsent(chunk.content) || chunk.content.kind == Kind::Array))
        return badValue("delta holds a value that is not text");

    ReasoningSplitter::Pieces pieces{chunk.content.text, chunk.reasoning.text};
    // Newer servers name the reasoning "reasoning"; some send both with the same text.
    if (pieces.reasoning.isEmpty() && chunk.reasoningText.kind == Kind::Text)
        pieces.reasoning = chunk.reasoningText.text;
    if (chunk.content.kind == Kind::Array) {
        // Rare: read whole. The chunk says where the list lies.
        const Json document = json::parse(data).value_or(Json());
        const Json *choices = json::nonNull(document, "choices");
        const Json *choice = choices ? ChatChunk::answerChoiceOf(*choices) : nullptr;
        const Json *delta = choice ? json::nonNull(*choice, "delta") : nullptr;
        const Json *content = delta ? json::nonNull(*delta, "content") : nullptr;
        const ReasoningSplitter::Pieces parts =
                content ? contentParts(*content) : ReasoningSplitter::Pieces();
        pieces.content = parts.content;
        pieces.reasoning += parts.reasoning;
    }
    QList<Json> events = piecesEvents(m_think.feed(pieces.content), pieces.reasoning);
    return events + finishReason(chunk.finishReason);
}

QList<Json> ChatStreamDecoder::piecesEvents(const ReasoningSplitter::Pieces &split,
                                            const QString &memberReasoning)
{
    if (m_think.undecided())
        m_memberReasoning += memberReasoning;
    QList<Json> events;
    if (split.earlierContentWasThinking) {
        // The text shown so far was thinking: all of it moves to the reasoning.
        events.append(
                replacement(split.content,
                            m_shownReasoning + memberReasoning + m_shownContent + split.reasoning));
    } else if (split.thinkingWasContent) {
        events.append(replacement(split.content, m_memberReasoning));
    } else if (std::optional<Json> event =
                       partialEvent(split.content, memberReasoning + split.reasoning)) {
        events.append(std::move(*event));
    }
    return events;
}

Json ChatStreamDecoder::replacement(const QString &content, const QString &reasoning)
{
    m_contentSeen = m_reasoningSeen = false;
    m_shownContent = takePiece(content, m_contentSeen);
    m_shownReasoning = takePiece(reasoning, m_reasoningSeen);
    return Json{{"isPartial", true},
                {"replace", true},
                {"text", json::str(m_shownContent)},
                {"reasoningContent", json::str(m_shownReasoning)}};
}

std::optional<Json> ChatStreamDecoder::partialEvent(const QString &content,
                                                    const QString &reasoning)
{
    Json event{{"isPartial", true}};
    if (const QString text = takePiece(content, m_contentSeen); !text.isEmpty()) {
        if (m_think.undecided())
            m_shownContent += text;
        event["text"] = json::str(text);
    }
    if (const QString text = takePiece(reasoning, m_reasoningSeen); !text.isEmpty()) {
        qDebug().noquote() << u"🧠 收到思考内容: "_s + text;
        if (m_think.undecided())
            m_shownReasoning += text;
        event["reasoningContent"] = json::str(text);
    }
    if (event.size() == 1)
        return std::nullopt;
    return event;
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleTypedEvent(const QString &data,
                                                               const ChatChunk &chunk)
{
    const QString &type = chunk.type.text;
    if (type == u"response.output_text.delta"_s) {
        if (!isTextOrAbsent(chunk.delta))
            return badValue("delta is not text");
        const ReasoningSplitter::Pieces split = m_think.feed(chunk.delta.text);
        if (!split.reasoning.isEmpty() || split.earlierContentWasThinking)
            return piecesEvents(split, QString());
        const QString text = takePiece(split.content, m_contentSeen);
        if (text.isEmpty())
            return QList<Json>();
        if (m_think.undecided())
            m_shownContent += text;
        return QList<Json>{Json{{"text", text.toStdString()}, {"isPartial", true}}};
    }
    if (type == u"response.output_text.done"_s) {
        if (!isTextOrAbsent(chunk.text))
            return badValue("text is not text");
        if (!chunk.text.text.isEmpty())
            qDebug().noquote() << u"✅ 实时流式翻译完成: "_s + chunk.text.text;
        return QList<Json>();
    }
    if (type == u"response.refusal.delta"_s) {
        if (!isTextOrAbsent(chunk.delta))
            return badValue("delta is not text");
        m_refusal += chunk.delta.text;
        return QList<Json>();
    }
    if (type == u"response.refusal.done"_s) {
        // Rare: read whole. The whole refusal, where its pieces did not come.
        const Json document = json::parse(data).value_or(Json());
        if (const QString refusal = memberText(document, "refusal"); !refusal.isEmpty())
            m_refusal = refusal;
        return QList<Json>();
    }
    if (type == u"response.completed"_s)
        return completed();
    if (type == u"response.incomplete"_s) {
        // Rare: read whole for the reason.
        const Json document = json::parse(data).value_or(Json());
        const Json *response = json::nonNull(document, "response");
        const Json *details = response ? json::nonNull(*response, "incomplete_details") : nullptr;
        const QString reason = details ? memberText(*details, "reason") : QString();
        if (reason == u"max_output_tokens"_s)
            return ended(EndReason::kLength, QString());
        if (reason == u"content_filter"_s)
            return ended(EndReason::kContentFilter, QString());
        return ended(EndReason::kIncomplete, reason);
    }
    return QList<Json>();
}
