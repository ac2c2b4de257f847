#include "models/engine.h"

#include "models/json_fields.h"

Result<Engine> Engine::fromJson(const Json &map)
{
    models::JsonFields fields(map, "Engine");
    Engine engine;
    engine.id = fields.requiredText("id");
    engine.name = fields.requiredText("name");
    engine.description = fields.optionalText("description");
    // "isAvailable" in the input is ignored: both flags follow "isActive".
    engine.isActive = fields.flag("isActive", true);
    engine.isAvailable = engine.isActive;
    engine.type = fields.text("type", {});
    engine.version = fields.integer("version", 0);
    engine.icon = fields.text("icon", {});
    engine.model = fields.nested("model", &EngineModel::fromJson);
    engine.company = fields.nested("company", &Company::fromJson);
    engine.isBuiltIn = fields.optionalFlag("isBuiltIn");
    engine.customModel = fields.optionalText("customModel");
    if (engine.customModel && engine.customModel->isEmpty())
        engine.customModel.reset();
    engine.supportImageRecognition = fields.optionalFlag("supportImageRecognition");
    engine.baseUrl = fields.optionalText("baseUrl");
    engine.appId = fields.optionalText("appId");
    engine.apiKey = fields.optionalText("apiKey");
    engine.secretKey = fields.optionalText("secretKey");
    engine.supportLearningMode = fields.optionalFlag("supportLearningMode");
    if (!fields.ok())
        return fields.error();
    return engine;
}

Json Engine::toJson() const
{
    Json map = Json::object();
    map["id"] = json::str(id);
    map["name"] = json::str(name);
    map["description"] = models::toJson(description);
    map["isAvailable"] = isAvailable;
    map["type"] = json::str(type);
    map["version"] = version;
    map["isActive"] = isActive;
    map["icon"] = json::str(icon);
    map["model"] = model ? model->toJson() : Json(nullptr);
    map["company"] = company ? company->toJson() : Json(nullptr);
    map["isBuiltIn"] = models::toJson(isBuiltIn);
    map["customModel"] = models::toJson(customModel);
    map["supportImageRecognition"] = models::toJson(supportImageRecognition);
    map["baseUrl"] = models::toJson(baseUrl);
    map["supportLearningMode"] = models::toJson(supportLearningMode);
    return map;
}

namespace models {

std::optional<QString> getEngineIconUrl(const Engine &engine)
{
    if (!engine.icon.isEmpty())
        return engine.icon;
    if (engine.company && !engine.company->icon.isEmpty())
        return engine.company->icon;
    return std::nullopt;
}

} // namespace models
