#include "models/explain_result.h"

#include "models/engine_result.h"
#include "models/json_fields.h"

static_assert(EngineResult<ExplainResult>);

Result<ExplainResult> ExplainResult::fromJson(const Json &json)
{
    models::JsonFields reader(json, "ExplainResult");
    ExplainResult result{
            .explanation = reader.text("explanation"),
            .phonetic = reader.optionalText("phonetic"),
            .detailedAnalysis = reader.optionalText("detailed_analysis"),
            .keyPoints = reader.optionalTextList("key_points"),
            .context = reader.optionalText("context"),
    };
    reader.readResultStatus(result);
    return reader.finish(std::move(result));
}

Json ExplainResult::toJson() const
{
    Json object{{"explanation", json::str(explanation)},
                {"phonetic", models::toJson(phonetic)},
                {"detailed_analysis", models::toJson(detailedAnalysis)},
                {"key_points", models::toJson(keyPoints)},
                {"context", models::toJson(context)}};
    models::appendResultStatus(object, errorCode, errorMsg, isPartial);
    return object;
}
