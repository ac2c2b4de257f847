#pragma once

class PluginRegistry;

// Registers the Linux platform plugins in the host's fixed order.
void registerPlatformPlugins(PluginRegistry &registry);
