#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/feature_key.h"

#include <QStringList>

// One feature's hotkey: a key name and modifiers from "control", "alt", "shift", "meta".
// An empty key name or modifier list means the feature has no hotkey.
struct HotkeySetting
{
    FeatureKey action = FeatureKey::zephora;
    QString keyName;
    QStringList modifiers;

    Json toJson() const;
    // Fails on an unknown action name, a key name that is not a text or modifiers that are not a
    // list of texts.
    static Result<HotkeySetting> fromJson(const Json &json);

    bool operator==(const HotkeySetting &) const = default;
};
