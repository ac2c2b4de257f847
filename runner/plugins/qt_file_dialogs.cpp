#include "plugins/qt_file_dialogs.h"

#include "host_api/answer_of.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isImage(const QString &extension)
{
    static const QStringList images{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"webp"_s,
                                    u"bmp"_s, u"tif"_s, u"tiff"_s, u"ico"_s, u"heic"_s};
    return images.contains(extension, Qt::CaseInsensitive);
}

// Named by what the files are where they are all pictures, in the interface language (the
// program sets it as the default locale); otherwise by the first format.
QString filterName(const QStringList &extensions)
{
    if (std::ranges::all_of(extensions, isImage))
        return QLocale().language() == QLocale::Chinese ? u"图片"_s : u"Images"_s;
    return extensions.value(0).toUpper();
}

// "png jpg jpeg": one filter for all of them; the first is the suffix a bare name gets.
void setExtensions(QFileDialog &dialog, const QString &extension)
{
    const QStringList extensions = extension.split(u' ', Qt::SkipEmptyParts);
    if (extensions.isEmpty())
        return;
    QStringList patterns;
    for (const QString &each : extensions)
        patterns << u"*."_s + each;
    dialog.setNameFilter(filterName(extensions) + u" ("_s + patterns.join(u' ') + u')');
    dialog.setDefaultSuffix(extensions.value(0));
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

QString QtFileDialogs::startFolder(const QString &title) const
{
    const QString last = m_lastFolders.value(title);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

QFileDialog *QtFileDialogs::makeDialog(const QString &title, QFileDialog::FileMode mode,
                                       const QString &extension) const
{
    auto *dialog = new QFileDialog(parent(), title, startFolder(title));
    dialog->setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave
                                                       : QFileDialog::AcceptOpen);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    setExtensions(*dialog, extension);
    return dialog;
}

QCoro::Task<QStringList> QtFileDialogs::run(QFileDialog *dialog, QString title)
{
    // Not deleted on close: the chosen paths are read once the answer is in. The parent may still
    // take the dialog down first; the answer then is no choice.
    QPointer<QFileDialog> guard(dialog);
    auto answer = answerOf(dialog, &QDialog::finished);
    dialog->open();
    const std::optional<int> result = co_await answer;
    QStringList chosen;
    if (guard && result == QDialog::Accepted)
        chosen = guard->selectedFiles();
    if (guard)
        guard->deleteLater();
    if (!chosen.isEmpty()) {
        const QFileInfo first(chosen.first());
        m_lastFolders.insert(title,
                             first.isDir() ? first.absoluteFilePath() : first.absolutePath());
    }
    co_return chosen;
}

QCoro::Task<QString> QtFileDialogs::openFile(QString title, QString extension)
{
    QFileDialog *dialog = makeDialog(title, QFileDialog::ExistingFile, extension);
    auto running = run(dialog, std::move(title));
    const QStringList files = co_await std::move(running);
    co_return files.value(0);
}

QCoro::Task<QStringList> QtFileDialogs::openFiles(QString title, QString extension)
{
    QFileDialog *dialog = makeDialog(title, QFileDialog::ExistingFiles, extension);
    auto running = run(dialog, std::move(title));
    const QStringList files = co_await std::move(running);
    co_return files;
}

QCoro::Task<QString> QtFileDialogs::saveFile(QString title, QString suggestedName,
                                             QString extension)
{
    QFileDialog *dialog = makeDialog(title, QFileDialog::AnyFile, extension);
    // A name only: the folder is the dialog's starting one.
    dialog->selectFile(QFileInfo(suggestedName).fileName());
    auto running = run(dialog, std::move(title));
    const QStringList files = co_await std::move(running);
    co_return files.value(0);
}

QCoro::Task<QString> QtFileDialogs::chooseDirectory(QString title)
{
    QFileDialog *dialog = makeDialog(title, QFileDialog::Directory, QString());
    auto running = run(dialog, std::move(title));
    const QStringList folders = co_await std::move(running);
    co_return folders.value(0);
}
