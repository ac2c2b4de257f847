#pragma once

#include "core/json.h"
#include "core/result.h"
#include "db/base_db.h"
#include "models/engine.h"
#include "models/user_info.h"
#include "models/window_manager_postion.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <qcorotask.h>

#include <memory>
#include <optional>
#include <type_traits>

class SecretStore;
struct HotkeySetting;
struct SearchEngineConfig;

// How the values of a key are kept in the box: encode gives the box value, decode reads one back.
// decode gives nullopt for a value that counts as absent and an error for one that fails the
// read. Specialised below for every stored type.
template <typename T>
struct SettingCodec;

// Building blocks of the codecs: maps, records and lists are kept as JSON text.
namespace setting_codec {
// The box value that keeps value as its JSON text.
Json encodeText(const Json &value);
// The decoded JSON text of a stored value; an error when it is not a text or not JSON.
Result<Json> decodeText(const Json &stored);
// The same, which must be an object.
Result<Json> decodeObject(const Json &stored);
// Records as the JSON text of a list of JSON texts, one per record.
Json encodeRecords(const QList<Json> &records);
// Such a list read back, each element decoded to an object.
Result<QList<Json>> decodeRecords(const Json &stored);
// A failure to read a stored value.
Error parseError(QString message);
} // namespace setting_codec

// Raw JSON values; a stored value of another type counts as absent.
template <>
struct SettingCodec<bool>
{
    static Json encode(bool value) { return value; }
    static Result<std::optional<bool>> decode(const Json &stored)
    {
        return stored.is_boolean() ? std::optional<bool>(stored.get<bool>()) : std::nullopt;
    }
};
template <>
struct SettingCodec<int>
{
    static Json encode(int value) { return value; }
    static Result<std::optional<int>> decode(const Json &stored)
    {
        return stored.is_number_integer() ? std::optional<int>(stored.get<int>()) : std::nullopt;
    }
};

// A JSON object as its JSON text.
template <>
struct SettingCodec<Json>
{
    static Json encode(const Json &object) { return setting_codec::encodeText(object); }
    static Result<std::optional<Json>> decode(const Json &stored)
    {
        Result<Json> object = setting_codec::decodeObject(stored);
        if (!object)
            return object.error();
        return std::optional<Json>(std::move(object).value());
    }
};

// A record (toJson / fromJson) as the JSON text of its object.
template <>
struct SettingCodec<Engine>
{
    // toJson leaves the credentials out: the reader takes the engine from the current list.
    static Json encode(const Engine &engine) { return setting_codec::encodeText(engine.toJson()); }
    static Result<std::optional<Engine>> decode(const Json &stored)
    {
        Result<Json> object = setting_codec::decodeObject(stored);
        if (!object)
            return object.error();
        Result<Engine> engine = Engine::fromJson(*object);
        if (!engine)
            return engine.error();
        return std::optional<Engine>(std::move(engine).value());
    }
};

// Written only, and never with the password.
template <>
struct SettingCodec<UserInfo>
{
    static Json encode(const UserInfo &info)
    {
        Json record = info.toJson();
        record.erase("password");
        return setting_codec::encodeText(record);
    }
};

// The JSON text of an object of booleans, texts or records; any member of another type fails
// the whole read.
template <typename V>
struct SettingCodec<QMap<QString, V>>
{
    static Json encode(const QMap<QString, V> &map)
    {
        Json object = Json::object();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if constexpr (std::is_same_v<V, bool>)
                object[it.key().toStdString()] = it.value();
            else if constexpr (std::is_same_v<V, QString>)
                object[it.key().toStdString()] = json::str(it.value());
            else
                object[it.key().toStdString()] = it.value().toJson();
        }
        return setting_codec::encodeText(object);
    }
    static Result<std::optional<QMap<QString, V>>> decode(const Json &stored)
    {
        using namespace Qt::Literals::StringLiterals;
        const Result<Json> object = setting_codec::decodeObject(stored);
        if (!object)
            return object.error();
        QMap<QString, V> map;
        for (auto it = object->begin(); it != object->end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if constexpr (std::is_same_v<V, bool>) {
                if (!it->is_boolean())
                    return setting_codec::parseError(
                            u"value of \"%1\" is not a boolean"_s.arg(key));
                map.insert(key, it->get<bool>());
            } else if constexpr (std::is_same_v<V, QString>) {
                if (!it->is_string())
                    return setting_codec::parseError(u"value of \"%1\" is not a text"_s.arg(key));
                map.insert(key, json::toQString(*it));
            } else {
                Result<V> value = V::fromJson(*it);
                if (!value)
                    return value.error();
                map.insert(key, std::move(value).value());
            }
        }
        return std::optional<QMap<QString, V>>(std::move(map));
    }
};

