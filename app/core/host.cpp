#include "core/host.h"

#include "host_api/host_context.h"

namespace host {

namespace {
BinaryMessenger *s_messenger = nullptr;
PluginRegistry *s_registry = nullptr;
QWidget *s_hostWidget = nullptr;
} // namespace

void setContext(const HostContext *context)
{
    s_messenger = context ? context->messenger : nullptr;
    s_registry = context ? context->registry : nullptr;
    s_hostWidget = context ? context->hostWidget : nullptr;
}

QWidget *hostWidget()
{
    return s_hostWidget;
}

BinaryMessenger *messenger()
{
    return s_messenger;
}

PluginRegistry *registry()
{
    return s_registry;
}

} // namespace host
