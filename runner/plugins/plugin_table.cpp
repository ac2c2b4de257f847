#include "plugins/plugin_table.h"

#include "host_api/plugin_registry.h"
#include "plugins/dbus_file_revealer.h"
#include "plugins/desktop_url_launcher.h"
#include "plugins/keychain_secret_store.h"
#include "plugins/overlay_screen_capturer.h"
#include "plugins/qt_file_dialogs.h"
#include "plugins/qt_tray_icon.h"
#include "plugins/system_clipboard.h"
#include "plugins/x11_compositor.h"
#include "plugins/x11_hotkey_registrar.h"
#include "plugins/x11_permission_facility.h"
#include "plugins/x11_window_control.h"
#include "plugins/xtest_selected_text_reader.h"

#include <memory>

void registerPlatformPlugins(PluginRegistry &registry, QWidget *window)
{
    // The order is the host's plugin table; facilities are added here as they are built.
    registry.add<SecretStore>(std::make_shared<KeychainSecretStore>());
    registry.add<Clipboard>(std::make_shared<SystemClipboard>());
    registry.add<FileDialogs>(std::make_shared<QtFileDialogs>(window));
    registry.add<HotkeyRegistrar>(std::make_shared<X11HotkeyRegistrar>());
    registry.add<ScreenCapturer>(std::make_shared<OverlayScreenCapturer>());
    registry.add<SelectedTextReader>(std::make_shared<XTestSelectedTextReader>());
    registry.add<TrayIcon>(std::make_shared<QtTrayIcon>());
    registry.add<UrlLauncher>(std::make_shared<DesktopUrlLauncher>());
    // Revealing a file runs the file manager, which sits with the URL opener.
    registry.add<FileRevealer>(std::make_shared<DBusFileRevealer>());
    registry.add<PermissionFacility>(std::make_shared<X11PermissionFacility>());
    // Whether the rounded dialogs can show their see-through corners.
    registry.add<Compositor>(std::make_shared<X11Compositor>());
    // The window manager comes last in the table.
    if (window)
        registry.add<WindowControl>(std::make_shared<X11WindowControl>(*window));
}
