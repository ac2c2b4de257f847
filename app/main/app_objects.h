#pragma once

#include <memory>

class AdaptiveTimeoutManager;
class ClipboardHistoryProvider;
class HotkeyProvider;
class MenuBarProvider;
class NoticeProvider;
class TrayManagerSetting;
class ClipboardManager;
class EnginesProvider;
class EnhancedClipboardWatcher;
class FeatureManager;
class PrivateEnginesDatabase;
class PromptService;
class RecognitionCacheManager;
class SecretStore;
class ServiceProvider;
class SettingProvider;
class UserInfoProvider;
class UserService;
namespace features {
class FeatureCallbacks;
}

// The services and state holders that start-up makes, in the order it makes them; the root makes
// the rest of the holders. Each is handed on by reference; instance() of each class returns the
// one made here, for glue code. Made once by start-up and never released: the objects must not
// outlive the application object in a static destructor. Freed in reverse order if ever deleted.
struct AppObjects
{
    AppObjects();
    ~AppObjects();
    AppObjects(const AppObjects &) = delete;
    AppObjects &operator=(const AppObjects &) = delete;

    std::unique_ptr<ServiceProvider> services; // the service client first: everything calls it
    std::unique_ptr<UserService> appInfoService;
    std::unique_ptr<SettingProvider> settings;
    std::unique_ptr<ClipboardManager> clipboard;
    std::unique_ptr<EnhancedClipboardWatcher> clipboardWatcher;
    std::unique_ptr<FeatureManager> features;
    std::shared_ptr<SecretStore> secrets;
    std::unique_ptr<PrivateEnginesDatabase> engineStore;
    std::unique_ptr<EnginesProvider> engines;
    std::unique_ptr<UserInfoProvider> user;
    std::unique_ptr<PromptService> prompts;
    // What the quick recognitions of one capture share.
    std::unique_ptr<RecognitionCacheManager> recognitionCache;
    std::unique_ptr<AdaptiveTimeoutManager> adaptiveTimeouts;
    // The service's notices and which of them were read; the menu's notices row counts them.
    std::unique_ptr<NoticeProvider> notices;
    // Every copy while the clipboard history feature is on; the latest contents always.
    std::unique_ptr<ClipboardHistoryProvider> clipboardHistory;
    // The system-wide hotkeys and the menu-bar menu; both run a feature through its callbacks.
    std::unique_ptr<HotkeyProvider> hotkeys;
    std::unique_ptr<TrayManagerSetting> tray;
    std::unique_ptr<MenuBarProvider> menuBar;
    // The features' actions; made by the root once the holders they start exist.
    std::unique_ptr<features::FeatureCallbacks> featureCallbacks;
};
