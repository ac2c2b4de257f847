#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

namespace utils {

// The application's own folders that the cache size counts and clearing empties. The temp folder
// is the app-private one, never the shared temp root.
struct CacheFolders
{
    QStringList measured; // counted, in this order
    QStringList cleared; // emptied, in this order; each also measured

    // The private temp folder and the cache folder, both counted and cleared; the data folder
    // (the box and the databases) is neither.
    static CacheFolders ofApplication();
};

struct CacheSize
{
    qint64 bytes = 0;
    // One line per folder or entry that could not be read; the total then leaves it out.
    QStringList errors;
};

// Sums the plain files under `roots` without following links; a file or folder reached twice
// (nested roots, hard links) counts once. A folder that cannot be listed, or an entry that cannot
// be read, ends that folder's walk with what it had reached. Missing roots count 0. Blocking:
// run it off the UI thread.
CacheSize measureFolders(const QStringList &roots);

// Empties `folder` (which stays): deletes its plain files and its subfolders with everything in
// them, never following a link (a link inside a subfolder is removed, its target stays); other
// entries at the top are left. The first failure stops and is returned. A missing folder is
// empty. Blocking: run it off the UI thread.
Result<void> clearFolder(const QString &folder);

// "0 B" for 0 or less; else the value in the largest unit of 1024 that keeps it at 1 or more, with
// two decimals ("1.50 KB"). Units go up to "TB"; larger sizes stay in TB.
QString formatSize(qint64 bytes);

} // namespace utils
