#pragma once

#include "host_api/permission_facility.h"

#include <QList>
#include <QStringList>
#include <qcorotimer.h>

#include <chrono>
#include <functional>

// A permission facility that answers from a script: each operation takes its next scripted
// answer (or the standing one when its queue is empty) and records that it was called. A hook
// runs inside each call, so a test can look at the application's state while the system is
// "asked". With `suspending` set, each call first waits for the event loop, as a real system
// answer does.
class ScriptedPermissionFacility final : public PermissionFacility
{
public:
    struct Script
    {
        QList<PermissionResult> next;
        PermissionResult standing = PermissionResult::success(false);

        PermissionResult take() { return next.isEmpty() ? standing : next.takeFirst(); }
    };

    QCoro::Task<PermissionResult> isAccessibilityGranted() override
    {
        auto waiting = pause();
        co_await std::move(waiting);
        co_return answer(QStringLiteral("isAccessibilityGranted"), accessibility);
    }
    QCoro::Task<PermissionResult> openAccessibilitySettings() override
    {
        auto waiting = pause();
        co_await std::move(waiting);
        co_return answer(QStringLiteral("openAccessibilitySettings"), openAccessibility);
    }
    QCoro::Task<PermissionResult> triggerAccessibilityPrompt() override
    {
        auto waiting = pause();
        co_await std::move(waiting);
        co_return answer(QStringLiteral("triggerAccessibilityPrompt"), accessibilityPrompt);
    }
    QCoro::Task<PermissionResult> isScreenRecordingGranted() override
    {
        auto waiting = pause();
        co_await std::move(waiting);
        co_return answer(QStringLiteral("isScreenRecordingGranted"), screenRecording);
    }
    QCoro::Task<PermissionResult> openScreenRecordingSettings() override
    {
        auto waiting = pause();
        co_await std::move(waiting);
        co_return answer(QStringLiteral("openScreenRecordingSettings"), openScreenRecording);
    }
    QCoro::Task<PermissionResult> triggerScreenRecordingPrompt() override
    {
        auto waiting = pause();
        co_await std::move(waiting);
        co_return answer(QStringLiteral("triggerScreenRecordingPrompt"), screenRecordingPrompt);
    }

    Script accessibility;
    Script openAccessibility{{}, PermissionResult::success()};
    Script accessibilityPrompt{{}, PermissionResult::success()};
    Script screenRecording;
    Script openScreenRecording{{}, PermissionResult::success()};
    Script screenRecordingPrompt{{}, PermissionResult::success()};

    QStringList calls;
    std::function<void(const QString &call)> onCall;
    bool suspending = false;

private:
    QCoro::Task<> pause()
    {
        if (!suspending)
            co_return;
        auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(sleeping);
    }
    PermissionResult answer(const QString &call, Script &script)
    {
        calls.append(call);
        if (onCall)
            onCall(call);
        return script.take();
    }
};
