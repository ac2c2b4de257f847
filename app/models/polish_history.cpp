#include "models/polish_history.h"

#include "models/engine_result.h"
#include "models/json_fields.h"
#include "models/translation_history.h"

using namespace Qt::StringLiterals;

PolishHistory
PolishHistory::create(QString engineId, QString engineName, int mode, QString modelName,
                      QString polishedText, QDateTime now, std::optional<QString> explanation,
                      std::optional<QString> phonetic, std::optional<QString> detailedAnalysis,
                      std::optional<QStringList> keyPoints, std::optional<QString> context)
{
    PolishHistory entry;
    entry.id = models::newResultId();
    entry.polishedText = std::move(polishedText);
    entry.engineId = std::move(engineId);
    entry.engineName = std::move(engineName);
    entry.modelName = std::move(modelName);
    entry.mode = mode;
    entry.createdAt = std::move(now);
    entry.explanation = std::move(explanation);
    entry.phonetic = std::move(phonetic);
    entry.detailedAnalysis = std::move(detailedAnalysis);
    entry.keyPoints = std::move(keyPoints);
    entry.context = std::move(context);
    return entry;
}

Result<PolishHistory> PolishHistory::fromJson(const Json &json)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"PolishHistory: not an object"_s);
    models::JsonFields fields(json, "PolishHistory");
    PolishHistory entry;
    entry.id = fields.requiredText("id");
    entry.polishedText = fields.text("polishedText");
    entry.engineId = fields.text("engineId");
    entry.engineName = fields.text("engineName");
    entry.modelName = fields.text("modelName");
    entry.mode = static_cast<int>(fields.optionalInt("mode").value_or(1));
    const QString created = fields.requiredText("createdAt");
    entry.explanation = fields.optionalText("explanation");
    entry.phonetic = fields.optionalText("phonetic");
    entry.detailedAnalysis = fields.optionalText("detailedAnalysis");
    entry.keyPoints = fields.optionalTextList("keyPoints");
    entry.context = fields.optionalText("context");
    Result<QDateTime> time = models::historyCreatedAt(fields, created);
    if (!time)
        return time.error();
    entry.createdAt = *time;
    return entry;
}

Json PolishHistory::toJson() const
{
    Json object = Json::object();
    object["id"] = json::str(id);
    object["polishedText"] = json::str(polishedText);
    object["engineId"] = json::str(engineId);
    object["engineName"] = json::str(engineName);
    object["modelName"] = json::str(modelName);
    object["mode"] = mode;
    object["createdAt"] = json::str(models::historyTimeText(createdAt));
    if (explanation)
        object["explanation"] = json::str(*explanation);
    if (phonetic)
        object["phonetic"] = json::str(*phonetic);
    if (detailedAnalysis)
        object["detailedAnalysis"] = json::str(*detailedAnalysis);
    if (keyPoints)
        object["keyPoints"] = models::toJson(*keyPoints);
    if (context)
        object["context"] = json::str(*context);
    return object;
}