// Records (toJson / fromJson) as the JSON text of a list of their JSON texts; one unreadable
// record fails the whole read.
template <typename R>
struct SettingCodec<QList<R>>
{
    static Json encode(const QList<R> &records)
    {
        QList<Json> objects;
        for (const R &record : records)
            objects.append(record.toJson());
        return setting_codec::encodeRecords(objects);
    }
    static Result<std::optional<QList<R>>> decode(const Json &stored)
    {
        const Result<QList<Json>> objects = setting_codec::decodeRecords(stored);
        if (!objects)
            return objects.error();
        QList<R> records;
        for (const Json &object : *objects) {
            Result<R> record = R::fromJson(object);
            if (!record)
                return record.error();
            records.append(std::move(record).value());
        }
        return std::optional<QList<R>>(std::move(records));
    }
};

// The JSON text of the config's object. A stored value that is not a text counts as absent.
template <>
struct SettingCodec<SearchEngineConfig>
{
    static Json encode(const SearchEngineConfig &config);
    static Result<std::optional<SearchEngineConfig>> decode(const Json &stored);
};

// The feature records of "feature-list": records whose "key" is a feature index from 0 to 14;
// any other key fails the whole read.
struct FeatureRecordsCodec
{
    static Json encode(const QList<Json> &records);
    static Result<std::optional<QList<Json>>> decode(const Json &stored);
};

// Where a getter reads: on the calling thread, or as a task on the box's writer thread, after
// the writes queued before it and under BaseDb::kTimeLimit.
enum class SettingRead {
    Direct,
    Queued
};

// One settings key of the box, with the texts printed before the error of a failed write or
// read. A stored value that cannot be decoded prints decodeFailure, or readFailure when empty.
template <typename T, typename Codec = SettingCodec<T>>
struct SettingKey
{
    QLatin1StringView name;
    QStringView saveFailure;
    QStringView readFailure;
    SettingRead read = SettingRead::Direct;
    QStringView decodeFailure = {};
};

// The keys of the settings store.
namespace setting_keys {
using namespace Qt::Literals::StringLiterals;

inline constexpr SettingKey<UserInfo> kUserInfo{"user-info"_L1, u"保存用户信息失败: ", {}};
inline constexpr SettingKey<QMap<QString, bool>> kEngineStates{
        "kEngineStatesKey"_L1, u"保存引擎状态失败: ", u"获取引擎状态失败: "};
inline constexpr SettingKey<QMap<QString, QString>> kEngineCollapsed{
        "kEngineCollapsedKey"_L1, u"保存默认折叠引擎状态失败: ", u"获取默认折叠引擎状态失败: "};
inline constexpr SettingKey<QMap<QString, bool>> kPolishEngineStates{
        "kPolishEngineStatesKey"_L1, u"保存润色引擎状态失败: ", u"获取润色引擎状态失败: "};
inline constexpr SettingKey<QMap<QString, QString>> kPolishEngineCollapsed{
        "kPolishEngineCollapsedKey"_L1, u"保存润色默认折叠引擎状态失败: ",
        u"获取润色默认折叠引擎状态失败: "};
inline constexpr SettingKey<Engine> kSelectedImageRecognitionEngine{
        "kSelectedImageRecognitionEngineKey"_L1, u"保存图片识别引擎失败: ",
        u"获取图片识别引擎失败: "};
inline constexpr SettingKey<int> kLastPolishMode{"last-polish-mode"_L1, u"保存润色模式失败: ",
                                                 u"获取润色模式失败: ", SettingRead::Queued};
inline constexpr SettingKey<Json> kLearningModeSettings{
        "learning-mode-settings"_L1, u"保存学习模式设置失败: ", u"获取学习模式设置失败: "};
inline constexpr SettingKey<bool> kAutoLaunchEnabled{
        "auto-launch-enabled"_L1, u"保存开机自启动设置失败: ", u"获取开机自启动设置失败: ",
        SettingRead::Queued};
inline constexpr SettingKey<SearchEngineConfig> kQuickSearchEngine{
        "quick-search-engine"_L1, u"保存快速搜索引擎配置失败: ", u"获取快速搜索引擎配置失败: ",
        SettingRead::Queued, u"解析快速搜索引擎配置失败: "};
inline constexpr SettingKey<QList<HotkeySetting>> kHotkeySetting{
        "hotkey-setting"_L1, u"保存热键设置失败: ", u"获取热键设置失败: ", SettingRead::Queued};
inline constexpr SettingKey<QList<Json>, FeatureRecordsCodec> kFeatureList{
        "feature-list"_L1, u"保存功能列表失败: ", u"获取功能列表失败: "};
inline constexpr SettingKey<Json> kWelcomePageSettings{
        "welcome-page-settings"_L1, u"保存欢迎页设置失败: ", u"获取欢迎页设置失败: "};
inline constexpr SettingKey<Json> kPermissionFirstPrompt{
        "permission-first-prompt"_L1, u"保存权限首次弹窗标记失败: ", u"获取权限首次弹窗标记失败: "};
inline constexpr SettingKey<QMap<QString, WindowManagerPostion>> kPageWindowOptions{
        "page-window-options"_L1, u"保存页面窗口配置失败: ", u"获取页面窗口配置失败: "};
// The secure-store item of the login token; never a box key.
inline constexpr auto kTokenItem = "token";
} // namespace setting_keys

