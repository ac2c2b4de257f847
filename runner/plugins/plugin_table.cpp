#include "plugins/plugin_table.h"

#include "plugins/keychain_secret_store.h"
#include "plugins/qt_file_dialogs.h"

#include "host_api/plugin_registry.h"

#include <memory>

void registerPlatformPlugins(PluginRegistry &registry)
{
    // The order is the host's plugin table; facilities are added here as they are built.
    registry.add<SecretStore>(std::make_shared<KeychainSecretStore>());
    registry.add<FileDialogs>(std::make_shared<QtFileDialogs>());
}
