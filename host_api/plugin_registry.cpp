#include "host_api/plugin_registry.h"

PluginRegistry::PluginRegistry() = default;
PluginRegistry::~PluginRegistry() = default;

void PluginRegistry::addRaw(const QString &name, std::shared_ptr<void> plugin)
{
    m_plugins.insert(name, std::move(plugin));
}

std::shared_ptr<void> PluginRegistry::getRaw(const QString &name) const
{
    return m_plugins.value(name);
}
