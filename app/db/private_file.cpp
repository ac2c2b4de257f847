/*
 * Narrows a file's permission bits to its owner, creating the file first when keepPrivate finds
 * none; a failure to open or change it goes unreported.
 */
#include "db/private_file.h"

#include <QFile>

namespace private_file {

void keepPrivate(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u':'))
        return;
    QFile file(path);
    if (!file.exists()) {
        // NewOnly makes the open fail if the file has appeared since the check, so existing
        // contents are not truncated.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.close();
        return;
    }
    restrict(path);
}

void restrict(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u':'))
        return;
    QFile file(path);
    if (!file.exists())
        return;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
    const QFileDevice::Permissions now = file.permissions();
    // Only group and other bits go: 0644 becomes 0600 and 0755 becomes 0700.
    if (now & others)
        file.setPermissions(now & ~others);
}

} // namespace private_file
