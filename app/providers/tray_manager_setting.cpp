/*
 * Builds the tray icon and its menu from the account, permission, feature and hotkey state, and
 * rebuilds both from scratch when something changes. Changes of followed holders and of the system
 * appearance lead to setItem, which recreates the icon, waits for the unread count and then sets
 * the rows from buildItems. Row actions go through guarded, so a menu that outlives the manager
 * does nothing. The hooks are optional, and a missing one drops its row, its count or its effect.
 */
#include "providers/tray_manager_setting.h"

#include "core/detach.h"
#include "core/window_manager_setting.h"
#include "i18n/translation_lookup.h"
#include "providers/hotkey_utils.h"
#include "providers/setting_provider.h"
#include "providers/user_info_provider.h"

#include <QPointer>

using namespace Qt::StringLiterals;

TrayMenuHooks TrayMenuHooks::forHolders(SettingProvider &settings, UserInfoProvider &account)
{
    // The unread count, navigation and exit hooks stay empty here; until the caller fills them in,
    // the code that uses them skips the call.
    TrayMenuHooks hooks;
    // Both holders live until exit.
    hooks.isAccessAllowed = [&settings] {
        return settings.isAccessAllowed();
    };
    hooks.requestAccessAllowed = [&settings] {
        // A menu action cannot wait for a coroutine, so the request is started and left to run by
        // itself.
        core::detach(settings.requestAccessAllowed());
    };
    hooks.isLoggedIn = [&account] {
        return account.isLoggedIn();
    };
    hooks.isLoggingIn = [&account] {
        return account.isLoggingIn();
    };
    hooks.autoLogin = [&account] {
        core::detach(account.autoLogin());
    };
    return hooks;
}

TrayManagerSetting::TrayManagerSetting(std::shared_ptr<TrayIcon> tray, HotkeyProvider &hotkeys,
                                       FeatureList features, FeatureExecutor execute,
                                       TrayMenuHooks hooks, QObject *parent)
    : QObject(parent)
    , m_tray(std::move(tray))
    , m_hotkeys(hotkeys)
    , m_features(std::move(features))
    , m_execute(std::move(execute))
    , m_hooks(std::move(hooks))
{
    s_instance = this;
}

TrayManagerSetting::~TrayManagerSetting()
{
    // The tray icon is shared and may outlive this object, so the callback that leads back here is
    // removed.
    if (m_tray)
        m_tray->setAppearanceChangedCallback({});
    if (s_instance == this)
        s_instance = nullptr;
}

TrayManagerSetting &TrayManagerSetting::instance()
{
    Q_ASSERT_X(s_instance, "TrayManagerSetting", "created by the root");
    return *s_instance;
}

QCoro::Task<> TrayManagerSetting::init()
{
    // Swapping the list out first makes each subscription run once: a second init() finds it empty
    // and connects nothing twice, which would otherwise rebuild the menu twice per change. A
    // holder followed after init() waits for the next init() call.
    const QList<std::function<void()>> subscriptions = std::exchange(m_pendingSubscriptions, {});
    for (const std::function<void()> &subscribe : subscriptions)
        subscribe();
    co_await setItem();
}

void TrayManagerSetting::onChanged()
{
    core::detach(setItem()); // this object lives until exit
}

QCoro::Task<> TrayManagerSetting::setItem()
{
    if (!m_tray)
        co_return;
    m_tray->destroy();
    m_tray->setIcon(QString::fromUtf16(m_tray->isDarkAppearance() ? kDarkIcon : kLightIcon));
    // An appearance change runs the whole rebuild again, which picks the icon anew. The QPointer
    // becomes null when the manager is destroyed, so a late callback does nothing.
    m_tray->setAppearanceChangedCallback([self = QPointer<TrayManagerSetting>(this)] {
        if (self)
            core::detach(self->setItem());
    });

    std::optional<int> unread;
    if (m_hooks.unreadCount) {
        auto counting = m_hooks.unreadCount();
        // Other code can run during this wait, including another rebuild. The rows are built after
        // it, so they show the login, permission and hotkey state of that later moment.
        unread = co_await std::move(counting);
    }
    m_tray->setContextMenu(buildItems(unread.value_or(0)));
}

QString TrayManagerSetting::hotkeyHint(FeatureKey key) const
{
    // No hotkey text, or an empty one, gives an empty hint. Otherwise the text is put in brackets:
    // "Ctrl+D" becomes "(Ctrl+D)".
    const std::optional<QString> shown =
            HotkeyUtils::hotkeyToStringShow(m_hotkeys.getHotKeySetting(key));
    if (!shown || shown->isEmpty())
        return QString();
    // A combination another program holds does nothing here: the row says so, so that the user
    // picks another one.
    if (m_hotkeys.isHeldElsewhere(key))
        return u"("_s
                + localizedTextWith(u"hotkey_held_elsewhere_in_menu"_s, {{u"hotkey"_s, *shown}})
                + u")"_s;
    return u"("_s + *shown + u")"_s;
}

