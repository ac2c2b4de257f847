#include "window_rules/window_rules.h"

#include "core/window_manager_setting.h"
#include "features/feature_manager.h"
#include "host_api/window_control.h"
#include "providers/setting_provider.h"
#include "router/my_navigation_service.h"

using namespace Qt::StringLiterals;

void WindowRules::switchWindowShowAndFocus(const SettingProvider &settings)
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window || welcomeStaysHidden(settings))
        return;
    // Just closed, the window may still seem to have the keyboard until the window manager's
    // news of the change arrives: only a window on screen is hidden.
    if (window->isVisible() && window->isFocused())
        WindowManagerSetting::windowHide();
    else
        WindowManagerSetting::windowShowAndFocus();
}

bool WindowRules::welcomeStaysHidden(const SettingProvider &settings)
{
    return MyNavigationService::currentRouteName() == u"/home"_s
            && (settings.dontShowWelcomePage() || settings.welcomeDismissed());
}

void WindowRules::showOnReopen(const SettingProvider &settings)
{
    if (!welcomeStaysHidden(settings))
        WindowManagerSetting::windowShowAndFocus();
}

bool WindowRules::hidesOnBlur(const SettingProvider &settings, const FeatureManager &features)
{
    const QString route = MyNavigationService::currentRouteName();
    if (route == u"/home"_s && !settings.dontShowWelcomePage() && !settings.welcomeDismissed())
        return false; // the welcome page stays until the user is done with it
    if (features.checkAutoHideFeature(route) == false)
        return false;
    return allowAutoHide;
}

void WindowRules::closeOnWelcome(SettingProvider &settings)
{
    if (MyNavigationService::currentRouteName() != u"/home"_s)
        return;
    if (WindowControl *window = WindowManagerSetting::window())
        window->setSkipTaskbar(true);
    settings.setWelcomeDismissed();
}

void WindowRules::blur(const SettingProvider &settings, const FeatureManager &features)
{
    if (hidesOnBlur(settings, features))
        WindowManagerSetting::windowHide();
}
