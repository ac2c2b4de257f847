#pragma once

#include "host_api/file_dialogs.h"

#include <QPointer>
#include <QWidget>

// Open and save dialogs over QFileDialog, shown without a nested event loop, modal over the
// program's active window or else over the main window. Main thread only.
class QtFileDialogs final : public FileDialogs
{
public:
    explicit QtFileDialogs(QWidget *mainWindow = nullptr);

    QCoro::Task<QString> openFile(QString title, QString extension) override;
    QCoro::Task<QString> saveFile(QString title, QString suggestedName, QString extension) override;

private:
    QWidget *parent() const;

    QPointer<QWidget> m_mainWindow;
};
