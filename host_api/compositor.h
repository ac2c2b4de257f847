#pragma once

#include "host_api/host_api_export.h"

// Whether a compositing manager draws the desktop: only then do the see-through pixels of a
// translucent window show what lies beneath it; without one they come out black. One may start
// or stop while the program runs, so ask when it matters. Main thread only.
class HOST_API_EXPORT Compositor
{
public:
    static constexpr const char *kPluginName = "compositor";

    virtual ~Compositor();
    virtual bool isRunning() const = 0;
};
