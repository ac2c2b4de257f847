#include "models/engine_model.h"

#include "models/json_fields.h"

Result<EngineModel> EngineModel::fromJson(const Json &map)
{
    models::JsonFields fields(map, "EngineModel");
    EngineModel model;
    model.id = fields.requiredText("id");
    model.modelCode = fields.requiredText("modelCode");
    model.modelName = fields.requiredText("modelName");
    model.description = fields.optionalText("description");
    model.icon = fields.optionalText("icon");
    model.supportStream = fields.flag("supportStream", true);
    model.supportLearningMode = fields.flag("supportLearningMode", true);
    model.supportPolishing = fields.flag("supportPolishing", true);
    model.supportImageRecognition = fields.flag("supportImageRecognition", false);
    model.status = fields.integer("status", 0);
    model.company = fields.nested("company", &EngineCompany::fromJson);
    model.outputPrice = fields.optionalInteger("outputPrice");
    model.inputPrice = fields.optionalInteger("inputPrice");
    model.extraParams = fields.optionalText("extraParams");
    model.isRecommended = fields.flag("isRecommended", false);
    if (!fields.ok())
        return fields.error();
    return model;
}

Json EngineModel::toJson() const
{
    Json map = Json::object();
    map["id"] = json::str(id);
    map["modelCode"] = json::str(modelCode);
    map["modelName"] = json::str(modelName);
    map["description"] = models::toJson(description);
    map["icon"] = models::toJson(icon);
    map["supportStream"] = supportStream;
    map["supportLearningMode"] = supportLearningMode;
    map["supportPolishing"] = supportPolishing;
    map["supportImageRecognition"] = supportImageRecognition;
    map["status"] = status;
    map["company"] = company ? company->toJson() : Json(nullptr);
    map["outputPrice"] = models::toJson(outputPrice);
    map["inputPrice"] = models::toJson(inputPrice);
    map["extraParams"] = models::toJson(extraParams);
    map["isRecommended"] = isRecommended;
    return map;
}
