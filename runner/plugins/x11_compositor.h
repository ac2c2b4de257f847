#pragma once

#include "host_api/compositor.h"

#include <cstdint>

// The compositing manager on X11: whoever owns the _NET_WM_CM_S<screen> selection (EWMH), asked
// anew each time. Without an X11 connection the platform composites itself (XWayland aside, the
// program runs on X11). Main thread only.
class X11Compositor final : public Compositor
{
public:
    bool isRunning() const override;

private:
    mutable std::uint32_t m_selection = 0;
};
