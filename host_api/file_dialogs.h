#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <QStringList>
#include <qcorotask.h>

// The system's open, save and folder dialogs: the program's one way to ask for a path. Each
// starts in the folder last used in a dialog of the same title, else in the user's home. An
// empty path means the user cancelled or chose nothing.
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
    // Several existing files with those extensions. A host that picks one file at a time gives
    // that one.
    virtual QCoro::Task<QStringList> openFiles(QString title, QString extension);
    // An existing folder; a host without a folder dialog gives none.
    virtual QCoro::Task<QString> chooseDirectory(QString title);
};
