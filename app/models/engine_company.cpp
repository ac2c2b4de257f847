#include "models/engine_company.h"

#include "models/json_fields.h"

Result<EngineCompany> EngineCompany::fromJson(const Json &map)
{
    models::JsonFields fields(map, "EngineCompany");
    EngineCompany company;
    company.id = fields.requiredText("id");
    company.companyCode = fields.requiredText("companyCode");
    company.companyName = fields.requiredText("companyName");
    company.baseUrl = fields.optionalText("baseUrl");
    company.icon = fields.optionalText("icon");
    company.allowUserCreate = fields.requiredFlag("allowUserCreate");
    company.status = fields.requiredInteger("status");
    if (!fields.ok())
        return fields.error();
    return company;
}

Json EngineCompany::toJson() const
{
    Json map = Json::object();
    map["id"] = json::str(id);
    map["companyCode"] = json::str(companyCode);
    map["companyName"] = json::str(companyName);
    map["baseUrl"] = models::toJson(baseUrl);
    map["icon"] = models::toJson(icon);
    map["allowUserCreate"] = allowUserCreate;
    map["status"] = status;
    return map;
}
