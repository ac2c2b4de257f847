#pragma once

#include <QString>
#include <qcorotask.h>

#include <functional>
#include <memory>

class Connectivity;
class MyApp;

// What start-up and the root call on holders made outside this folder (hotkeys, the menu-bar
// icon, the clipboard history). The composition root sets them before start-up; an unset hook
// is skipped. The objects they reach must live until exit.
struct RootHooks
{
    // Hotkeys: clears every system-wide registration (not awaited), adds the hotkey listener
    // (awaited; any failure swallowed) and registers the stored hotkey settings (not awaited).
    std::function<void()> unregisterAllHotkeys;
    std::function<QCoro::Task<>()> addHotKeyListener;
    std::function<void()> initHotKeySettings;

    // The menu-bar icon: the root listens to its right mouse down
    // (MyApp::onTrayIconRightMouseDown) from add to remove. initTray builds the menu and is
    // awaited before the automatic update check is scheduled; it runs again on a locale change.
    std::function<void(MyApp &root)> addTrayListener;
    std::function<void(MyApp &root)> removeTrayListener;
    std::function<QCoro::Task<>()> initTray;

    // One clipboard read handed to the clipboard history; `record` is false while the clipboard
    // reader is paused.
    std::function<QCoro::Task<>(bool record)> checkClipboard;

    // The connectivity facility; the network information backend when unset.
    std::function<std::unique_ptr<Connectivity>()> makeConnectivity;
};