// The settings store over the shared box: a saver and a getter per settings key (wrappers of
// get/save over the typed keys above), and the login token in the secure store. Savers write as a separate task and wait at most BaseDb::kTimeLimit;
// every failure is printed with the operation's own message and never reaches the caller: savers
// return normally, getters give their "absent" result. Maps and lists are stored as JSON text.
// One instance (instance() / settingDb()) lives until the process ends; tests may make their own.
class SettingDb final : public BaseDb
{
public:
    explicit SettingDb(std::shared_ptr<SecretStore> secrets = nullptr);
    static SettingDb &instance();
    void setSecretStore(std::shared_ptr<SecretStore> secrets);

    using BaseDb::get;
    // The value under key; nullopt when absent, when the stored value counts as absent, or after
    // a failure, which prints the key's text.
    template <typename T, typename Codec>
    QCoro::Task<std::optional<T>> get(SettingKey<T, Codec> key);
    // Stores value under key; a failure prints the key's text.
    template <typename T, typename Codec>
    QCoro::Task<> save(SettingKey<T, Codec> key, std::type_identity_t<T> value)
    {
        return write(key.name.toString(), Codec::encode(value), key.saveFailure.toString());
    }
    // Deletes key's value; a failure prints the key's save text.
    template <typename T, typename Codec>
    QCoro::Task<> forget(SettingKey<T, Codec> key)
    {
        return write(key.name.toString(), std::nullopt, key.saveFailure.toString());
    }

    // Engine switches (engine id → on) and display modes (engine id → "1", "2" or "3"), for
    // translation and for polish. A value of another type fails the whole read.
    QCoro::Task<> saveEngineStates(QMap<QString, bool> states)
    {
        return save(setting_keys::kEngineStates, std::move(states));
    }
    QCoro::Task<std::optional<QMap<QString, bool>>> getEngineStates()
    {
        return get(setting_keys::kEngineStates);
    }
    QCoro::Task<> saveEngineCollapsedStates(QMap<QString, QString> states)
    {
        return save(setting_keys::kEngineCollapsed, std::move(states));
    }
    QCoro::Task<std::optional<QMap<QString, QString>>> getEngineCollapsedStates()
    {
        return get(setting_keys::kEngineCollapsed);
    }
    QCoro::Task<> savePolishEngineStates(QMap<QString, bool> states)
    {
        return save(setting_keys::kPolishEngineStates, std::move(states));
    }
    QCoro::Task<std::optional<QMap<QString, bool>>> getPolishEngineStates()
    {
        return get(setting_keys::kPolishEngineStates);
    }
    QCoro::Task<> savePolishEngineCollapsedStates(QMap<QString, QString> states)
    {
        return save(setting_keys::kPolishEngineCollapsed, std::move(states));
    }
    QCoro::Task<std::optional<QMap<QString, QString>>> getPolishEngineCollapsedStates()
    {
        return get(setting_keys::kPolishEngineCollapsed);
    }

    // The chosen image-recognition engine, stored without its credentials.
    QCoro::Task<> saveSelectedImageRecognitionEngine(Engine engine)
    {
        return save(setting_keys::kSelectedImageRecognitionEngine, std::move(engine));
    }
    QCoro::Task<std::optional<Engine>> getSelectedImageRecognitionEngine()
    {
        return get(setting_keys::kSelectedImageRecognitionEngine);
    }

    // Raw integer; nullopt when absent or not an integer.
    QCoro::Task<> saveLastPolishMode(int mode) { return save(setting_keys::kLastPolishMode, mode); }
    QCoro::Task<std::optional<int>> getLastPolishMode()
    {
        return get(setting_keys::kLastPolishMode);
    }

