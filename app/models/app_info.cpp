#include "models/app_info.h"

using namespace Qt::StringLiterals;

Json AppInfo::toJson() const
{
    Json json = Json::object();
    json["websiteUrl"] = json::str(websiteUrl);
    json["useClientDirectMode"] = useClientDirectMode;
    return json;
}

Result<AppInfo> AppInfo::fromJson(const Json &json)
{
    const std::optional<QString> websiteUrl = json::string(json, "websiteUrl");
    const std::optional<bool> direct = json::boolean(json, "useClientDirectMode");
    if (!websiteUrl || !direct)
        return fail(ErrorKind::Parse, u"app info: missing or mistyped field"_s);
    return AppInfo{*websiteUrl, *direct};
}
