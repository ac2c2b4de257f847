#include "db/setting_db.h"

#include "core/clock.h"
#include "core/with_timeout.h"
#include "host_api/secret_store.h"
#include "models/feature_key.h"

#include <QDebug>

#include <array>

using namespace Qt::StringLiterals;

namespace {

QString keyName(const char *key)
{
    return QString::fromLatin1(key);
}

Error parseError(QString message)
{
    return fail(ErrorKind::Parse, std::move(message));
}

// The stored text decoded to an object.
Result<std::optional<Json>> objectOf(Result<std::optional<Json>> decoded)
{
    if (decoded && *decoded && !(*decoded)->is_object())
        return parseError(u"stored JSON is not an object"_s);
    return decoded;
}

template <typename T>
Json mapJson(const QMap<QString, T> &map)
{
    Json object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if constexpr (std::is_same_v<T, QString>)
            object[it.key().toStdString()] = json::str(it.value());
        else
            object[it.key().toStdString()] = it.value();
    }
    return object;
}

// Every value must have the map's type, else the whole read fails.
template <typename T>
Result<QMap<QString, T>> mapOf(const Json &object)
{
    QMap<QString, T> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if constexpr (std::is_same_v<T, QString>) {
            if (!it->is_string())
                return parseError(u"value of \"%1\" is not a text"_s.arg(key));
            map.insert(key, json::toQString(*it));
        } else {
            if (!it->is_boolean())
                return parseError(u"value of \"%1\" is not a boolean"_s.arg(key));
            map.insert(key, it->get<bool>());
        }
    }
    return map;
}

} // namespace

SettingDb::SettingDb(std::shared_ptr<SecretStore> secrets)
    : m_secrets(std::move(secrets))
{}

SettingDb &SettingDb::instance()
{
    static SettingDb db;
    return db;
}

SettingDb &settingDb()
{
    return SettingDb::instance();
}

void SettingDb::setSecretStore(std::shared_ptr<SecretStore> secrets)
{
    m_secrets = std::move(secrets);
}

void SettingDb::report(const QString &message, const QString &error)
{
    qDebug().noquote() << message + error;
}

QCoro::Task<> SettingDb::save(QString key, Json value, QString failureMessage)
{
    auto writing = put(std::move(key), std::move(value));
    const Result<void> written = co_await std::move(writing);
    if (!written)
        report(failureMessage, written.error().message);
}

QCoro::Task<> SettingDb::saveAsJsonText(QString key, Json value, QString failureMessage)
{
    auto saving = save(std::move(key), json::str(json::dump(value)), std::move(failureMessage));
    co_await std::move(saving);
}

QCoro::Task<> SettingDb::saveRecordList(QString key, QList<Json> records, QString failureMessage)
{
    Json list = Json::array();
    for (const Json &record : records)
        list.push_back(json::str(json::dump(record)));
    auto saving = saveAsJsonText(std::move(key), std::move(list), std::move(failureMessage));
    co_await std::move(saving);
}

namespace {
Result<std::optional<Json>> decodeText(Result<std::optional<Json>> stored)
{
    if (!stored || !*stored)
        return stored;
    const Json &value = **stored;
    if (!value.is_string())
        return parseError(u"stored value is not a text"_s);
    std::optional<Json> decoded = json::parse(json::toQString(value));
    if (!decoded)
        return parseError(u"stored text is not JSON"_s);
    return decoded;
}
} // namespace

Result<std::optional<Json>> SettingDb::readJsonText(const QString &key) const
{
    return decodeText(get(key));
}

QCoro::Task<Result<std::optional<Json>>> SettingDb::readJsonTextInTask(QString key)
{
    auto reading = getInTask(std::move(key));
    Result<std::optional<Json>> stored = co_await std::move(reading);
    co_return decodeText(std::move(stored));
}

Result<QList<Json>> SettingDb::decodeRecordList(const Json &list)
{
    if (!list.is_array())
        return parseError(u"stored JSON is not a list"_s);
    QList<Json> records;
    for (const Json &element : list) {
        if (!element.is_string())
            return parseError(u"list element is not a text"_s);
        std::optional<Json> record = json::parse(json::toQString(element));
        if (!record || !record->is_object())
            return parseError(u"list element is not the JSON text of an object"_s);
        records.append(std::move(*record));
    }
    return records;
}

