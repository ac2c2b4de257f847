#pragma once

#include "host_api/file_dialogs.h"

#include <QFileDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

// Open, save and folder dialogs over QFileDialog, shown without a nested event loop, modal over
// the program's active window or else over the main window. Each starts in the folder last used
// in a dialog of its title during this run, else in the user's home, never in the process's
// working folder. Main thread only.
class QtFileDialogs final : public FileDialogs
{
public:
    explicit QtFileDialogs(QWidget *mainWindow = nullptr);

    QCoro::Task<QString> openFile(QString title, QString extension) override;
    QCoro::Task<QString> saveFile(QString title, QString suggestedName, QString extension) override;
    QCoro::Task<QStringList> openFiles(QString title, QString extension) override;
    QCoro::Task<QString> chooseDirectory(QString title) override;

private:
    QWidget *parent() const;
    QString startFolder(const QString &title) const;
    QFileDialog *makeDialog(const QString &title, QFileDialog::FileMode mode,
                            const QString &extension) const;
    // Opens the dialog, waits for its answer and remembers the folder of what was chosen.
    QCoro::Task<QStringList> run(QFileDialog *dialog, QString title);

    QPointer<QWidget> m_mainWindow;
    QHash<QString, QString> m_lastFolders; // by dialog title
};
