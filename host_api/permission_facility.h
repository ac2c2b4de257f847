#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <qcorotask.h>

// The answer of one permission operation: whether the permission is granted (for checks) or
// a failure text.
struct PermissionResult
{
    bool granted = false;
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
    static PermissionResult success(bool granted = true) { return {granted, {}}; }
    static PermissionResult failure(QString error) { return {false, std::move(error)}; }
};

// The system permissions the application needs: accessibility (reading other applications'
// selection) and screen recording (screenshots), with the system's ways of asking for them.
class HOST_API_EXPORT PermissionFacility
{
public:
    static constexpr const char *kPluginName = "permissions";

    virtual ~PermissionFacility();

    virtual QCoro::Task<PermissionResult> isAccessibilityGranted() = 0;
    // Opens the system settings page for accessibility, without a system prompt.
    virtual QCoro::Task<PermissionResult> openAccessibilitySettings() = 0;
    // One read of the frontmost application's selection, which makes the system prompt.
    virtual QCoro::Task<PermissionResult> triggerAccessibilityPrompt() = 0;

    virtual QCoro::Task<PermissionResult> isScreenRecordingGranted() = 0;
    virtual QCoro::Task<PermissionResult> openScreenRecordingSettings() = 0;
    // One silent capture of the whole screen, discarded; it makes the system prompt.
    virtual QCoro::Task<PermissionResult> triggerScreenRecordingPrompt() = 0;
};