std::function<void()>
TrayManagerSetting::guarded(std::function<void(TrayManagerSetting &)> action) const
{
    // The const_cast lets the const menu builder create actions that later change the manager;
    // nothing is modified while the menu is being built.
    return [self = QPointer<TrayManagerSetting>(const_cast<TrayManagerSetting *>(this)),
            action = std::move(action)] {
        if (self)
            action(*self);
    };
}

void TrayManagerSetting::runFeature(FeatureKey key)
{
    runListedFeature(m_features, m_execute, key, std::nullopt);
}

void TrayManagerSetting::openRoute(const QString &route)
{
    // Without a navigation hook no page is opened, but the main window still comes to the front
    // for routes other than the settings.
    if (m_hooks.pushNamed)
        m_hooks.pushNamed(route);
    // The settings window shows itself.
    if (route != u"/settings"_s)
        WindowManagerSetting::windowShowAndFocus();
}

namespace {

// Fits a hook without parameters to the action type that guarded expects. An empty hook gives a
// row that can be chosen without effect.
std::function<void(TrayManagerSetting &)> callHook(std::function<void()> hook)
{
    return [hook = std::move(hook)](TrayManagerSetting &) {
        if (hook)
            hook();
    };
}

} // namespace

QList<TrayMenuItem> TrayManagerSetting::buildItems(int unread) const
{
    QList<TrayMenuItem> items;
    const auto openRoute = [this](const QString &route) {
        // The route is captured by value because the row is chosen long after this call has
        // returned. The inner call is the member function, not the local lambda of the same name.
        return guarded([route](TrayManagerSetting &tray) { tray.openRoute(route); });
    };
    const auto runFeature = [this](FeatureKey key) {
        return guarded([key](TrayManagerSetting &tray) { tray.runFeature(key); });
    };

    // The permission row appears when the hook exists and reports no access; without the hook it
    // is left out.
    if (m_hooks.isAccessAllowed && !m_hooks.isAccessAllowed()) {
        items.append(TrayMenuItem::row(localizedText(u"enable_accessibility_feature"_s),
                                       guarded(callHook(m_hooks.requestAccessAllowed))));
        items.append(TrayMenuItem::divider());
    }

    // A missing login hook counts as signed out, so the login row is shown.
    if (m_hooks.isLoggedIn && m_hooks.isLoggedIn()) {
        items.append(TrayMenuItem::row(localizedText(u"basic_info"_s), openRoute(u"/user-info"_s)));
    } else {
        const bool loggingIn = m_hooks.isLoggingIn && m_hooks.isLoggingIn();
        items.append(TrayMenuItem::row(localizedText(loggingIn ? u"logging_in"_s : u"login"_s),
                                       guarded(callHook(m_hooks.autoLogin))));
    }
    items.append(TrayMenuItem::divider());

    QList<Feature> features = m_features ? m_features() : QList<Feature>();
    // Filters the local list, so the registry's own list keeps its disabled and hidden features.
    features.removeIf([](const Feature &f) { return !f.isEnabled || !f.isShowInMenuBar; });
    std::optional<Feature> showWindow;
    for (const Feature &feature : std::as_const(features)) {
        // The show-window feature is held back for its own row further down. If the list has it
        // twice, the first one is used and the other is dropped.
        if (feature.key == FeatureKey::showWindow) {
            if (!showWindow)
                showWindow = feature;
            continue;
        }
        const QString hint = hotkeyHint(feature.key);
        // The menu-bar name is optional and falls back to the feature's ordinary name.
        QString label = feature.menuBarName.value_or(feature.name);
        if (!hint.isEmpty())
            label += u"  "_s + hint;
        items.append(TrayMenuItem::row(label, runFeature(feature.key)));
    }
    if (!features.isEmpty())
        items.append(TrayMenuItem::divider());
    if (showWindow) {
        // Here the hint follows the name without a gap, as in "Name(Ctrl+D)", while the rows above
        // put two spaces between them.
        items.append(TrayMenuItem::row(showWindow->name + hotkeyHint(showWindow->key),
                                       runFeature(showWindow->key)));
    }
    items.append(TrayMenuItem::divider());

    QString notice = localizedText(u"notice"_s);
    // A count of 3 adds the red dot and "3" to the label; zero, which also stands for a failed or
    // missing count, leaves the plain label.
    if (unread > 0)
        notice += u"  🔴 "_s + QString::number(unread);
    items.append(TrayMenuItem::row(notice, openRoute(u"/notice"_s)));
    items.append(TrayMenuItem::divider());
    items.append(TrayMenuItem::row(localizedText(u"settings"_s), openRoute(u"/settings"_s)));
    items.append(TrayMenuItem::divider());
    items.append(TrayMenuItem::row(localizedText(u"exit"_s), guarded(callHook(m_hooks.exit))));
    return items;
}
