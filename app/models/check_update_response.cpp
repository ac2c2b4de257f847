#include "models/check_update_response.h"

using namespace Qt::StringLiterals;

namespace {

// Absent or null gives none (services write null for a field they leave out); present must be
// of the type.
template <typename T>
bool readOptional(const Json &json, const char *key, std::optional<T> &out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return true;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean())
            return false;
        out = it->template get<bool>();
    } else {
        if (!it->is_string())
            return false;
        out = json::toQString(*it);
    }
    return true;
}

} // namespace

Json CheckUpdateResponse::toJson() const
{
    Json json = Json::object();
    json["hasUpdate"] = hasUpdate;
    if (version)
        json["version"] = json::str(*version);
    if (description)
        json["description"] = json::str(*description);
    if (forceUpdate)
        json["forceUpdate"] = *forceUpdate;
    if (downloadUrl)
        json["downloadUrl"] = json::str(*downloadUrl);
    return json;
}

Result<CheckUpdateResponse> CheckUpdateResponse::fromJson(const Json &json)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"update answer: not an object"_s);
    CheckUpdateResponse response;
    std::optional<bool> hasUpdate;
    if (!readOptional(json, "hasUpdate", hasUpdate)
        || !readOptional(json, "version", response.version)
        || !readOptional(json, "description", response.description)
        || !readOptional(json, "forceUpdate", response.forceUpdate)
        || !readOptional(json, "downloadUrl", response.downloadUrl)) {
        return fail(ErrorKind::Parse, u"update answer: mistyped field"_s);
    }
    response.hasUpdate = hasUpdate.value_or(false);
    return response;
}
