#include "services/protocol/chat_stream_decoder.h"

#include <QDebug>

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
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.sliced(i);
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

} // namespace

QList<Json> ChatStreamDecoder::feed(const QByteArray &bytes)
{
    QList<Json> events;
    if (m_failed)
        return events;
    const QStringList lines = m_reader.feed(bytes);
    if (!m_streamed) {
        if (lines.isEmpty()) {
            // Perhaps no stream at all: kept until a "data:" line or the end decides.
            m_unstreamed.append(bytes);
            return events;
        }
        m_streamed = true;
        m_unstreamed = QByteArray();
    }
    for (const QString &data : lines) {
        if (std::optional<Json> event = handleData(data))
            events.append(std::move(*event));
        if (m_failed)
            break;
    }
    return events;
}

QList<Json> ChatStreamDecoder::finish()
{
    if (m_streamed || m_failed)
        return {}; // an unfinished last line is dropped
    m_streamed = true;
    return wholeAnswer(std::exchange(m_unstreamed, QByteArray()));
}

Json ChatStreamDecoder::completionEvent()
{
    return Json{{"text", ""}, {"isPartial", false}, {"completed", true}};
}

Json ChatStreamDecoder::errorEvent(const QString &message)
{
    return Json{{"error", message.toStdString()}, {"errorCode", "-1"}};
}

std::optional<Json> ChatStreamDecoder::handleData(const QString &data)
{
    if (m_failed)
        return std::nullopt;
    if (data == u"[DONE]"_s)
        return completionEvent();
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
        return failure(data, *chunk);
    Handled handled = chunk ? handleChunk(*chunk) : Handled(badValue("not JSON"));
    if (handled)
        return std::move(handled).value();
    qDebug().noquote() << u"⚠️ 解析 SSE 数据失败: "_s + handled.error().message;
    qDebug().noquote() << u"⚠️ 原始数据（前200字符）: "_s + data.left(200);
    return std::nullopt;
}

Json ChatStreamDecoder::failure(const QString &data, const ChatChunk &chunk)
{
    m_failed = true;
    // Failures are rare: the whole document is read for the server's words.
    const Json document = json::parse(data).value_or(Json());
    QString message = excerpt(data);
    if (const Json *error = reportedError(document)) {
        message = errorText(*error);
    } else if (chunk.type.text == u"response.failed"_s) {
        const Json *response = json::nonNull(document, "response");
        if (const Json *error = response ? reportedError(*response) : nullptr)
            message = errorText(*error);
    } else if (const std::optional<QString> text = json::string(document, "message");
               text && !text->isEmpty()) {
        message = *text;
    }
    qDebug().noquote() << u"❌ API 错误: "_s + message;
    return errorEvent(message);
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
        const Json *message = choices && choices->is_array() && !choices->empty()
                ? json::nonNull(choices->front(), "message")
                : nullptr;
        const Json *content = message ? json::nonNull(*message, "content") : nullptr;
        const Json *reasoning = message ? json::nonNull(*message, "reasoning_content") : nullptr;
        if (message && message->is_object() && (!content || content->is_string())
            && (!reasoning || reasoning->is_string())) {
            QList<Json> events;
            if (std::optional<Json> event =
                        partialEvent(content ? json::toQString(*content) : QString(),
                                     reasoning ? json::toQString(*reasoning) : QString()))
                events.append(std::move(*event));
            events.append(completionEvent());
            return events;
        }
    }
    const QString shown = excerpt(QString::fromUtf8(body).trimmed());
    const QString message =
            u"API 返回的不是流式响应"_s + (shown.isEmpty() ? QString() : u": "_s + shown);
    qDebug().noquote() << u"❌ "_s + message;
    return {errorEvent(message)};
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleChunk(const ChatChunk &chunk)
{
    if (!chunk.isObject)
        return badValue("not an object");
    if (!chunk.type.isSet())
        return handleChoices(chunk);
    if (chunk.type.kind != Kind::Text)
        return badValue("type is not text");
    return handleTypedEvent(chunk);
}

QString ChatStreamDecoder::takePiece(const QString &piece, bool &firstSeen)
{
    if (piece.isEmpty() || firstSeen)
        return piece;
    // Models open their answer with line breaks the card should not show.
    firstSeen = true;
    return withoutLeadingSpace(piece);
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleChoices(const ChatChunk &chunk)
{
    if (!chunk.choices.isSet())
        return std::optional<Json>();
    if (chunk.choices.kind != Kind::Array)
        return badValue("choices is not a list");
    if (chunk.choicesEmpty)
        return std::optional<Json>();
    if (chunk.firstChoice.kind != Kind::Object || chunk.choiceDelta.kind != Kind::Object)
        return badValue("choice has no delta object");
    if (!isTextOrAbsent(chunk.content) || !isTextOrAbsent(chunk.reasoning))
        return badValue("delta holds a value that is not text");

    return partialEvent(chunk.content.text, chunk.reasoning.text);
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

ChatStreamDecoder::Handled ChatStreamDecoder::handleTypedEvent(const ChatChunk &chunk)
{
    const QString &type = chunk.type.text;
    if (type == u"response.output_text.delta"_s) {
        if (!isTextOrAbsent(chunk.delta))
            return badValue("delta is not text");
        const QString text = takePiece(chunk.delta.text, m_contentSeen);
        if (text.isEmpty())
            return std::optional<Json>();
        return std::optional<Json>(Json{{"text", text.toStdString()}, {"isPartial", true}});
    }
    if (type == u"response.output_text.done"_s) {
        if (!isTextOrAbsent(chunk.text))
            return badValue("text is not text");
        if (!chunk.text.text.isEmpty())
            qDebug().noquote() << u"✅ 实时流式翻译完成: "_s + chunk.text.text;
        return std::optional<Json>();
    }
    if (type == u"response.completed"_s)
        return std::optional<Json>(completionEvent());
    return std::optional<Json>();
}
