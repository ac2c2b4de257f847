/*
 * Turns the text of model answers, whole or still growing, into result records. The raw_content
 * functions parse an answer as JSON and, if that fails, parse it again after completeStreamingJson
 * has worked on it. LearningPartialReader holds the latest text of a growing answer and limits how
 * often it is parsed, so finish() has to follow the last update() to pick up a skipped one.
 * TranslationLineParser instead takes one line at a time and keeps the content and reasoning so
 * far between calls.
 */
#include "services/protocol/raw_content.h"

#include "core/json.h"
#include "services/protocol/streaming_json.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace raw_content {

namespace {

template <typename Record>
Result<Record> parseObject(const QString &text)
{
    const std::optional<Json> value = json::parse(text);
    if (!value)
        return fail(ErrorKind::Parse, u"not JSON"_s);
    if (!value->is_object())
        return fail(ErrorKind::Parse, u"not a JSON object"_s);
    return Record::fromJson(*value);
}

template <typename Record>
Result<Record> parseRepaired(const QString &rawContent)
{
    // The untouched text is tried first, so an answer that already reads well never goes through
    // the repair. When both attempts fail, the caller sees the second one's error.
    if (Result<Record> direct = parseObject<Record>(rawContent))
        return direct;
    return parseObject<Record>(streaming_json::completeStreamingJson(rawContent));
}

} // namespace

std::optional<LearningTranslationResult> learningResult(const QString &rawContent)
{
    Result<LearningTranslationResult> parsed = parseRepaired<LearningTranslationResult>(rawContent);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed).value();
}

std::optional<ExplainResult> explainResult(const QString &rawContent)
{
    // An empty answer gives no result without printing a parse failure.
    if (rawContent.isEmpty())
        return std::nullopt;
    Result<ExplainResult> parsed = parseRepaired<ExplainResult>(rawContent);
    if (!parsed) {
        qDebug().noquote() << u"🟡 _extractExplainResultFromRawContent 解析失败: "_s
                        + parsed.error().message;
        return std::nullopt;
    }
    return std::move(parsed).value();
}

LearningTranslationResult unreadableLearningAnswer(const QString &rawContent,
                                                   const QString &inputText)
{
    return LearningTranslationResult{
            .inputText = inputText, .errorCode = -1, .errorMsg = u"解析响应失败: "_s + rawContent};
}

ExplainResult unreadableExplanation(const QString &rawContent)
{
    return ExplainResult{.errorCode = -1, .errorMsg = u"解析响应失败: "_s + rawContent};
}

bool isExplanation(const std::optional<ExplainResult> &result)
{
    // A record that parsed is not enough: one with an error code or an empty explanation does not
    // count.
    return result && !result->errorCode && !result->explanation.isEmpty();
}

} // namespace raw_content

std::optional<LearningTranslationResult> LearningPartialReader::update(const QString &rawContent)
{
    // Each parse reads the whole content, so updates save up for it: a fixed credit plus the
    // growth, measured before m_content is overwritten. Were kBudgetPerUpdate 100, an answer read
    // at 1000 characters and growing by 10 per update would be read again on the tenth, when 1100
    // reaches 1100. Text that shrinks adds no growth but takes nothing away.
    m_budget += kBudgetPerUpdate + std::max<qsizetype>(0, rawContent.size() - m_content.size());
    m_content = rawContent;
    // Set before the early return, so that finish() knows a skipped update is still waiting.
    m_unread = true;
    if (m_budget < m_content.size())
        return std::nullopt;
    m_budget = 0;
    return read();
}

std::optional<LearningTranslationResult> LearningPartialReader::finish()
{
    // If the last update was already read, its result has been handed out and nothing is parsed
    // twice.
    if (!m_unread)
        return std::nullopt;
    return read();
}

bool LearningPartialReader::answerReadable() const
{
    // m_lastParsed tells of the last read, not of the last update, so the answer is current only
    // after finish(). A blank answer counts as readable.
    return m_lastParsed || m_content.trimmed().isEmpty();
}

std::optional<LearningTranslationResult> LearningPartialReader::read()
{
    m_unread = false;
    std::optional<LearningTranslationResult> result = raw_content::learningResult(m_content);
    m_lastParsed = result.has_value();
    return result;
}

TranslationLineParser::TranslationLineParser(QString text, QString from, QString to,
                                             bool wholeContent)
    : m_text(std::move(text))
    , m_from(std::move(from))
    , m_to(std::move(to))
    , m_wholeContent(wholeContent)
{}

TranslationResult TranslationLineParser::partial(const QString &dst) const
{
    // The single item pairs the full source text with the whole translation so far, not just the
    // newest piece; empty reasoning is sent as absent.
    return TranslationResult{
            .from = m_from,
            .to = m_to,
            .transResults = {TransResultItem{.src = m_text, .dst = dst}},
            .reasoningContent =
                    m_reasoning.isEmpty() ? std::nullopt : std::optional<QString>(m_reasoning),
            .isPartial = true,
    };
}

TranslationResult TranslationLineParser::partialItems(QList<TransResultItem> items) const
{
    return TranslationResult{
            .from = m_from, .to = m_to, .transResults = std::move(items), .isPartial = true};
}

TranslationResult TranslationLineParser::error(const QString &message) const
{
    return TranslationResult{.from = m_from, .to = m_to, .errorCode = -1, .errorMsg = message};
}

std::optional<TranslationResult> TranslationLineParser::handleLine(const QString &line)
{
    if (const std::optional<Json> record = json::parse(line); record && record->is_object()) {
        // A null "error" member is no error. One that is not a string is shown as its JSON text.
        if (const auto error = record->find("error"); error != record->end() && !error->is_null())
            return this->error(error->is_string() ? json::toQString(*error) : json::dump(*error));
        // With whole contents, a record must hold a string "content" to pass; handleRecord
        // dereferences it without a check of its own.
        if (const auto content = record->find("content");
            !m_wholeContent || (content != record->end() && content->is_string()))
            return handleRecord(*record);
    }
    // No record (or one this model cannot use): the line itself is translated text.
    m_content = line;
    // The line replaces what was gathered before, and later pieces are appended to it.
    return partial(m_content);
}

std::optional<TranslationResult> TranslationLineParser::handleRecord(const Json &record)
{
    const std::optional<QString> content = json::string(record, "content");
    // Here every record carries the full text, so it replaces the last one, and reasoning is not
    // read.
    if (m_wholeContent) {
        m_content = *content;
        return partial(m_content);
    }
    const std::optional<QString> reasoning = json::string(record, "reasoning_content");
    if (!content && !reasoning)
        return std::nullopt;
    // Pieces add up: "Hel" and then "lo" give the results "Hel" and "Hello". A record with only
    // reasoning still gives a result, with the content unchanged.
    if (content)
        m_content += *content;
    if (reasoning)
        m_reasoning += *reasoning;
    return partial(m_content);
}
