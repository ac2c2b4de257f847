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
    // A second start of the program hands over to this one, or the program becomes active again
    // with its window unfocused: shows and focuses the window, and like the toggle leaves it
    // hidden on "/home" once the welcome page is off or dismissed.
    static void showOnReopen(const SettingProvider &settings);
    // "/home" is shown and the welcome page is off or dismissed: nothing brings the window back.
    static bool welcomeStaysHidden(const SettingProvider &settings);

    // Whether losing focus hides the window: never on the welcome page while the user has
    // neither turned it off nor dismissed it, never on the page of a feature whose auto-hide flag
    // is off, never while `allowAutoHide` is cleared.
    static bool hidesOnBlur(const SettingProvider &settings, const FeatureManager &features);

    // The welcome rule of the close button, heard before the page shown: a close on "/home"
    // dismisses the welcome page and takes the window out of the taskbar.
    static void closeOnWelcome(SettingProvider &settings);
    // A lost focus on a page that declares no handler of its own: hides the window where
    // `hidesOnBlur` says so.
    static void blur(const SettingProvider &settings, const FeatureManager &features);
};
