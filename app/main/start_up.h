#pragma once

#include "main/root_hooks.h"

#include <qcorotask.h>

struct HostContext;

// The hooks start-up and the root call on holders made by the composition root; set before
// startUp.
void setRootHooks(RootHooks hooks);

// Brings the application up in its fixed order and shows the root of the interface.
QCoro::Task<> startUp(HostContext &context);
