#include "core/window_manager_setting.h"

#include "host_api/window_control.h"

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
