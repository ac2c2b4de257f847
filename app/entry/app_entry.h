#pragma once

#include "entry/tavolune_app_export.h"

struct HostContext;

// App's one exported symbol: starts the application inside the host's widget. Returns at once;
// start-up goes on on the event loop. The context's objects must outlive the event loop.
TAVOLUNE_APP_EXPORT void tavolune_app_run(HostContext &context);
