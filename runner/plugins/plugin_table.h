#pragma once

class PluginRegistry;
class QWidget;

// Registers the Linux platform plugins in the host's fixed order. The window-bound facilities
// are registered only when the main window is given.
void registerPlatformPlugins(PluginRegistry &registry, QWidget *window = nullptr);
