#pragma once

#include "core/result.h"
#include "i18n/translation_lookup.h"

#include <qcorotask.h>

#include <functional>

class BinaryMessenger;

// The application-wide operations the settings pages call but cannot reach from their layer:
// the root fills them once at start (before the settings window can open), the route table hands
// them to the pages. UI thread only.
struct SettingsAppHooks
{
    // The host channel messenger, for launch at login; none while no host runs.
    BinaryMessenger *messenger = nullptr;
    // Starts a new instance and ends this one.
    std::function<QCoro::Task<Result<void>>()> restartApp;
    // Stores and applies the interface language, renames the features, rebuilds the tray menu.
    std::function<QCoro::Task<Result<void>>(AppLocale)> changeAppLocale;

    static SettingsAppHooks &current()
    {
        static SettingsAppHooks hooks;
        return hooks;
    }
};
