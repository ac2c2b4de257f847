/*
 * Answers permission queries from the Qt platform name, and carries out each prompt by doing the
 * act a system would guard. Nothing is cached, and no coroutine here awaits anything.
 */
#include "plugins/x11_permission_facility.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

bool onX11()
{
    // "xcb" is Qt's X11 platform plugin; under its Wayland plugin the answer is false, even with
    // an X server present.
    return QGuiApplication::platformName() == "xcb"_L1;
}

PermissionResult noSettingsPage()
{
    return PermissionResult::failure(u"this desktop has no settings page for the permission"_s);
}

} // namespace

QCoro::Task<PermissionResult> X11PermissionFacility::isAccessibilityGranted()
{
    co_return PermissionResult::success(onX11());
}

QCoro::Task<PermissionResult> X11PermissionFacility::openAccessibilitySettings()
{
    co_return noSettingsPage();
}

QCoro::Task<PermissionResult> X11PermissionFacility::triggerAccessibilityPrompt()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection())
        co_return PermissionResult::failure(u"no selection on this desktop"_s);
    // The text itself is not wanted: the read is what a system would gate.
    (void)clipboard->text(QClipboard::Selection);
    // Success means the read was made: an empty selection succeeds too.
    co_return PermissionResult::success();
}

QCoro::Task<PermissionResult> X11PermissionFacility::isScreenRecordingGranted()
{
    co_return PermissionResult::success(onX11());
}

QCoro::Task<PermissionResult> X11PermissionFacility::openScreenRecordingSettings()
{
    co_return noSettingsPage();
}

QCoro::Task<PermissionResult> X11PermissionFacility::triggerScreenRecordingPrompt()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen. The pixmap is dropped at once; only whether it is null
    // counts.
    if (!screen || screen->grabWindow(0).isNull())
        co_return PermissionResult::failure(u"the screen could not be captured"_s);
    co_return PermissionResult::success();
}
