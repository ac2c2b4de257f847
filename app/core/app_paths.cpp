#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace app_paths {

namespace {
QString ensure(const QString &path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace

QString documentsDirectory()
{
    return ensure(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString supportDirectory()
{
    return ensure(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString temporaryDirectory()
{
    const QString path = QDir::tempPath() + QStringLiteral("/tavolune-") + QString::number(getuid());
    QDir().mkpath(path);
    const QFileInfo info(path);
    // Someone else's folder or a planted link under a shared temp root: use our cache instead.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != getuid())
        return ensure(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                      + QStringLiteral("/tmp"));
    // Private to this user even when the temp root is shared.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ExeOwner);
    return path;
}

} // namespace app_paths
