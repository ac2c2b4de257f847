#pragma once

#include <memory>

class WindowControl;

// The window operations every screen uses, a plain wrapper of the host's window facility. Static;
// main thread only. Without a facility (before start-up has set it) every operation does nothing.
class WindowManagerSetting
{
public:
    static void setWindowControl(std::shared_ptr<WindowControl> window);
    static WindowControl *window();

    static void windowShowAndFocus();
    static void windowHide();

private:
    static inline std::shared_ptr<WindowControl> s_window;
};
