#pragma once

#include "host_api/host_api_export.h"

#include <QHash>
#include <QString>

#include <memory>
#include <type_traits>

// The platform facilities Runner provides to App, each under its interface's plugin name
// (`T::kPluginName`). Main thread only.
class HOST_API_EXPORT PluginRegistry
{
public:
    PluginRegistry();
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    // T is named, never deduced: a pointer to an implementation must be stored under its interface.
    template <typename T>
    void add(std::type_identity_t<std::shared_ptr<T>> plugin)
    {
        addRaw(QString::fromLatin1(T::kPluginName),
               std::static_pointer_cast<void>(std::move(plugin)));
    }

    template <typename T>
    std::shared_ptr<T> get() const
    {
        return std::static_pointer_cast<T>(getRaw(QString::fromLatin1(T::kPluginName)));
    }

private:
    void addRaw(const QString &name, std::shared_ptr<void> plugin);
    std::shared_ptr<void> getRaw(const QString &name) const;

    QHash<QString, std::shared_ptr<void>> m_plugins;
};
