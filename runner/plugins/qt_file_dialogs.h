#pragma once

#include "host_api/file_dialogs.h"

// Open and save dialogs over QFileDialog, shown without a nested event loop. Main thread only.
class QtFileDialogs final : public FileDialogs
{
public:
    QCoro::Task<QString> openFile(QString title, QString extension) override;
    QCoro::Task<QString> saveFile(QString title, QString suggestedName, QString extension) override;
};
