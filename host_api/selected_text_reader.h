#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <qcorotask.h>

// Copies what the user has selected in the frontmost application onto the clipboard and waits
// until the clipboard has changed. The caller reads the clipboard itself. Main thread only.
class HOST_API_EXPORT SelectedTextReader
{
public:
    static constexpr const char *kPluginName = "selected_text";

    struct Outcome
    {
        bool copied = false;
        QString error; // why nothing was copied
    };

    virtual ~SelectedTextReader();
    virtual QCoro::Task<Outcome> copySelection() = 0;
};