namespace {

template <typename T>
std::optional<QMap<QString, T>> readMap(const SettingDb &db, const char *key,
                                        const QString &failureMessage)
{
    const Result<std::optional<Json>> stored = objectOf(db.readJsonText(keyName(key)));
    if (!stored) {
        SettingDb::report(failureMessage, stored.error().message);
        return std::nullopt;
    }
    if (!*stored)
        return std::nullopt;
    Result<QMap<QString, T>> map = mapOf<T>(**stored);
    if (!map) {
        SettingDb::report(failureMessage, map.error().message);
        return std::nullopt;
    }
    return std::move(map).value();
}

std::optional<Json> readObject(const SettingDb &db, const char *key, const QString &failureMessage)
{
    const Result<std::optional<Json>> stored = objectOf(db.readJsonText(keyName(key)));
    if (!stored) {
        SettingDb::report(failureMessage, stored.error().message);
        return std::nullopt;
    }
    return *stored;
}

} // namespace

QCoro::Task<> SettingDb::saveEngineStates(QMap<QString, bool> states)
{
    auto saving = saveAsJsonText(keyName(setting_keys::kEngineStates), mapJson(states),
                                 u"保存引擎状态失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QMap<QString, bool>>> SettingDb::getEngineStates()
{
    co_return readMap<bool>(*this, setting_keys::kEngineStates, u"获取引擎状态失败: "_s);
}

QCoro::Task<> SettingDb::saveEngineCollapsedStates(QMap<QString, QString> states)
{
    auto saving = saveAsJsonText(keyName(setting_keys::kEngineCollapsed), mapJson(states),
                                 u"保存默认折叠引擎状态失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QMap<QString, QString>>> SettingDb::getEngineCollapsedStates()
{
    co_return readMap<QString>(*this, setting_keys::kEngineCollapsed,
                               u"获取默认折叠引擎状态失败: "_s);
}

QCoro::Task<> SettingDb::saveSelectedImageRecognitionEngine(Engine engine)
{
    // toJson leaves the credentials out: the reader takes the engine from the current list.
    auto saving = saveAsJsonText(keyName(setting_keys::kSelectedImageRecognitionEngine),
                                 engine.toJson(), u"保存图片识别引擎失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<Engine>> SettingDb::getSelectedImageRecognitionEngine()
{
    const std::optional<Json> stored = readObject(
            *this, setting_keys::kSelectedImageRecognitionEngine, u"获取图片识别引擎失败: "_s);
    if (!stored)
        co_return std::nullopt;
    Result<Engine> engine = Engine::fromJson(*stored);
    if (!engine) {
        report(u"获取图片识别引擎失败: "_s, engine.error().message);
        co_return std::nullopt;
    }
    co_return std::move(engine).value();
}

QCoro::Task<> SettingDb::savePolishEngineStates(QMap<QString, bool> states)
{
    auto saving = saveAsJsonText(keyName(setting_keys::kPolishEngineStates), mapJson(states),
                                 u"保存润色引擎状态失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QMap<QString, bool>>> SettingDb::getPolishEngineStates()
{
    co_return readMap<bool>(*this, setting_keys::kPolishEngineStates, u"获取润色引擎状态失败: "_s);
}

QCoro::Task<> SettingDb::savePolishEngineCollapsedStates(QMap<QString, QString> states)
{
    auto saving = saveAsJsonText(keyName(setting_keys::kPolishEngineCollapsed), mapJson(states),
                                 u"保存润色默认折叠引擎状态失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QMap<QString, QString>>> SettingDb::getPolishEngineCollapsedStates()
{
    co_return readMap<QString>(*this, setting_keys::kPolishEngineCollapsed,
                               u"获取润色默认折叠引擎状态失败: "_s);
}

QCoro::Task<> SettingDb::saveLastPolishMode(int mode)
{
    auto saving = save(keyName(setting_keys::kLastPolishMode), mode, u"保存润色模式失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<int>> SettingDb::getLastPolishMode()
{
    auto reading = getInTask(keyName(setting_keys::kLastPolishMode));
    const Result<std::optional<Json>> stored = co_await std::move(reading);
    if (!stored) {
        report(u"获取润色模式失败: "_s, stored.error().message);
        co_return std::nullopt;
    }
    if (!*stored || !(*stored)->is_number_integer())
        co_return std::nullopt;
    co_return (*stored)->get<int>();
}

QCoro::Task<> SettingDb::saveAutoLaunchEnabled(bool enabled)
{
    auto saving =
            save(keyName(setting_keys::kAutoLaunchEnabled), enabled, u"保存开机自启动设置失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<bool>> SettingDb::getAutoLaunchEnabled()
{
    auto reading = getInTask(keyName(setting_keys::kAutoLaunchEnabled));
    const Result<std::optional<Json>> stored = co_await std::move(reading);
    if (!stored) {
        report(u"获取开机自启动设置失败: "_s, stored.error().message);
        co_return std::nullopt;
    }
    if (!*stored || !(*stored)->is_boolean())
        co_return std::nullopt;
    co_return (*stored)->get<bool>();
}

QCoro::Task<> SettingDb::saveLearningModeSettings(Json settings)
{
    auto saving = saveAsJsonText(keyName(setting_keys::kLearningModeSettings), std::move(settings),
                                 u"保存学习模式设置失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<Json>> SettingDb::getLearningModeSettings()
{
    co_return readObject(*this, setting_keys::kLearningModeSettings, u"获取学习模式设置失败: "_s);
}

QCoro::Task<> SettingDb::saveWelcomePageSettings(Json settings)
{
    auto saving = saveAsJsonText(keyName(setting_keys::kWelcomePageSettings), std::move(settings),
                                 u"保存欢迎页设置失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<Json>> SettingDb::getWelcomePageSettings()
{
    co_return readObject(*this, setting_keys::kWelcomePageSettings, u"获取欢迎页设置失败: "_s);
}

namespace {
// Runs on the box's writer thread, inside the write transaction of the key.
Result<std::optional<Json>> markPrompted(const QString &name, std::optional<Json> current)
{
    Json marks = Json::object();
    if (current) {
        Result<std::optional<Json>> decoded = objectOf(decodeText(std::move(current)));
        if (!decoded)
            return decoded.error();
        marks = std::move(**decoded);
    }
    marks[name.toStdString()] = true;
    return std::optional<Json>(json::str(json::dump(marks)));
}
} // namespace

QCoro::Task<> SettingDb::savePermissionFirstPrompt(QString name)
{
    KeyValueBox::Change change = [name](std::optional<Json> current) {
        return markPrompted(name, std::move(current));
    };
    auto updating = update(keyName(setting_keys::kPermissionFirstPrompt), std::move(change));
    const Result<void> written = co_await std::move(updating);
    if (!written)
        report(u"保存权限首次弹窗标记失败: "_s, written.error().message);
}

QCoro::Task<bool> SettingDb::getPermissionFirstPrompt(QString name)
{
    const QString failure = u"获取权限首次弹窗标记失败: "_s;
    const std::optional<Json> marks =
            readObject(*this, setting_keys::kPermissionFirstPrompt, failure);
    if (!marks)
        co_return false;
    const auto mark = marks->find(name.toStdString());
    if (mark == marks->end() || mark->is_null())
        co_return false;
    if (!mark->is_boolean()) {
        report(failure, u"value of \"%1\" is not a boolean"_s.arg(name));
        co_return false;
    }
    co_return mark->get<bool>();
}

QCoro::Task<> SettingDb::savePageWindowOptions(QMap<QString, WindowManagerPostion> options)
{
    Json object = Json::object();
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        object[it.key().toStdString()] = it.value().toJson();
    auto saving = saveAsJsonText(keyName(setting_keys::kPageWindowOptions), std::move(object),
                                 u"保存页面窗口配置失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QMap<QString, WindowManagerPostion>>> SettingDb::getPageWindowOptions()
{
    const QString failure = u"获取页面窗口配置失败: "_s;
    const std::optional<Json> object = readObject(*this, setting_keys::kPageWindowOptions, failure);
    if (!object)
        co_return std::nullopt;
    QMap<QString, WindowManagerPostion> placements;
    for (auto it = object->begin(); it != object->end(); ++it) {
        Result<WindowManagerPostion> placement = WindowManagerPostion::fromJson(*it);
        if (!placement) {
            report(failure, placement.error().message);
            co_return std::nullopt;
        }
        placements.insert(QString::fromStdString(it.key()), std::move(placement).value());
    }
    co_return placements;
}

QCoro::Task<> SettingDb::saveFeatureRecords(QList<Json> records)
{
    auto saving = saveRecordList(keyName(setting_keys::kFeatureList), std::move(records),
                                 u"保存功能列表失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QList<Json>>> SettingDb::getFeatureRecords()
{
    const QString failure = u"获取功能列表失败: "_s;
    const Result<std::optional<Json>> stored = readJsonText(keyName(setting_keys::kFeatureList));
    if (!stored) {
        report(failure, stored.error().message);
        co_return std::nullopt;
    }
    if (!*stored)
        co_return std::nullopt;
    Result<QList<Json>> records = decodeRecordList(**stored);
    if (!records) {
        report(failure, records.error().message);
        co_return std::nullopt;
    }
    for (const Json &record : *records) {
        if (!feature_key::fromIndex(json::integer(record, "key").value_or(-1))) {
            report(failure,
                   u"feature key %1 is out of range"_s.arg(
                           json::dump(record.value("key", Json()))));
            co_return std::nullopt;
        }
    }
    co_return std::move(records).value();
}

namespace {
// Writes the token item, or removes it when there is no token, waiting at most the time limit.
// The store is kept alive while we wait, even if it is replaced meanwhile.
QCoro::Task<> changeToken(std::shared_ptr<SecretStore> store, std::optional<QString> token,
                          QString failure)
{
    if (!store) {
        SettingDb::report(failure, u"no secure store"_s);
        co_return;
    }
    const QString item = keyName(setting_keys::kTokenItem);
    auto call = token ? store->write(item, std::move(*token)) : store->remove(item);
    auto waiting = core::withTimeout(std::move(call), intervals::scaled(BaseDb::kTimeLimit));
    const std::optional<SecretResult> done = co_await std::move(waiting);
    if (!done)
        SettingDb::report(failure, BaseDb::timedOut().message);
    else if (!done->ok())
        SettingDb::report(failure, done->error);
}
} // namespace

QCoro::Task<> SettingDb::saveToken(QString token)
{
    auto changing = changeToken(m_secrets, std::move(token), u"保存token失败: "_s);
    co_await std::move(changing);
}

QCoro::Task<> SettingDb::clearToken()
{
    auto changing = changeToken(m_secrets, std::nullopt, u"清除token失败: "_s);
    co_await std::move(changing);
}

QCoro::Task<> SettingDb::saveUserInfo(UserInfo info)
{
    Json record = info.toJson();
    record.erase("password");
    auto saving = saveAsJsonText(keyName(setting_keys::kUserInfo), std::move(record),
                                 u"保存用户信息失败: "_s);
    co_await std::move(saving);
}

QCoro::Task<> SettingDb::clearUserInfo()
{
    auto removing = remove(keyName(setting_keys::kUserInfo));
    const Result<void> removed = co_await std::move(removing);
    if (!removed)
        report(u"清除用户信息失败: "_s, removed.error().message);
}

QCoro::Task<> SettingDb::resetAllSettingsPreservingData()
{
    if (!isBound())
        co_return;
    using namespace setting_keys;
    // "menu-bar-items" and "kPolishEnabledKey" are retired keys an older version may have left.
    static const std::array kSettingsKeys{
            QLatin1StringView(kHotkeySetting),
            "menu-bar-items"_L1,
            QLatin1StringView(kFeatureList),
            QLatin1StringView(kPageWindowOptions),
            QLatin1StringView(kEngineStates),
            QLatin1StringView(kPolishEngineStates),
            QLatin1StringView(kEngineCollapsed),
            QLatin1StringView(kPolishEngineCollapsed),
            "kPolishEnabledKey"_L1,
            QLatin1StringView(kLearningModeSettings),
            QLatin1StringView(kAutoLaunchEnabled),
            QLatin1StringView(kSelectedImageRecognitionEngine),
            QLatin1StringView(kWelcomePageSettings),
            QLatin1StringView(kLastPolishMode),
            QLatin1StringView(kQuickSearchEngine),
            QLatin1StringView(kPermissionFirstPrompt),
    };
    const QString failure = u"重置设置失败: "_s;
    const Result<QStringList> keys = this->keys();
    if (!keys) {
        report(failure, keys.error().message);
        co_return;
    }
    for (const QString &key : *keys) {
        const bool isSetting = key.startsWith("fab-position_"_L1)
                || std::find(kSettingsKeys.cbegin(), kSettingsKeys.cend(), key)
                        != kSettingsKeys.cend();
        if (!isSetting)
            continue;
        auto removing = remove(key);
        const Result<void> removed = co_await std::move(removing);
        if (!removed) {
            report(failure, removed.error().message);
            co_return;
        }
    }
}
