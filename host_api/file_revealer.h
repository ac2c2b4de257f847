#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <qcorotask.h>

// Shows a file selected in the desktop's file manager. Main thread only.
class HOST_API_EXPORT FileRevealer
{
public:
    static constexpr const char *kPluginName = "file_revealer";

    struct Outcome
    {
        bool ran = false; // false: no way to reveal anything could be started
        int exitCode = -1; // 0 when the file manager was asked to show the file
        QString error;
    };

    virtual ~FileRevealer();
    // A local file path, not a URL.
    virtual QCoro::Task<Outcome> reveal(QString path) = 0;
};
