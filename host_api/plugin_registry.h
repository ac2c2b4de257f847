#pragma once

#include "host_api/host_api_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// The platform facilities Runner provides to App, each under its interface's plugin name
// (`T::kPluginName`). Registration order is kept. Main thread only.
class HOST_API_EXPORT PluginRegistry
{
public:
    PluginRegistry();
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    template <typename T>
    void add(std::shared_ptr<T> plugin)
    {
        addRaw(QString::fromLatin1(T::kPluginName), std::static_pointer_cast<void>(std::move(plugin)));
    }

    // A name with nothing behind it: the host asks for a registrar but registers nothing.
    void reserve(const QString &name);

    template <typename T>
    std::shared_ptr<T> get() const
    {
        return std::static_pointer_cast<T>(getRaw(QString::fromLatin1(T::kPluginName)));
    }

    QStringList names() const { return m_order; }

private:
    void addRaw(const QString &name, std::shared_ptr<void> plugin);
    std::shared_ptr<void> getRaw(const QString &name) const;

    QHash<QString, std::shared_ptr<void>> m_plugins;
    QStringList m_order;
};
