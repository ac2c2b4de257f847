#pragma once

class FeatureManager;
class SettingProvider;

// When the main window shows or hides by itself: the show-window toggle and the hide on losing
// focus. Each has its own welcome-page condition, and both read the route shown and the settings
// holder, so they live above the router and the window facade. Static; UI thread only.
class WindowRules
{
public:
    // The toggle of the show-window feature and the menu-bar icon: hides a focused window,
    // otherwise shows and focuses it; does nothing on "/home" once the welcome page is off or
    // dismissed.
    static void switchWindowShowAndFocus(const SettingProvider &settings);

    // Whether losing focus hides the window: never on the welcome page while the user has
    // neither turned it off nor dismissed it, never on the page of a feature whose auto-hide flag
    // is off, never while `allowAutoHide` is cleared.
    static bool hidesOnBlur(const SettingProvider &settings, const FeatureManager &features);
};
