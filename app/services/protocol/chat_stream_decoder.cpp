#include "services/protocol/chat_stream_decoder.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

using Kind = ChatChunk::Kind;

constexpr QStringView kThinkOpen = u"<think>";
constexpr QStringView kThinkClose = u"</think>";

bool isTextOrAbsent(const ChatChunk::Member &member)
{
    return !member.isSet() || member.kind == Kind::Text;
}

Error badValue(const char *what)
{
    return fail(ErrorKind::Parse, QString::fromLatin1(what));
}

qsizetype leadingSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

QString withoutLeadingSpace(const QString &text)
{
    return text.sliced(leadingSpace(text));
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

// The reason of a cut-off answer named by "finish_reason", if it names one.
const char *cutReason(const ChatChunk::Member &finishReason)
{
    if (finishReason.kind != Kind::Text)
        return nullptr;
    if (finishReason.text == u"length"_s)
        return ChatStreamDecoder::EndReason::kLength;
    if (finishReason.text == u"content_filter"_s)
        return ChatStreamDecoder::EndReason::kContentFilter;
    return nullptr;
}

// The length of the longest end of `text` that begins `tag` without being all of it.
qsizetype tagStartAtEnd(QStringView text, QStringView tag)
{
    for (qsizetype length = std::min(text.size(), tag.size() - 1); length > 0; --length) {
        if (text.endsWith(tag.first(length)))
            return length;
    }
    return 0;
}

// Mistral's content parts: "text" parts are the answer, "thinking" parts (a text or a list of
// text parts) the reasoning.
ThinkSplitter::Pieces contentParts(const Json &parts)
{
    ThinkSplitter::Pieces pieces;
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

ThinkSplitter::Pieces ThinkSplitter::feed(const QString &piece)
{
    Pieces out;
    if (m_state == State::Answer) {
        out.content = piece;
        return out;
    }
    m_held += piece;
    if (m_state == State::Opening) {
        const QStringView rest = QStringView(m_held).sliced(leadingSpace(m_held));
        if (rest.isEmpty() || (rest.size() < kThinkOpen.size() && kThinkOpen.startsWith(rest)))
            return out; // white space, or perhaps the opening tag
        if (!rest.startsWith(kThinkOpen)) {
            m_state = State::Answer;
            out.content = std::exchange(m_held, QString());
            return out;
        }
        m_held = rest.sliced(kThinkOpen.size()).toString();
        m_state = State::Thinking;
    }
    if (m_state == State::Thinking) {
        const qsizetype close = m_held.indexOf(kThinkClose);
        if (close < 0) {
            const qsizetype kept = tagStartAtEnd(m_held, kThinkClose);
            out.reasoning = m_held.first(m_held.size() - kept);
            m_held.remove(0, m_held.size() - kept);
            return out;
        }
        out.reasoning = m_held.first(close);
        m_held.remove(0, close + kThinkClose.size());
        m_state = State::AfterThinking;
    }
    // After the thinking: the answer begins at its first character that is no white space.
    const qsizetype space = leadingSpace(m_held);
    if (space == m_held.size()) {
        m_held.clear();
        return out;
    }
    out.content = m_held.sliced(space);
    m_held.clear();
    m_state = State::Answer;
    return out;
}

ThinkSplitter::Pieces ThinkSplitter::flush()
{
    Pieces out;
    if (m_state == State::Opening)
        out.content = std::exchange(m_held, QString());
    else if (m_state == State::Thinking)
        out.reasoning = std::exchange(m_held, QString());
    return out;
}

ChatStreamDecoder::ChatStreamDecoder(qsizetype maxUnstreamedBytes)
    : m_maxUnstreamed(maxUnstreamedBytes)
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
            m_unstreamed.append(bytes);
            if (m_unstreamed.size() > m_maxUnstreamed) {
                m_failed = true;
                // The first bytes are shown, as many however the body was cut.
                const QString shown = excerpt(QString::fromUtf8(
                        m_unstreamed.left(std::min<qsizetype>(200, m_maxUnstreamed))));
                m_unstreamed = QByteArray();
                const QString message = u"API 返回的不是流式响应: "_s + shown;
                qDebug().noquote() << u"❌ "_s + message;
                events.append(errorEvent(message));
            }
            return events;
        }
        m_streamed = true;
        m_unstreamed = QByteArray();
    }
    for (const SseEvent &event : read) {
        events += handleEvent(event);
        if (m_failed)
            break;
    }
    return events;
}

QList<Json> ChatStreamDecoder::finish()
{
    if (m_failed)
        return {};
    if (!m_streamed) {
        m_streamed = true;
        return wholeAnswer(std::exchange(m_unstreamed, QByteArray()));
    }
    // An unfinished last line is dropped; an answer that gave no text says so.
    QList<Json> events = flushed();
    if (!m_contentSeen)
        events += ended(EndReason::kUnreadable, QString());
    return events;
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
    if (chunk && chunk->isObject
        && (isFailure(chunk->error)
            || (chunk->type.kind == Kind::Text
                && (chunk->type.text == u"response.failed"_s || chunk->type.text == u"error"_s))))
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
    QList<Json> events = flushed();
    if (!m_contentSeen)
        return events + ended(EndReason::kUnreadable, QString());
    events.append(completionEvent());
    return events;
}

