#include "plugins/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    if (url.isLocalFile()) {
        // URLs come from the service too: never hand a program or a launcher entry to the desktop.
        const QFileInfo file(url.toLocalFile());
        co_return file.exists() && !(file.isFile() && file.isExecutable())
                && !file.fileName().endsWith(QStringLiteral(".desktop"));
    }
    // Every other scheme goes to the desktop's handler registry.
    co_return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}
