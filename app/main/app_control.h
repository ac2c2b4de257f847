#pragma once

#include "core/result.h"
#include "i18n/translation_lookup.h"

#include <QStringList>
#include <qcorotask.h>

#include <chrono>
#include <functional>

class FeatureManager;
class SettingProvider;

// The application-wide operations of the settings screens: restart after the full reset and the
// interface language switch. Static; UI thread only.
class AppControl
{
public:
    // How long the running process waits after starting its successor before it ends.
    static constexpr std::chrono::milliseconds kRestartExitDelay{500};

    // Starts a program detached from this process, telling it which process started it: the
    // successor waits for this one to end rather than take it for the running program.
    using Launcher = std::function<Result<void>(const QString &program, const QStringList &)>;
    static Result<void> launchDetached(const QString &program, const QStringList &arguments);

    struct RestartSteps
    {
        Launcher launch = &launchDetached;
        // Before the successor starts: what it must take over (the hotkeys, the server's port).
        std::function<QCoro::Task<>()> letGo;
        // Before this process ends: what must not be lost (the last copy).
        std::function<QCoro::Task<>()> finish;
        std::function<void(int)> exit; // the event loop's exit when empty
    };

    // Lets go, starts a new instance (the resolved executable with this process's start
    // arguments, else the executable as it was started), waits kRestartExitDelay, finishes and
    // ends the event loop with exit code 0, whatever the launches gave.
    static QCoro::Task<> restartApp(RestartSteps steps);

    // Stores the locale in the preference store (no country: the empty text), switches the
    // translation tables, shows the window, renames the stored features, rebuilds the menu-bar
    // menu (`initTray`, not awaited) and lets the settings holder re-read the stored codes.
    static QCoro::Task<Result<void>> changeAppLocale(AppLocale locale, FeatureManager &features,
                                                     SettingProvider &settings,
                                                     std::function<QCoro::Task<>()> initTray = {});
};
