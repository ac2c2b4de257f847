#pragma once

#include "host_api/tray_icon.h"
#include "providers/hotkey_provider.h"

#include <QList>
#include <QObject>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class SettingProvider;
class UserInfoProvider;

// What the menu reads and starts besides the features and hotkeys. The account and permission
// parts come from their holders (forHolders); the root adds navigation and exit. The notices
// count has no source until the notices holder exists: without one the row shows no count.
struct TrayMenuHooks
{
    std::function<bool()> isAccessAllowed;
    std::function<void()> requestAccessAllowed;
    std::function<bool()> isLoggedIn;
    std::function<bool()> isLoggingIn;
    std::function<void()> autoLogin;
    // None on failure, which counts as no unread notices.
    std::function<QCoro::Task<std::optional<int>>()> unreadCount;
    // Opens a route (the router lives in a higher layer).
    std::function<void(const QString &route)> pushNamed;
    // Ends the application.
    std::function<void()> exit;

    static TrayMenuHooks forHolders(SettingProvider &settings, UserInfoProvider &account);
};

// The tray icon and its menu: the permission row, the account row, a row per menu-bar feature
// with its hotkey, the show-window row, the notices, settings and exit. Every rebuild removes
// and recreates the icon and sets a complete menu; of rebuilds running at once, the last to set
// its menu wins. One instance, alive until exit (so `this` outlives every await); UI thread only.
class TrayManagerSetting final : public QObject
{
    Q_OBJECT

public:
    // `features` gives the registry's working list; the menu shows its enabled features that are
    // switched into the menu bar, and a row runs the feature the list holds when it is chosen.
    TrayManagerSetting(std::shared_ptr<TrayIcon> tray, HotkeyProvider &hotkeys,
                       FeatureList features, FeatureExecutor execute, TrayMenuHooks hooks,
                       QObject *parent = nullptr);
    ~TrayManagerSetting() override;

    static TrayManagerSetting &instance(); // glue code only

    // A holder whose changed() rebuilds the menu; subscribed by the first init().
    template <typename Holder>
    void followChanges(Holder &holder)
    {
        m_pendingSubscriptions.append([this, &holder] {
            connect(&holder, &Holder::changed, this, &TrayManagerSetting::onChanged);
        });
    }

    // Subscribes to the followed holders once, then rebuilds the menu.
    QCoro::Task<> init();
    // Rebuilds the icon and the whole menu.
    QCoro::Task<> setItem();

    static constexpr const char16_t *kDarkIcon = u":/assets/images/logo_black.png";
    static constexpr const char16_t *kLightIcon = u":/assets/images/logo_white.png";

private:
    void onChanged();
    QList<TrayMenuItem> buildItems(int unread) const;
    QString hotkeyHint(FeatureKey key) const;
    // A row action that does nothing once the manager is gone (the tray may keep the menu).
    std::function<void()> guarded(std::function<void(TrayManagerSetting &)> action) const;
    void runFeature(FeatureKey key);
    void openRoute(const QString &route);

    std::shared_ptr<TrayIcon> m_tray;
    HotkeyProvider &m_hotkeys;
    FeatureList m_features;
    FeatureExecutor m_execute;
    TrayMenuHooks m_hooks;
    QList<std::function<void()>> m_pendingSubscriptions;
    static inline TrayManagerSetting *s_instance = nullptr;
};