    // JSON objects: {"enabled", "switchEnabled"} and {"dontShowWelcomePage"}.
    QCoro::Task<> saveLearningModeSettings(Json settings)
    {
        return save(setting_keys::kLearningModeSettings, std::move(settings));
    }
    QCoro::Task<std::optional<Json>> getLearningModeSettings()
    {
        return get(setting_keys::kLearningModeSettings);
    }
    QCoro::Task<> saveWelcomePageSettings(Json settings)
    {
        return save(setting_keys::kWelcomePageSettings, std::move(settings));
    }
    QCoro::Task<std::optional<Json>> getWelcomePageSettings()
    {
        return get(setting_keys::kWelcomePageSettings);
    }

    // Raw boolean; nullopt when absent or not a boolean (start-up then counts it as on).
    QCoro::Task<> saveAutoLaunchEnabled(bool enabled)
    {
        return save(setting_keys::kAutoLaunchEnabled, enabled);
    }
    QCoro::Task<std::optional<bool>> getAutoLaunchEnabled()
    {
        return get(setting_keys::kAutoLaunchEnabled);
    }

    // name is "accessibility" or "screenRecording". Overlapping saves never lose a mark.
    QCoro::Task<> savePermissionFirstPrompt(QString name);
    QCoro::Task<bool> getPermissionFirstPrompt(QString name);

    // Page key → placement.
    QCoro::Task<> savePageWindowOptions(QMap<QString, WindowManagerPostion> options)
    {
        return save(setting_keys::kPageWindowOptions, std::move(options));
    }
    QCoro::Task<std::optional<QMap<QString, WindowManagerPostion>>> getPageWindowOptions()
    {
        return get(setting_keys::kPageWindowOptions);
    }

    // The stored feature records ("feature-list"), in stored order, each a JSON object whose
    // "key" is a feature index from 0 to 14; any other key fails the whole read. The feature
    // registry builds its features from them.
    QCoro::Task<> saveFeatureRecords(QList<Json> records)
    {
        return save(setting_keys::kFeatureList, std::move(records));
    }
    QCoro::Task<std::optional<QList<Json>>> getFeatureRecords()
    {
        return get(setting_keys::kFeatureList);
    }

    // The login token lives in the secure store under "token", never in the box.
    QCoro::Task<> saveToken(QString token);
    QCoro::Task<> clearToken();
    // The signed-in user's record under "user-info", never with a password.
    QCoro::Task<> saveUserInfo(UserInfo info)
    {
        return save(setting_keys::kUserInfo, std::move(info));
    }
    QCoro::Task<> clearUserInfo();

    // Deletes every settings key (and the retired ones); keeps the user's data. A failure (also
    // a box that is not open) is printed and given back, so that nobody says it was reset.
    QCoro::Task<Result<void>> resetAllSettingsPreservingData();

    // The decoded JSON text under key: nullopt when absent; an error when the stored value is not
    // a text or the text is not JSON.
    Result<std::optional<Json>> readJsonText(const QString &key) const;
    // Prints a failure: the operation's message followed by the error.
    static void report(const QString &message, const QString &error);

private:
    // Puts value under key, or deletes the key without one.
    QCoro::Task<> write(QString key, std::optional<Json> value, QString failureMessage);
    // The box value under key, read as `read` says; nullopt when absent or after a failure,
    // which prints failureMessage.
    QCoro::Task<std::optional<Json>> readStored(QString key, SettingRead read,
                                                QString failureMessage);

    std::shared_ptr<SecretStore> m_secrets;
    // Values saved or deleted but not committed yet, with the number of their save: a direct
    // read right after a save gives what was saved, however long the box's writer takes to commit it.
    // Shared with the writes under way, which may end after a store made for a test is gone.
    struct Unwritten
    {
        struct Value
        {
            quint64 save = 0;
            quint64 box = 0; // the box's opening it was saved in
            std::optional<Json> value; // none: deleted
        };
        QHash<QString, Value> values;
        quint64 saves = 0;
    };
    std::shared_ptr<Unwritten> m_unwritten = std::make_shared<Unwritten>();
};

// The one settings store.
SettingDb &settingDb();

template <typename T, typename Codec>
QCoro::Task<std::optional<T>> SettingDb::get(SettingKey<T, Codec> key)
{
    auto reading = readStored(key.name.toString(), key.read, key.readFailure.toString());
    const std::optional<Json> stored = co_await std::move(reading);
    if (!stored)
        co_return std::nullopt;
    Result<std::optional<T>> value = Codec::decode(*stored);
    if (!value) {
        const QStringView failure =
                key.decodeFailure.isEmpty() ? key.readFailure : key.decodeFailure;
        report(failure.toString(), value.error().message);
        co_return std::nullopt;
    }
    co_return std::move(value).value();
}
