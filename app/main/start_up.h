#pragma once

#include <qcorotask.h>

struct HostContext;

// Brings the application up in its fixed order and shows the root of the interface.
QCoro::Task<> startUp(HostContext &context);
