#pragma once

#include "host_api/permission_facility.h"

// The permissions on X11: any client may read selections, send synthetic keys and grab the
// screen, so both permissions are granted exactly when the display is X11. There is no system
// settings page to open. Main thread only.
class X11PermissionFacility final : public PermissionFacility
{
public:
    QCoro::Task<PermissionResult> isAccessibilityGranted() override;
    QCoro::Task<PermissionResult> openAccessibilitySettings() override;
    QCoro::Task<PermissionResult> triggerAccessibilityPrompt() override;

    QCoro::Task<PermissionResult> isScreenRecordingGranted() override;
    QCoro::Task<PermissionResult> openScreenRecordingSettings() override;
    QCoro::Task<PermissionResult> triggerScreenRecordingPrompt() override;
};
