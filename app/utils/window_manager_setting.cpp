/*
 * Forwards show, focus and hide to one shared window facility, which is held here and may be
 * replaced or cleared through setWindowControl(). The toggle is built from the two simpler
 * operations after its own checks.
 */
#include "utils/window_manager_setting.h"

#include "host_api/window_control.h"
#include "providers/setting_provider.h"
#include "router/my_navigation_service.h"

using namespace Qt::StringLiterals;

void WindowManagerSetting::setWindowControl(std::shared_ptr<WindowControl> window)
{
    s_window = std::move(window);
}

WindowControl *WindowManagerSetting::window()
{
    return s_window.get();
}

void WindowManagerSetting::windowShowAndFocus()
{
    if (!s_window)
        return;
    s_window->show();
    s_window->focus();
}

void WindowManagerSetting::windowHide()
{
    if (s_window)
        s_window->hide();
}

void WindowManagerSetting::switchWindowShowAndFocus()
{
    if (!s_window)
        return;
    const SettingProvider &settings = SettingProvider::instance();
    if (MyNavigationService::currentRouteName() == u"/home"_s
        && (settings.dontShowWelcomePage() || settings.welcomeDismissed())) {
        return;
    }
    // Focus decides, not visibility: a window that is visible behind others is brought forward
    // rather than hidden.
    if (s_window->isFocused())
        windowHide();
    else
        windowShowAndFocus();
}
