#include "db/setting_db_records.h"

#include "db/setting_db.h"

using namespace Qt::StringLiterals;

namespace db {

QCoro::Task<> saveFeatureList(SettingDb &db, QList<Feature> features)
{
    QList<Json> records;
    for (const Feature &feature : features)
        records.append(feature.toJson());
    auto saving = db.saveRecordList(QString::fromLatin1(setting_keys::kFeatureList),
                                    std::move(records), u"保存功能列表失败: "_s);
    co_await std::move(saving);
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
            SettingDb::report(u"获取功能列表失败: "_s, feature.error().message);
            co_return std::nullopt;
        }
        features.append(std::move(feature).value());
    }
    co_return features;
}

QCoro::Task<> saveHotKeySetting(SettingDb &db, QList<HotkeySetting> settings)
{
    QList<Json> records;
    for (const HotkeySetting &setting : settings)
        records.append(setting.toJson());
    auto saving = db.saveRecordList(QString::fromLatin1(setting_keys::kHotkeySetting),
                                    std::move(records), u"保存热键设置失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QList<HotkeySetting>>> getHotKeySetting(SettingDb &db)
{
    const QString failure = u"获取热键设置失败: "_s;
    auto reading = db.readJsonTextInTask(QString::fromLatin1(setting_keys::kHotkeySetting));
    const Result<std::optional<Json>> stored = co_await std::move(reading);
    if (!stored) {
        SettingDb::report(failure, stored.error().message);
        co_return std::nullopt;
    }
    if (!*stored)
        co_return std::nullopt;
    const Result<QList<Json>> records = SettingDb::decodeRecordList(**stored);
    if (!records) {
        SettingDb::report(failure, records.error().message);
        co_return std::nullopt;
    }
    QList<HotkeySetting> settings;
    for (const Json &record : *records) {
        Result<HotkeySetting> setting = HotkeySetting::fromJson(record);
        if (!setting) {
            SettingDb::report(failure, setting.error().message);
            co_return std::nullopt;
        }
        settings.append(std::move(setting).value());
    }
    co_return settings;
}

QCoro::Task<> saveQuickSearchEngine(SettingDb &db, SearchEngineConfig config)
{
    auto saving = db.saveAsJsonText(QString::fromLatin1(setting_keys::kQuickSearchEngine),
                                    config.toJson(), u"保存快速搜索引擎配置失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<SearchEngineConfig> getQuickSearchEngine(SettingDb &db)
{
    auto reading = db.getInTask(QString::fromLatin1(setting_keys::kQuickSearchEngine));
    const Result<std::optional<Json>> stored = co_await std::move(reading);
    if (!stored) {
        SettingDb::report(u"获取快速搜索引擎配置失败: "_s, stored.error().message);
        co_return SearchEngineConfig::builtInPreset();
    }
    if (!*stored || !(*stored)->is_string())
        co_return SearchEngineConfig::builtInPreset();
    Result<SearchEngineConfig> config =
            SearchEngineConfig::fromJsonString(json::toQString(**stored));
    if (!config) {
        SettingDb::report(u"解析快速搜索引擎配置失败: "_s, config.error().message);
        co_return SearchEngineConfig::builtInPreset();
    }
    co_return std::move(config).value();
}

} // namespace db
