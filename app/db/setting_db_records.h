#pragma once

#include "models/feature.h"
#include "models/hotkey_setting.h"
#include "models/search_engine_config.h"

#include <QList>
#include <qcorotask.h>

#include <functional>
#include <optional>

class SettingDb;

// The settings of "feature-list", "hotkey-setting" and "quick-search-engine" as typed records,
// over the settings store's typed keys. Failures are printed with each operation's own
// message and never reach the caller.
namespace db {

// The registry's built-in record of a feature: the icon, colour and window configuration that
// stored records do not carry.
using BuiltInFeature = std::function<std::optional<Feature>(FeatureKey key)>;

QCoro::Task<> saveFeatureList(SettingDb &db, QList<Feature> features);
// In stored order; records without a built-in are skipped; any unreadable record, or a key
// outside the fixed list, fails the whole read (none).
QCoro::Task<std::optional<QList<Feature>>> getFeatureList(SettingDb &db, BuiltInFeature builtIn);

QCoro::Task<> saveHotKeySetting(SettingDb &db, QList<HotkeySetting> settings);
// None when absent or when any element is unreadable.
QCoro::Task<std::optional<QList<HotkeySetting>>> getHotKeySetting(SettingDb &db);

QCoro::Task<> saveQuickSearchEngine(SettingDb &db, SearchEngineConfig config);
// The built-in preset when nothing readable is stored.
QCoro::Task<SearchEngineConfig> getQuickSearchEngine(SettingDb &db);

} // namespace db
