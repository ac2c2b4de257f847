#include "plugins/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    if (url.isLocalFile())
        co_return QFileInfo::exists(url.toLocalFile());
    // Every other scheme goes to the desktop's handler registry.
    co_return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}
