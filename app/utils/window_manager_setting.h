#pragma once

#include <memory>

class WindowControl;

// The window operations every screen uses, over the host's window facility. Static; main thread
// only. Without a facility (before start-up has set it) every operation does nothing.
class WindowManagerSetting
{
public:
    static void setWindowControl(std::shared_ptr<WindowControl> window);
    static WindowControl *window();

    static void windowShowAndFocus();
    static void windowHide();
    // The show-window toggle: hides a focused window, otherwise shows and focuses it; does
    // nothing on "/home" once the welcome page is off or dismissed.
    static void switchWindowShowAndFocus();

private:
    static inline std::shared_ptr<WindowControl> s_window;
};
