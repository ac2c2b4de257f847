#include "models/translation_result.h"

#include "models/json_fields.h"

static_assert(EngineResult<TranslationResult>);

Result<TransResultItem> TransResultItem::fromJson(const Json &json)
{
    models::JsonFields reader(json, "TransResultItem");
    TransResultItem item{.src = reader.text("src"), .dst = reader.text("dst")};
    return reader.finish(std::move(item));
}

Json TransResultItem::toJson() const
{
    return Json{{"src", json::str(src)}, {"dst", json::str(dst)}};
}

Json TranslationResult::toJson() const
{
    Json object{{"id", json::str(id)},
                {"from", json::str(from)},
                {"to", json::str(to)},
                {"trans_result", models::recordsToJson(transResults)},
                {"reasoning_content", models::toJson(reasoningContent)}};
    models::appendResultStatus(object, errorCode, errorMsg, isPartial);
    return object;
}
