#include "models/translation_history.h"

#include "models/json_fields.h"

using namespace Qt::StringLiterals;

namespace models {

QString historyTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s);
}

Result<QDateTime> historyTimeFromText(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return fail(ErrorKind::Parse, QStringLiteral("Invalid date format: ") + text);
    return time.toLocalTime();
}

Result<QDateTime> historyCreatedAt(const JsonFields &fields, const QString &created)
{
    if (!fields.ok())
        return fields.error();
    return historyTimeFromText(created);
}

} // namespace models

Result<TranslationHistory> TranslationHistory::fromJson(const Json &json)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"TranslationHistory: not an object"_s);
    models::JsonFields fields(json, "TranslationHistory");
    TranslationHistory entry;
    entry.id = fields.requiredText("id");
    entry.translatedText = fields.requiredText("translatedText");
    entry.sourceLanguage = fields.requiredText("sourceLanguage");
    entry.targetLanguage = fields.requiredText("targetLanguage");
    entry.engineId = fields.requiredText("engineId");
    entry.engineName = fields.requiredText("engineName");
    entry.modelName = fields.requiredText("modelName");
    const QString created = fields.requiredText("createdAt");
    entry.isLearningMode = fields.flag("isLearningMode", false);
    // Only a map is read as word details; any other value means none.
    if (const Json *details = fields.value("wordDetails"); details && details->is_object()) {
        Result<WordDetail> detail = WordDetail::fromJson(*details);
        if (!detail)
            fields.setError(detail.error());
        else
            entry.wordDetails = std::move(detail).value();
    }
    entry.contextSummary = fields.optionalText("contextSummary");
    entry.phoneticUs = fields.text("phoneticUs");
    entry.phoneticUk = fields.text("phoneticUk");
    entry.phonetic = fields.text("phonetic");
    Result<QDateTime> time = models::historyCreatedAt(fields, created);
    if (!time)
        return time.error();
    entry.createdAt = *time;
    return entry;
}

Json TranslationHistory::toJson() const
{
    Json object = Json::object();
    object["id"] = json::str(id);
    object["translatedText"] = json::str(translatedText);
    object["sourceLanguage"] = json::str(sourceLanguage);
    object["targetLanguage"] = json::str(targetLanguage);
    object["engineId"] = json::str(engineId);
    object["engineName"] = json::str(engineName);
    object["modelName"] = json::str(modelName);
    object["createdAt"] = json::str(models::historyTimeText(createdAt));
    object["isLearningMode"] = isLearningMode;
    if (wordDetails)
        object["wordDetails"] = wordDetails->toJson();
    object["contextSummary"] = contextSummary ? json::str(*contextSummary) : Json();
    if (!phoneticUs.isEmpty())
        object["phoneticUs"] = json::str(phoneticUs);
    if (!phoneticUk.isEmpty())
        object["phoneticUk"] = json::str(phoneticUk);
    if (!phonetic.isEmpty())
        object["phonetic"] = json::str(phonetic);
    return object;
}

size_t qHash(const TranslationHistory &entry, size_t seed)
{
    return qHash(entry.id, seed);
}
