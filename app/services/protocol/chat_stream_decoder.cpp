#include "services/protocol/chat_stream_decoder.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

bool isTextOrAbsent(const Json *value)
{
    return !value || value->is_string();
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
    const std::optional<Json> chunk = json::parse(data);
    Handled handled = chunk ? handleChunk(*chunk) : Handled(badValue("not JSON"));
    if (handled)
        return std::move(handled).value();
    qDebug().noquote() << u"⚠️ 解析 SSE 数据失败: "_s + handled.error().message;
    qDebug().noquote() << u"⚠️ 原始数据（前200字符）: "_s + data.left(200);
    return std::nullopt;
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleChunk(const Json &chunk)
{
    if (!chunk.is_object())
        return badValue("not an object");
    const Json *type = json::nonNull(chunk, "type");
    if (!type)
        return handleChoices(chunk);
    if (!type->is_string())
        return badValue("type is not text");
    return handleTypedEvent(chunk, type->get_ref<const std::string &>());
}

QString ChatStreamDecoder::takePiece(const Json &value, bool &firstSeen)
{
    QString text = json::toQString(value);
    if (text.isEmpty())
        return text;
    if (!firstSeen) {
        // Models open their answer with line breaks the card should not show.
        text = withoutLeadingSpace(text);
        firstSeen = true;
    }
    return text;
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleChoices(const Json &chunk)
{
    const Json *choices = json::nonNull(chunk, "choices");
    if (!choices)
        return std::optional<Json>();
    if (!choices->is_array())
        return badValue("choices is not a list");
    if (choices->empty())
        return std::optional<Json>();
    const Json &choice = choices->front();
    const Json *delta = choice.is_object() ? json::nonNull(choice, "delta") : nullptr;
    if (!delta || !delta->is_object())
        return badValue("choice has no delta object");

    const Json *content = json::nonNull(*delta, "content");
    const Json *reasoning = json::nonNull(*delta, "reasoning_content");
    if (!isTextOrAbsent(content) || !isTextOrAbsent(reasoning))
        return badValue("delta holds a value that is not text");

    Json event{{"isPartial", true}};
    if (content) {
        if (const QString text = takePiece(*content, m_contentSeen); !text.isEmpty())
            event["text"] = json::str(text);
    }
    if (reasoning) {
        if (const QString text = takePiece(*reasoning, m_reasoningSeen); !text.isEmpty()) {
            qDebug().noquote() << u"🧠 收到思考内容: "_s + text;
            event["reasoningContent"] = json::str(text);
        }
    }
    if (event.size() == 1)
        return std::optional<Json>();
    return std::optional<Json>(std::move(event));
}

ChatStreamDecoder::Handled ChatStreamDecoder::handleTypedEvent(const Json &chunk,
                                                               const std::string &type)
{
    if (type == "response.output_text.delta") {
        const Json *delta = json::nonNull(chunk, "delta");
        if (!isTextOrAbsent(delta))
            return badValue("delta is not text");
        const QString text = delta ? takePiece(*delta, m_contentSeen) : QString();
        if (text.isEmpty())
            return std::optional<Json>();
        return std::optional<Json>(Json{{"text", text.toStdString()}, {"isPartial", true}});
    }
    if (type == "response.output_text.done") {
        const Json *text = json::nonNull(chunk, "text");
        if (!isTextOrAbsent(text))
            return badValue("text is not text");
        if (text && !text->get_ref<const std::string &>().empty())
            qDebug().noquote() << u"✅ 实时流式翻译完成: "_s + json::toQString(*text);
        return std::optional<Json>();
    }
    if (type == "response.completed")
        return std::optional<Json>(completionEvent());
    return std::optional<Json>();
}
