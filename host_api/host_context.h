#pragma once

class BinaryMessenger;
class PluginRegistry;
class QWidget;

// What Runner hands App's entry point: the widget App fills, the channel messenger and the
// platform plugins. All three outlive App.
struct HostContext
{
    QWidget *hostWidget = nullptr;
    BinaryMessenger *messenger = nullptr;
    PluginRegistry *registry = nullptr;
};
