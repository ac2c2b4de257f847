#include "entry/app_entry.h"

#include "core/detach.h"
#include "host_api/host_context.h"
#include "main/start_up.h"
#include "utils/log_service.h"

void tavolune_app_run(HostContext &context)
{
    utils::setUpDebugConsole();
    // The host keeps the context alive for the whole process.
    core::detach(startUp(context));
}
