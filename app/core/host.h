#pragma once

#include "host_api/plugin_registry.h"

#include <memory>

class BinaryMessenger;
struct HostContext;

// The host's messenger and platform facilities, as start-up received them. Tests set their own.
// Main thread only.
namespace host {

void setContext(const HostContext *context);
BinaryMessenger *messenger();
PluginRegistry *registry();

// The facility registered for T, or null when the host has none.
template <typename T>
std::shared_ptr<T> plugin()
{
    PluginRegistry *plugins = registry();
    return plugins ? plugins->get<T>() : nullptr;
}

} // namespace host
