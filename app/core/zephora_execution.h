#pragma once

// The busy flag of the one-key action: set while a run is in progress, so that further presses
// are ignored. It sits in the base layer because the navigation service and the feature chooser
// clear it as well as the action's manager. Process-wide; UI thread only.
class ZephoraExecution
{
public:
    ZephoraExecution() = delete;

    static bool isExecuting() { return s_executing; }
    static void setExecuting(bool executing) { s_executing = executing; }

private:
    static inline bool s_executing = false;
};
