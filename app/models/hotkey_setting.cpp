#include "models/hotkey_setting.h"

#include "models/json_fields.h"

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
    const Json *modifiers = json::nonNull(json, "modifiers");
    std::optional<QStringList> modifierList =
            modifiers ? models::textList(*modifiers) : std::nullopt;
    if (!modifierList)
        return fail(ErrorKind::Parse, u"hotkey: modifiers is not a list of texts"_s);
    return HotkeySetting{*action, *keyName, std::move(*modifierList)};
}
