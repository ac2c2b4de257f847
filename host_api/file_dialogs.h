#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <qcorotask.h>

// The system's open and save dialogs. An empty path means the user cancelled or chose nothing.
class HOST_API_EXPORT FileDialogs
{
public:
    static constexpr const char *kPluginName = "file_dialogs";

    virtual ~FileDialogs();
    // One existing file whose name ends in "." + extension; several extensions are separated by
    // spaces ("png jpg").
    virtual QCoro::Task<QString> openFile(QString title, QString extension) = 0;
    // A path to write; proposes `suggestedName` and the extension's filter.
    virtual QCoro::Task<QString> saveFile(QString title, QString suggestedName,
                                          QString extension) = 0;
};
