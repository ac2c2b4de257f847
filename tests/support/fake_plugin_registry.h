#pragma once

#include "host_api/plugin_registry.h"
#include "support/fake_secret_store.h"

#include <memory>

// A plugin registry filled with fakes, for tests that go through App's platform facilities.
struct FakePlugins
{
    FakePlugins() { registry.add<SecretStore>(secretStore); }

    PluginRegistry registry;
    std::shared_ptr<FakeSecretStore> secretStore = std::make_shared<FakeSecretStore>();
};
