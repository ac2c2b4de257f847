#include "utils/cache_size.h"

#include "core/app_paths.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace utils {

namespace {

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

QString systemError(const QString &path)
{
    return path + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

QString child(const QString &folder, const char *name)
{
    return folder + u'/' + QString::fromLocal8Bit(name);
}

bool isDotEntry(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// One measuring run: what was counted so far, so that nothing is counted twice.
class SizeWalk
{
public:
    void measureRoot(const QString &root)
    {
        struct stat info
        {};
        if (lstat(QFile::encodeName(root).constData(), &info) != 0) {
            if (errno != ENOENT)
                m_size.errors.append(systemError(root));
            return;
        }
        if (S_ISDIR(info.st_mode) && firstVisit(info))
            m_size.bytes += folderSize(root);
    }

    CacheSize result() && { return std::move(m_size); }

private:
    bool firstVisit(const struct stat &info)
    {
        return m_seen.emplace(info.st_dev, info.st_ino).second;
    }

    qint64 folderSize(const QString &folder)
    {
        const DirHandle dir(opendir(QFile::encodeName(folder).constData()));
        if (!dir) {
            m_size.errors.append(systemError(folder));
            return 0;
        }
        qint64 total = 0;
        errno = 0;
        while (const dirent *entry = readdir(dir.get())) {
            if (isDotEntry(entry->d_name))
                continue;
            const QString path = child(folder, entry->d_name);
            struct stat info
            {};
            if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                m_size.errors.append(systemError(path));
                return total;
            }
            // Links, sockets and devices are not the application's bytes.
            if (S_ISREG(info.st_mode) && firstVisit(info))
                total += info.st_size;
            else if (S_ISDIR(info.st_mode) && firstVisit(info))
                total += folderSize(path);
            errno = 0;
        }
        if (errno != 0)
            m_size.errors.append(systemError(folder));
        return total;
    }

    CacheSize m_size;
    std::set<std::pair<dev_t, ino_t>> m_seen;
};

Result<void> emptyFolder(const QString &folder, bool topLevel);

// Deletes `folder` and everything in it; links are removed, never followed.
Result<void> removeTree(const QString &folder)
{
    if (Result<void> emptied = emptyFolder(folder, false); !emptied)
        return emptied;
    if (rmdir(QFile::encodeName(folder).constData()) != 0)
        return fail(ErrorKind::Storage, systemError(folder));
    return {};
}

// Empties `folder`; `topLevel` leaves entries that are neither plain files nor folders.
Result<void> emptyFolder(const QString &folder, bool topLevel)
{
    const DirHandle dir(opendir(QFile::encodeName(folder).constData()));
    if (!dir) {
        if (errno == ENOENT)
            return {};
        return fail(ErrorKind::Storage, systemError(folder));
    }
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        if (isDotEntry(entry->d_name))
            continue;
        const QString path = child(folder, entry->d_name);
        struct stat info
        {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(ErrorKind::Storage, systemError(path));
        if (S_ISDIR(info.st_mode)) {
            if (Result<void> removed = removeTree(path); !removed)
                return removed;
        } else if (S_ISREG(info.st_mode) || !topLevel) {
            if (unlinkat(dirfd(dir.get()), entry->d_name, 0) != 0)
                return fail(ErrorKind::Storage, systemError(path));
        }
        errno = 0;
    }
    if (errno != 0)
        return fail(ErrorKind::Storage, systemError(folder));
    return {};
}

} // namespace

CacheFolders CacheFolders::ofApplication()
{
    const QString temporary = app_paths::temporaryDirectory();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The data folder holds the settings and the stores, which clearing keeps: counting it would
    // show a size that clearing never brings down.
    return CacheFolders{{temporary, cache}, {temporary, cache}};
}

CacheSize measureFolders(const QStringList &roots)
{
    SizeWalk walk;
    for (const QString &root : roots)
        walk.measureRoot(root);
    return std::move(walk).result();
}

Result<void> clearFolder(const QString &folder)
{
    return emptyFolder(folder, true);
}

QString formatSize(qint64 bytes)
{
    static const char *const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    if (bytes <= 0)
        return u"0 B"_s;
    int index = 0;
    double value = double(bytes);
    while (value >= 1024.0 && index < 4) {
        value /= 1024.0;
        ++index;
    }
    return QString::number(value, 'f', 2) + u' ' + QLatin1StringView(kUnits[index]);
}

} // namespace utils
