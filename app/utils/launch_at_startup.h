#pragma once

#include "core/result.h"

#include <qcorotask.h>

class BinaryMessenger;
class SettingDb;

// App side of launch at login: asks the host over the channel "launch_at_startup" and changes
// the host's registration only when it differs from what is asked. Holds the messenger, which
// outlives App; UI thread only.
class LaunchAtStartup
{
public:
    explicit LaunchAtStartup(BinaryMessenger &messenger);

    // Whether the host has the application registered; an empty answer is an error.
    QCoro::Task<Result<bool>> isEnabled();
    QCoro::Task<Result<void>> enable();
    QCoro::Task<Result<void>> disable();

private:
    QCoro::Task<Result<void>> setEnabled(bool enabled);

    BinaryMessenger &m_messenger;
};

namespace utils {

// Start-up: applies the stored launch-at-login switch (absent counts as on) to the host.
// A failure prints "初始化开机自启动状态失败: " with the error and changes nothing else.
QCoro::Task<> initAutoLaunch(SettingDb &settings, BinaryMessenger &messenger);

} // namespace utils
