#include "models/feature.h"

#include "models/json_fields.h"

using namespace Qt::StringLiterals;

namespace {
Json optionalText(const std::optional<QString> &text)
{
    return text ? json::str(*text) : Json(nullptr);
}
} // namespace

Feature Feature::copyWith(QString newName, QString newDescription,
                          std::optional<QString> newMenuBarName,
                          std::optional<QString> newZephoraRuleDescription) const
{
    Feature copy = *this;
    copy.name = std::move(newName);
    copy.description = std::move(newDescription);
    copy.menuBarName = std::move(newMenuBarName);
    copy.zephoraRuleDescription = std::move(newZephoraRuleDescription);
    return copy;
}

Json Feature::toJson() const
{
    Json json = Json::object();
    json["key"] = feature_key::index(key);
    json["name"] = json::str(name);
    json["description"] = json::str(description);
    json["isEnabled"] = isEnabled;
    json["isZephoraEnabled"] = isZephoraEnabled;
    json["zephoraPriority"] = zephoraPriority;
    json["defaultHotKeys"] = defaultHotKeys ? defaultHotKeys->toJson() : Json(nullptr);
    json["isSupportZephora"] = isSupportZephora;
    json["routePath"] = optionalText(routePath);
    json["routeName"] = optionalText(routeName);
    json["isShowInMenuBar"] = isShowInMenuBar;
    json["zephoraRuleDescription"] = optionalText(zephoraRuleDescription);
    json["windowConfig"] = windowConfig ? windowConfig->toJson() : Json(nullptr);
    json["isAutoHide"] = isAutoHide;
    json["menuBarName"] = optionalText(menuBarName);
    return json;
}

Result<Feature> Feature::fromJson(const Json &json, const Feature &builtIn)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"feature: not an object"_s);
    const std::optional<qint64> keyIndex = json::integer(json, "key");
    const std::optional<FeatureKey> key =
            keyIndex ? feature_key::fromIndex(*keyIndex) : std::nullopt;
    const std::optional<QString> name = json::string(json, "name");
    const std::optional<QString> description = json::string(json, "description");
    const std::optional<bool> isEnabled = json::boolean(json, "isEnabled");
    const std::optional<bool> isZephoraEnabled = json::boolean(json, "isZephoraEnabled");
    const std::optional<qint64> zephoraPriority = json::integer(json, "zephoraPriority");
    const std::optional<bool> isSupportZephora = json::boolean(json, "isSupportZephora");
    const std::optional<bool> isAutoHide = json::boolean(json, "isAutoHide");
    if (!key || !name || !description || !isEnabled || !isZephoraEnabled || !zephoraPriority
        || !isSupportZephora || !isAutoHide) {
        return fail(ErrorKind::Parse, u"feature: missing or mistyped required key"_s);
    }

    Feature feature;
    feature.key = *key;
    feature.name = *name;
    feature.description = *description;
    feature.icon = builtIn.icon;
    feature.color = builtIn.color;
    feature.windowConfig = builtIn.windowConfig; // a stored window configuration is never read
    feature.isEnabled = *isEnabled;
    feature.isZephoraEnabled = *isZephoraEnabled;
    feature.zephoraPriority = *zephoraPriority;
    feature.isSupportZephora = *isSupportZephora;
    feature.isAutoHide = *isAutoHide;

    if (const Json *hotkey = json::nonNull(json, "defaultHotKeys")) {
        Result<HotkeySetting> setting = HotkeySetting::fromJson(*hotkey);
        if (!setting)
            return setting.error();
        feature.defaultHotKeys = std::move(setting).value();
    }
    models::JsonFields texts(json, "feature");
    feature.routePath = texts.optionalText("routePath");
    feature.routeName = texts.optionalText("routeName");
    feature.zephoraRuleDescription = texts.optionalText("zephoraRuleDescription");
    feature.menuBarName = texts.optionalText("menuBarName");
    if (!texts.ok())
        return fail(ErrorKind::Parse, u"feature: mistyped optional text"_s);
    const Json *menuBar = json::nonNull(json, "isShowInMenuBar");
    if (!menuBar)
        feature.isShowInMenuBar = feature.defaultHotKeys.has_value();
    else if (menuBar->is_boolean())
        feature.isShowInMenuBar = menuBar->get<bool>();
    else
        return fail(ErrorKind::Parse, u"feature: isShowInMenuBar is not a boolean"_s);
    return feature;
}
