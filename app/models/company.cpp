#include "models/company.h"

#include "models/json_fields.h"

using namespace Qt::StringLiterals;

Result<Company> Company::fromJson(const Json &map)
{
    models::JsonFields fields(map, "Company");
    Company company;
    company.id = fields.text("id", {});
    company.companyCode = fields.text("companyCode", {});
    company.companyName = fields.text("companyName", {});
    company.baseUrl = fields.text("baseUrl", {});
    company.icon = fields.text("icon", {});
    company.companyType = fields.text("companyType", u"ai"_s);
    if (!fields.ok())
        return fields.error();
    return company;
}

Json Company::toJson() const
{
    Json map = Json::object();
    map["id"] = json::str(id);
    map["companyCode"] = json::str(companyCode);
    map["companyName"] = json::str(companyName);
    map["baseUrl"] = json::str(baseUrl);
    map["icon"] = json::str(icon);
    map["companyType"] = json::str(companyType);
    return map;
}
