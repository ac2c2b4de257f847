#include "models/hotkey_setting.h"

using namespace Qt::StringLiterals;

Json HotkeySetting::toJson() const
{
    Json modifierList = Json::array();
    for (const QString &modifier : modifiers)
        modifierList.push_back(json::str(modifier));
    Json json = Json::object();
    json["action"] = json::str(feature_key::name(action));
    json["keyName"] = json::str(keyName);
    json["modifiers"] = std::move(modifierList);
    return json;
}

Result<HotkeySetting> HotkeySetting::fromJson(const Json &json)
{
    const std::optional<QString> actionName = json::string(json, "action");
    const std::optional<FeatureKey> action =
            actionName ? feature_key::fromName(*actionName) : std::nullopt;
    if (!action)
        return fail(ErrorKind::Parse, u"hotkey: unknown action"_s);
    const std::optional<QString> keyName = json::string(json, "keyName");
    if (!keyName)
        return fail(ErrorKind::Parse, u"hotkey: keyName is not a text"_s);
    const auto modifiers = json.find("modifiers");
    if (modifiers == json.end() || !modifiers->is_array())
        return fail(ErrorKind::Parse, u"hotkey: modifiers is not a list"_s);
    HotkeySetting setting{*action, *keyName, {}};
    for (const Json &modifier : *modifiers) {
        if (!modifier.is_string())
            return fail(ErrorKind::Parse, u"hotkey: a modifier is not a text"_s);
        setting.modifiers.append(json::toQString(modifier));
    }
    return setting;
}
