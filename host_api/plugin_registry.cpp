#include "host_api/plugin_registry.h"

PluginRegistry::PluginRegistry() = default;
PluginRegistry::~PluginRegistry() = default;

void PluginRegistry::addRaw(const QString &name, std::shared_ptr<void> plugin)
{
    if (!m_plugins.contains(name))
        m_order.append(name);
    m_plugins.insert(name, std::move(plugin));
}

void PluginRegistry::reserve(const QString &name)
{
    if (!m_order.contains(name))
        m_order.append(name);
}

std::shared_ptr<void> PluginRegistry::getRaw(const QString &name) const
{
    return m_plugins.value(name);
}
