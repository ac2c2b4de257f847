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

} // namespace

QList<Json> ChatStreamDecoder::feed(const QByteArray &bytes)
{
    QList<Json> events;
    for (const QString &data : m_reader.feed(bytes)) {
        if (std::optional<Json> event = handleData(data))
            events.append(std::move(*event));
    }
    return events;
}

Json ChatStreamDecoder::completionEvent()
{
    return Json{{"text", ""}, {"isPartial", false}, {"completed", true}};
}

std::optional<Json> ChatStreamDecoder::handleData(const QString &data)
{
    if (data == u"[DONE]"_s)
        return completionEvent();
    // The common chunk is read in one pass; the full parser decides everything else.
    std::optional<ChatChunk> chunk = ChatChunk::scan(data);
    if (!chunk) {
        if (const std::optional<Json> document = json::parse(data))
            chunk = ChatChunk::fromJson(*document);
    }
    Handled handled = chunk ? handleChunk(*chunk) : Handled(badValue("not JSON"));
    if (handled)
        return std::move(handled).value();
    qDebug().noquote() << u"⚠️ 解析 SSE 数据失败: "_s + handled.error().message;
    qDebug().noquote() << u"⚠️ 原始数据（前200字符）: "_s + data.left(200);
    return std::nullopt;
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

    Json event{{"isPartial", true}};
    if (const QString text = takePiece(chunk.content.text, m_contentSeen); !text.isEmpty())
        event["text"] = json::str(text);
    if (const QString text = takePiece(chunk.reasoning.text, m_reasoningSeen); !text.isEmpty()) {
        qDebug().noquote() << u"🧠 收到思考内容: "_s + text;
        event["reasoningContent"] = json::str(text);
    }
    if (event.size() == 1)
        return std::optional<Json>();
    return std::optional<Json>(std::move(event));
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
