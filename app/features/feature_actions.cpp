/*
 * Binds the slots of FeatureActions to the application's state holders and desktop helpers. Each
 * slot is a small closure that either keeps a reference to an object passed in or looks up a
 * shared instance when it runs, then forwards the call. Slots that return a task leave the
 * awaiting to the caller, while coroutines started without a result to wait for are detached.
 * Slots not assigned here stay empty in the returned value, and calling an empty one throws.
 */
#include "features/feature_actions.h"

#include "clipboard/clipboard_manager.h"
#include "core/detach.h"
#include "core/host.h"
#include "core/window_manager_setting.h"
#include "db/setting_db_records.h"
#include "desktop/helper.h"
#include "features/feature_manager.h"
#include "host_api/url_launcher.h"
#include "providers/clipboard_history_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "providers/translate_manager_provider.h"
#include "providers/user_info_provider.h"

namespace features {

namespace {

// `url` is taken by value and `launcher` is a local shared pointer, so both live in the coroutine
// frame until the answer arrives. A host without the plugin answers false, just like a refusal.
QCoro::Task<bool> askLauncher(QUrl url, bool launch)
{
    const std::shared_ptr<UrlLauncher> launcher = host::plugin<UrlLauncher>();
    if (!launcher)
        co_return false;
    // Only the chosen branch is evaluated, so `url` is moved from once.
    auto asking = launch ? launcher->launch(std::move(url)) : launcher->canLaunch(std::move(url));
    co_return co_await std::move(asking);
}

} // namespace

// The closures capture references, so copies of the returned value act on the same objects.
FeatureActions bindFeatureActions(UserInfoProvider &user, TranslateManagerProvider &translate,
                                  PolishManagerProvider &polish,
                                  ImageRecognitionProvider &recognition,
                                  RecognitionCacheManager &caches, ClipboardManager &clipboard,
                                  SettingDb &settings, ScreenRecordingPermission &permission)
{
    FeatureActions actions;
    actions.windowShowAndFocus = [] {
        WindowManagerSetting::windowShowAndFocus();
    };
    actions.isLoggedIn = [&user] {
        return user.isLoggedIn();
    };
    // Each holder below lives until exit, so their tasks may run on unattended.
    actions.autoLogin = [&user] {
        core::detach(user.autoLogin());
    };
    actions.getScreenSelectedTextOrClipboardText = [] {
        return Helper::getScreenSelectedTextOrClipboardText();
    };
    actions.checkClipboardContentType = [&clipboard] {
        return clipboard.checkClipboardContentType();
    };
    actions.latestClipboardContent = [] {
        return ClipboardHistoryProvider::instance().latestClipboardContent();
    };
    // A feature the registry does not know counts as switched off.
    actions.isFeatureEnabled = [](FeatureKey key) {
        const std::optional<Feature> feature = FeatureManager::instance().getFeature(key);
        return feature && feature->isEnabled;
    };
    actions.takeScreenshot = [&permission] {
        return Helper::takeScreenshot(permission);
    };
    // No text is passed on as an empty string, so the translation holder is called in that case as
    // well.
    actions.handleTranslate = [&translate](std::optional<QString> text) {
        core::detach(translate.handleTranslate(text.value_or(QString())));
    };
    actions.handleImageTranslate = [&translate](QByteArray image) {
        translate.handleImageTranslate(std::move(image));
    };
    actions.handlePolish = [&polish](const QString &text) {
        polish.handlePolish(text);
    };
    actions.handleExplain = [&polish](const QString &text) {
        polish.handleExplain(text);
    };
    actions.showPolishMainMode = [&polish](MainMode mode) {
        polish.setMainMode(mode);
    };
    // The image is owned by the closure's parameter and moved on, so the detached task does not
    // depend on the caller's buffer.
    actions.recognizeWithImageCached = [&recognition](QByteArray image,
                                                      std::optional<qint64> version) {
        core::detach(recognition.recognizeWithImageCached(std::move(image), version));
    };
    actions.recognitionCache = [&caches](std::optional<qint64> version) {
        return caches.getCache(version);
    };
    actions.useCachedRecognition = [&recognition](const QString &text) {
        recognition.useCachedRecognition(text);
    };
    actions.getQuickSearchEngine = [&settings] {
        return db::getQuickSearchEngine(settings);
    };
    actions.canLaunchUrl = [](QUrl url) {
        return askLauncher(std::move(url), false);
    };
    actions.launchUrl = [](QUrl url) {
        return askLauncher(std::move(url), true);
    };
    return actions;
}

} // namespace features
