#include "plugins/plugin_table.h"

#include "host_api/plugin_registry.h"
#include "plugins/keychain_secret_store.h"
#include "plugins/x11_permission_facility.h"
#include "plugins/x11_window_control.h"

#include <memory>

void registerPlatformPlugins(PluginRegistry &registry, QWidget *window)
{
    // The order is the host's plugin table; facilities are added here as they are built.
    registry.add<SecretStore>(std::make_shared<KeychainSecretStore>());
    registry.add<PermissionFacility>(std::make_shared<X11PermissionFacility>());
    // The window manager comes last in the table.
    if (window)
        registry.add<WindowControl>(std::make_shared<X11WindowControl>(*window));
}
