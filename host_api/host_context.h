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

// Asked by App before anything else at start ("startRefusal"): whether this process may run as the
// program. Runner answers null when it may; else {"refusal": kRefusalRunningUnanswered (another
// start holds the profile but does not answer) or kRefusalNoInstanceLock (no lock file could be
// opened, so whether another start runs is unknown), "detail": text for the user}. A refused
// start says so in App's start-failure dialog and ends with code 1.
inline constexpr char kStartChannel[] = "tavolune/start";
inline constexpr char kRefusalRunningUnanswered[] = "running_unanswered";
inline constexpr char kRefusalNoInstanceLock[] = "no_instance_lock";

// What Runner hands App's entry point: the widget App fills, the channel messenger and the
// platform plugins. All three outlive App.
struct HostContext
{
    QWidget *hostWidget = nullptr;
    BinaryMessenger *messenger = nullptr;
    PluginRegistry *registry = nullptr;
};
