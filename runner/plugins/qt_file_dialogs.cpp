#include "plugins/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <qcorosignal.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct DialogDeleter
{
    void operator()(QFileDialog *dialog) const { dialog->deleteLater(); }
};

std::unique_ptr<QFileDialog, DialogDeleter> makeDialog(QWidget *parent, const QString &title,
                                                       const QString &extension)
{
    std::unique_ptr<QFileDialog, DialogDeleter> dialog(new QFileDialog(parent, title));
    // "png jpg jpeg": one filter for all of them; the first is the suffix a bare name gets.
    const QStringList extensions = extension.split(u' ', Qt::SkipEmptyParts);
    QStringList patterns;
    for (const QString &each : extensions)
        patterns << u"*."_s + each;
    dialog->setNameFilter(extensions.value(0).toUpper() + u" ("_s + patterns.join(u' ') + u')');
    dialog->setDefaultSuffix(extensions.value(0));
    return dialog;
}

QCoro::Task<QString> run(QFileDialog *dialog)
{
    dialog->open();
    auto finishing = qCoro(dialog, &QDialog::finished);
    const int result = co_await std::move(finishing);
    const QStringList files = dialog->selectedFiles();
    co_return result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString();
}

} // namespace

QtFileDialogs::QtFileDialogs(QWidget *mainWindow)
    : m_mainWindow(mainWindow)
{}

QWidget *QtFileDialogs::parent() const
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return m_mainWindow ? m_mainWindow->window() : nullptr;
}

QCoro::Task<QString> QtFileDialogs::openFile(QString title, QString extension)
{
    auto dialog = makeDialog(parent(), title, extension);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto running = run(dialog.get());
    const QString path = co_await std::move(running);
    co_return path;
}

QCoro::Task<QString> QtFileDialogs::saveFile(QString title, QString suggestedName,
                                             QString extension)
{
    auto dialog = makeDialog(parent(), title, extension);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(suggestedName);
    auto running = run(dialog.get());
    const QString path = co_await std::move(running);
    co_return path;
}
