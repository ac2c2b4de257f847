/*
 * Folds the JSON events of one answer into results, keeping the accumulated text between calls.
 * The translation reader returns a result holding everything gathered so far for each object
 * event, while the learning reader hands its growing text to a budgeted parser that may give
 * nothing for an event. In both, an error event sets a flag that silences every later call. The
 * learning reader also needs finish() once the events are over, since its last text may still be
 * unread.
 */
#include "services/protocol/chat_results.h"

#include "core/json.h"
#include "core/print.h"

using namespace Qt::StringLiterals;
using core::print;

namespace {

TranslationResult errorResult(const QString &message)
{
    return TranslationResult{.errorCode = -1, .errorMsg = message, .isPartial = false};
}

} // namespace

ChatTranslationReader::ChatTranslationReader(QString text, Languages languages, bool wholeContent)
    : m_text(std::move(text))
    , m_languages(std::move(languages))
    , m_wholeContent(wholeContent)
{}

std::optional<TranslationResult> ChatTranslationReader::read(const Json &event)
{
    if (m_ended)
        return std::nullopt;
    // An event that is no object gives an error result but leaves the answer open, so later events
    // still add to the text gathered before it.
    if (!event.is_object()) {
        const QString problem = u"invalid event: "_s + json::dump(event);
        print(u"❌ 解析 AI 响应失败: "_s + problem);
        return errorResult(u"解析响应失败: "_s + problem);
    }
    if (const Json *error = json::nonNull(event, "error")) {
        TranslationResult failed =
                errorResult(error->is_string() ? json::toQString(*error) : json::dump(*error));
        failed.from = m_languages.errorFrom;
        failed.to = m_languages.errorTo;
        // An answer cut off or broken off keeps what came of it, beside the reason.
        if (!m_translation.isEmpty())
            failed.transResults = {TransResultItem{m_text, m_translation}};
        if (!m_reasoning.isEmpty())
            failed.reasoningContent = m_reasoning;
        m_ended = true;
        return failed;
    }
    // A replacement gives the whole text and reasoning: thinking was told apart late.
    const bool replaces = json::boolean(event, "replace").value_or(false);
    const QString piece = json::string(event, "text").value_or(QString());
    // An empty piece must not wipe the text when pieces are whole contents, as an event may carry
    // reasoning alone. Only "replace" lets an empty text clear it. After "ab", a piece "c" gives
    // "abc", or just "c" when it replaces.
    if (!piece.isEmpty() || replaces)
        m_translation = m_wholeContent || replaces ? piece : m_translation + piece;
    const QString thought = json::string(event, "reasoningContent").value_or(QString());
    if (!thought.isEmpty() || replaces) {
        m_reasoning = m_wholeContent || replaces ? thought : m_reasoning + thought;
        print(u"🧠 累积思考内容: "_s + QString::number(m_reasoning.size()) + u" 字符"_s);
    }
    TranslationResult result;
    result.from = m_languages.from;
    result.to = m_languages.to;
    result.transResults = {TransResultItem{m_text, m_translation}};
    if (!m_reasoning.isEmpty())
        result.reasoningContent = m_reasoning;
    // An event is partial unless it says otherwise; a final one does not set m_ended, which only
    // an error does.
    result.isPartial = json::boolean(event, "isPartial").value_or(true);
    return result;
}

ChatLearningReader::ChatLearningReader(QString inputText)
    : m_inputText(std::move(inputText))
{}

std::optional<LearningTranslationResult> ChatLearningReader::read(const Json &event)
{
    if (m_ended)
        return std::nullopt;
    if (!event.is_object()) {
        print(u"🔴 学习模式翻译chunk解析失败，跳过: "_s + u"not a JSON object"_s);
        print(u"🔴 问题chunk内容: "_s + json::dump(event));
        return std::nullopt;
    }
    const std::optional<QString> error = json::string(event, "error");
    if (error && !error->isEmpty()) {
        LearningTranslationResult failed;
        failed.basicTranslation = json::string(event, "basic_translation").value_or(QString());
        // The code may come as a number or as text: "429" gives 429, while a missing or unreadable
        // one gives -1.
        std::optional<qint64> code = json::integer(event, "error_code");
        if (!code) {
            bool ok = false;
            const int number = json::string(event, "error_code").value_or(QString()).toInt(&ok);
            if (ok)
                code = number;
        }
        failed.errorCode = int(code.value_or(-1));
        failed.errorMsg = *error;
        failed.from = json::string(event, "from").value_or(QString());
        failed.to = json::string(event, "to").value_or(QString());
        failed.inputText = json::string(event, "input_text").value_or(QString());
        m_ended = true;
        return failed;
    }
    if (const std::optional<QString> piece = json::string(event, "text"))
        m_raw = json::boolean(event, "replace").value_or(false) ? *piece : m_raw + *piece;
    // The parser gets the whole text each time, not the new piece, so a replacement needs no
    // special handling here.
    std::optional<LearningTranslationResult> result = m_partials.update(m_raw);
    // Printed as often as it is read: printing the whole text at every piece would cost what
    // the budget saves.
    if (m_partials.readLast())
        print(u"🟡 累积文本: "_s + m_raw);
    if (result)
        result->isPartial = true;
    return result;
}

std::optional<LearningTranslationResult> ChatLearningReader::finish()
{
    if (m_ended)
        return std::nullopt;
    // Set before anything is returned, so a second finish() or a late event gives nothing.
    m_ended = true;
    // This comes before answerReadable(), so that text the budget held back is read before the
    // answer is judged.
    std::optional<LearningTranslationResult> result = m_partials.finish();
    if (!m_partials.answerReadable()) {
        print(u"❌ 解析 AI 学习模式响应失败: "_s + u"the answer is not a word study"_s);
        return raw_content::unreadableLearningAnswer(m_raw, m_inputText);
    }
    if (result)
        result->isPartial = true;
    return result;
}
