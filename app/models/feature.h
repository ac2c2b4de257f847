#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/feature_key.h"
#include "models/hotkey_setting.h"
#include "models/page_window_config.h"

#include <QColor>

#include <optional>

// One user-facing feature. The icon (a Material icon name), the colour and the window
// configuration always come from the built-in defaults; everything else may be stored.
struct Feature
{
    FeatureKey key = FeatureKey::zephora;
    QString name;
    QString icon;
    QString description;
    std::optional<QString> routePath;
    std::optional<QString> routeName;
    std::optional<PageWindowConfig> windowConfig;
    std::optional<QColor> color;
    bool isEnabled = true;
    bool isShowInMenuBar = false;
    bool isZephoraEnabled = false;
    bool isSupportZephora = false;
    qint64 zephoraPriority = 0;
    std::optional<HotkeySetting> defaultHotKeys;
    std::optional<QString> zephoraRuleDescription;
    bool isAutoHide = true;
    std::optional<QString> menuBarName;

    // The same feature with its four display texts replaced (absent stays absent).
    Feature copyWith(QString name, QString description, std::optional<QString> menuBarName,
                     std::optional<QString> zephoraRuleDescription) const;

    Json toJson() const;
    // Reads a stored record; icon, colour and window configuration are taken from `builtIn`, the
    // default feature with the same key. A missing or mistyped required key fails the read.
    static Result<Feature> fromJson(const Json &json, const Feature &builtIn);
};