QList<Json> ChatStreamDecoder::flushed()
{
    const ThinkSplitter::Pieces held = m_think.flush();
    QList<Json> events;
    if (std::optional<Json> event = partialEvent(held.content, held.reasoning))
        events.append(std::move(*event));
    return events;
}

QList<Json> ChatStreamDecoder::wholeAnswer(const QByteArray &body)
{
    const std::optional<Json> document = json::parse(body);
    if (document && document->is_object()) {
        if (const Json *error = reportedError(*document)) {
            const QString message = errorText(*error);
            qDebug().noquote() << u"❌ API 错误: "_s + message;
            return {errorEvent(message)};
        }
        // One chat completion: the first choice's message.
        const Json *choices = json::nonNull(*document, "choices");
        const Json *choice =
                choices && choices->is_array() && !choices->empty() ? &choices->front() : nullptr;
        const Json *message = choice ? json::nonNull(*choice, "message") : nullptr;
        const Json *content = message ? json::nonNull(*message, "content") : nullptr;
        const Json *reasoning = message ? json::nonNull(*message, "reasoning_content") : nullptr;
        if (!reasoning && message)
            reasoning = json::nonNull(*message, "reasoning");
        if (message && message->is_object() && (!content || content->is_string())
            && (!reasoning || reasoning->is_string())) {
            QList<Json> events;
            const ThinkSplitter::Pieces split =
                    m_think.feed(content ? json::toQString(*content) : QString());
            if (std::optional<Json> event = partialEvent(
                        split.content,
                        (reasoning ? json::toQString(*reasoning) : QString()) + split.reasoning))
                events.append(std::move(*event));
            ChatChunk::Member finishReason;
            if (const Json *reason = json::nonNull(*choice, "finish_reason");
                reason && reason->is_string())
                finishReason = {Kind::Text, json::toQString(*reason)};
            if (const char *reason = cutReason(finishReason))
                return events + ended(reason, QString());
            return events + completed();
        }
    }
    const QString shown = excerpt(QString::fromUtf8(body).trimmed());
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
    if (chunk.choicesEmpty)
        return QList<Json>();
    if (chunk.firstChoice.kind != Kind::Object || chunk.choiceDelta.kind != Kind::Object)
        return badValue("choice has no delta object");
    if (!isTextOrAbsent(chunk.reasoning)
        || !(isTextOrAbsent(chunk.content) || chunk.content.kind == Kind::Array))
        return badValue("delta holds a value that is not text");

    ThinkSplitter::Pieces pieces{chunk.content.text, chunk.reasoning.text};
    // Newer servers name the reasoning "reasoning"; some send both with the same text.
    if (pieces.reasoning.isEmpty() && chunk.reasoningText.kind == Kind::Text)
        pieces.reasoning = chunk.reasoningText.text;
    if (chunk.content.kind == Kind::Array) {
        // Rare: read whole. The chunk says where the list lies.
        Json document = json::parse(data).value_or(Json());
        const ThinkSplitter::Pieces parts =
                contentParts(document["choices"].front()["delta"]["content"]);
        pieces.content = parts.content;
        pieces.reasoning += parts.reasoning;
    }
    const ThinkSplitter::Pieces split = m_think.feed(pieces.content);
    QList<Json> events;
    if (std::optional<Json> event = partialEvent(split.content, pieces.reasoning + split.reasoning))
        events.append(std::move(*event));
    if (const char *reason = cutReason(chunk.finishReason))
        events += ended(reason, QString());
    return events;
}

std::optional<Json> ChatStreamDecoder::partialEvent(const QString &content,
                                                    const QString &reasoning)
{
    Json event{{"isPartial", true}};
    if (const QString text = takePiece(content, m_contentSeen); !text.isEmpty())
        event["text"] = json::str(text);
    if (const QString text = takePiece(reasoning, m_reasoningSeen); !text.isEmpty()) {
        qDebug().noquote() << u"🧠 收到思考内容: "_s + text;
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
        const ThinkSplitter::Pieces split = m_think.feed(chunk.delta.text);
        if (!split.reasoning.isEmpty()) {
            QList<Json> events;
            if (std::optional<Json> event = partialEvent(split.content, split.reasoning))
                events.append(std::move(*event));
            return events;
        }
        const QString text = takePiece(split.content, m_contentSeen);
        if (text.isEmpty())
            return QList<Json>();
        return QList<Json>{Json{{"text", text.toStdString()}, {"isPartial", true}}};
    }
    if (type == u"response.output_text.done"_s) {
        if (!isTextOrAbsent(chunk.text))
            return badValue("text is not text");
        if (!chunk.text.text.isEmpty())
            qDebug().noquote() << u"✅ 实时流式翻译完成: "_s + chunk.text.text;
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
