#include "db/setting_db_records.h"

#include "db/setting_db.h"

using namespace Qt::StringLiterals;

Json SettingCodec<SearchEngineConfig>::encode(const SearchEngineConfig &config)
{
    return setting_codec::encodeText(config.toJson());
}

Result<std::optional<SearchEngineConfig>>
SettingCodec<SearchEngineConfig>::decode(const Json &stored)
{
    if (!stored.is_string())
        return std::optional<SearchEngineConfig>();
    Result<SearchEngineConfig> config = SearchEngineConfig::fromJsonString(json::toQString(stored));
    if (!config)
        return config.error();
    return std::optional<SearchEngineConfig>(std::move(config).value());
}

namespace db {

QCoro::Task<> saveFeatureList(SettingDb &db, QList<Feature> features)
{
    QList<Json> records;
    for (const Feature &feature : features)
        records.append(feature.toJson());
    return db.saveFeatureRecords(std::move(records));
}

QCoro::Task<std::optional<QList<Feature>>> getFeatureList(SettingDb &db, BuiltInFeature builtIn)
{
    // The store has checked the list's shape and every record's key index.
    auto reading = db.getFeatureRecords();
    const std::optional<QList<Json>> records = co_await std::move(reading);
    if (!records)
        co_return std::nullopt;
    QList<Feature> features;
    for (const Json &record : *records) {
        const std::optional<FeatureKey> key =
                feature_key::fromIndex(json::integer(record, "key").value_or(-1));
        const std::optional<Feature> base = key && builtIn ? builtIn(*key) : std::nullopt;
        if (!base)
            continue;
        Result<Feature> feature = Feature::fromJson(record, *base);
        if (!feature) {
            SettingDb::report(setting_keys::kFeatureList.readFailure.toString(),
                              feature.error().message);
            co_return std::nullopt;
        }
        features.append(std::move(feature).value());
    }
    co_return features;
}

QCoro::Task<> saveHotKeySetting(SettingDb &db, QList<HotkeySetting> settings)
{
    return db.save(setting_keys::kHotkeySetting, std::move(settings));
}

QCoro::Task<std::optional<QList<HotkeySetting>>> getHotKeySetting(SettingDb &db)
{
    return db.get(setting_keys::kHotkeySetting);
}

QCoro::Task<> saveQuickSearchEngine(SettingDb &db, SearchEngineConfig config)
{
    return db.save(setting_keys::kQuickSearchEngine, std::move(config));
}

QCoro::Task<SearchEngineConfig> getQuickSearchEngine(SettingDb &db)
{
    auto reading = db.get(setting_keys::kQuickSearchEngine);
    std::optional<SearchEngineConfig> stored = co_await std::move(reading);
    co_return stored ? std::move(*stored) : SearchEngineConfig::builtInPreset();
}

} // namespace db
