#pragma once

#include "core/json.h"
#include "core/result.h"
#include "db/base_db.h"
#include "models/engine.h"
#include "models/user_info.h"
#include "models/window_manager_postion.h"

#include <QList>
#include <QMap>
#include <QString>
#include <qcorotask.h>

#include <memory>
#include <optional>

class SecretStore;

// The box keys of the settings store.
namespace setting_keys {
inline constexpr auto kUserInfo = "user-info";
inline constexpr auto kEngineStates = "kEngineStatesKey";
inline constexpr auto kEngineCollapsed = "kEngineCollapsedKey";
inline constexpr auto kPolishEngineStates = "kPolishEngineStatesKey";
inline constexpr auto kPolishEngineCollapsed = "kPolishEngineCollapsedKey";
inline constexpr auto kSelectedImageRecognitionEngine = "kSelectedImageRecognitionEngineKey";
inline constexpr auto kLastPolishMode = "last-polish-mode";
inline constexpr auto kLearningModeSettings = "learning-mode-settings";
inline constexpr auto kAutoLaunchEnabled = "auto-launch-enabled";
inline constexpr auto kQuickSearchEngine = "quick-search-engine";
inline constexpr auto kHotkeySetting = "hotkey-setting";
inline constexpr auto kFeatureList = "feature-list";
inline constexpr auto kWelcomePageSettings = "welcome-page-settings";
inline constexpr auto kPermissionFirstPrompt = "permission-first-prompt";
inline constexpr auto kPageWindowOptions = "page-window-options";
// The secure-store item of the login token; never a box key.
inline constexpr auto kTokenItem = "token";
} // namespace setting_keys

// The settings store over the shared box: a saver and a getter per settings key, and the login
// token in the secure store. Savers write as a separate task and wait at most BaseDb::kTimeLimit;
// every failure is printed with the operation's own message and never reaches the caller: savers
// return normally, getters give their "absent" result. Maps and lists are stored as JSON text.
// One instance (instance() / settingDb()) lives until the process ends; tests may make their own.
class SettingDb final : public BaseDb
{
public:
    explicit SettingDb(std::shared_ptr<SecretStore> secrets = nullptr);
    static SettingDb &instance();
    void setSecretStore(std::shared_ptr<SecretStore> secrets);

    // Engine switches (engine id → on) and display modes (engine id → "1", "2" or "3"), for
    // translation and for polish. A value of another type fails the whole read.
    QCoro::Task<> saveEngineStates(QMap<QString, bool> states);
    QCoro::Task<std::optional<QMap<QString, bool>>> getEngineStates();
    QCoro::Task<> saveEngineCollapsedStates(QMap<QString, QString> states);
    QCoro::Task<std::optional<QMap<QString, QString>>> getEngineCollapsedStates();
    QCoro::Task<> savePolishEngineStates(QMap<QString, bool> states);
    QCoro::Task<std::optional<QMap<QString, bool>>> getPolishEngineStates();
    QCoro::Task<> savePolishEngineCollapsedStates(QMap<QString, QString> states);
    QCoro::Task<std::optional<QMap<QString, QString>>> getPolishEngineCollapsedStates();

    // The chosen image-recognition engine, stored without its credentials.
    QCoro::Task<> saveSelectedImageRecognitionEngine(Engine engine);
    QCoro::Task<std::optional<Engine>> getSelectedImageRecognitionEngine();

    // Raw integer; nullopt when absent or not an integer.
    QCoro::Task<> saveLastPolishMode(int mode);
    QCoro::Task<std::optional<int>> getLastPolishMode();

    // JSON objects: {"enabled", "switchEnabled"} and {"dontShowWelcomePage"}.
    QCoro::Task<> saveLearningModeSettings(Json settings);
    QCoro::Task<std::optional<Json>> getLearningModeSettings();
    QCoro::Task<> saveWelcomePageSettings(Json settings);
    QCoro::Task<std::optional<Json>> getWelcomePageSettings();

    // Raw boolean; nullopt when absent or not a boolean (start-up then counts it as on).
    QCoro::Task<> saveAutoLaunchEnabled(bool enabled);
    QCoro::Task<std::optional<bool>> getAutoLaunchEnabled();

    // name is "accessibility" or "screenRecording". Overlapping saves never lose a mark.
    QCoro::Task<> savePermissionFirstPrompt(QString name);
    QCoro::Task<bool> getPermissionFirstPrompt(QString name);

    // Page key → placement.
    QCoro::Task<> savePageWindowOptions(QMap<QString, WindowManagerPostion> options);
    QCoro::Task<std::optional<QMap<QString, WindowManagerPostion>>> getPageWindowOptions();

    // The stored feature records ("feature-list"), in stored order, each a JSON object whose
    // "key" is a feature index from 0 to 14; any other key fails the whole read. The feature
    // registry builds its features from them.
    QCoro::Task<> saveFeatureRecords(QList<Json> records);
    QCoro::Task<std::optional<QList<Json>>> getFeatureRecords();

    // The login token lives in the secure store under "token", never in the box.
    QCoro::Task<> saveToken(QString token);
    QCoro::Task<> clearToken();
    // The signed-in user's record under "user-info", never with a password.
    QCoro::Task<> saveUserInfo(UserInfo info);
    QCoro::Task<> clearUserInfo();

    // Deletes every settings key (and the retired ones); keeps the user's data.
    QCoro::Task<> resetAllSettingsPreservingData();

    // Building blocks for the savers and getters of typed records.
    // Stores `value` as its JSON text; a failure prints failureMessage and the error.
    QCoro::Task<> saveAsJsonText(QString key, Json value, QString failureMessage);
    // Stores records as the JSON text of a list of JSON texts, one per record.
    QCoro::Task<> saveRecordList(QString key, QList<Json> records, QString failureMessage);
    // The decoded JSON text under key: nullopt when absent; an error when the stored value is not
    // a text or the text is not JSON.
    Result<std::optional<Json>> readJsonText(const QString &key) const;
    // The same, read as a separate task under the time limit.
    QCoro::Task<Result<std::optional<Json>>> readJsonTextInTask(QString key);
    // A decoded list of JSON texts, each decoded to an object.
    static Result<QList<Json>> decodeRecordList(const Json &list);
    // Prints a failure: the operation's message followed by the error.
    static void report(const QString &message, const QString &error);

private:
    QCoro::Task<> save(QString key, Json value, QString failureMessage);

    std::shared_ptr<SecretStore> m_secrets;
};

// The one settings store.
SettingDb &settingDb();
