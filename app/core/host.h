#pragma once

#include "host_api/plugin_registry.h"

#include <memory>

class BinaryMessenger;
class QWidget;
struct HostContext;

// The host's messenger and platform facilities, as start-up received them. Tests set their own.
// Main thread only.
namespace host {

void setContext(const HostContext *context);
BinaryMessenger *messenger();
PluginRegistry *registry();
// The widget App fills, inside the main window; null without a host.
QWidget *hostWidget();

// The facility registered for T, or null when the host has none.
template <typename T>
std::shared_ptr<T> plugin()
{
    PluginRegistry *plugins = registry();
    return plugins ? plugins->get<T>() : nullptr;
}

} // namespace host
