#pragma once

class BinaryMessenger;
class PluginRegistry;
class QWidget;

// The host's calls about the process, answered by App: "applicationShouldTerminate" (the process
// is about to end; the answer comes once App is ready, its last copy stored) and
// "applicationShouldHandleReopen" (the program was started again; App shows its window).
inline constexpr char kAppLifecycleChannel[] = "tavolune/app_lifecycle";
// Set by a program that restarts itself in its successor's environment: its own process id. The
// successor waits for it to end instead of handing over to it.
inline constexpr char kRestartedFromVariable[] = "TAVOLUNE_RESTARTED_FROM";

// What Runner hands App's entry point: the widget App fills, the channel messenger and the
// platform plugins. All three outlive App.
struct HostContext
{
    QWidget *hostWidget = nullptr;
    BinaryMessenger *messenger = nullptr;
    PluginRegistry *registry = nullptr;
};
