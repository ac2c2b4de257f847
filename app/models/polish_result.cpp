#include "models/polish_result.h"

#include "models/engine_result.h"
#include "models/json_fields.h"

static_assert(EngineResult<PolishResult>);

Result<PolishResult> PolishResult::fromDynamic(const Json &value, const PolishResult *previous)
{
    if (!value.is_object())
        return PolishResult{};
    models::JsonFields reader(value, "PolishResult");
    // "content" stands in only when "text" is absent.
    const std::optional<QString> piece =
            reader.value("text") ? reader.optionalText("text") : reader.optionalText("content");
    const QString reasoning = reader.text("reasoning_content");
    PolishResult result{
            .text = (previous ? previous->text : QString()) + piece.value_or(QString()),
            .reasoningContent =
                    (previous ? previous->reasoningContent.value_or(QString()) : QString())
                    + reasoning,
    };
    reader.readResultStatus(result);
    return reader.finish(std::move(result));
}

Json PolishResult::toJson() const
{
    Json object{{"text", json::str(text)}, {"reasoning_content", models::toJson(reasoningContent)}};
    models::appendResultStatus(object, errorCode, errorMsg, isPartial);
    return object;
}
