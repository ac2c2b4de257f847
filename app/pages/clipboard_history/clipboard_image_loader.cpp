#include "pages/clipboard_history/clipboard_image_loader.h"

#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWorkers = 2; // a page full of pictures must not take every core
constexpr qsizetype kKeptPixels = 16 * 1024 * 1024; // about 64 MB of kept pictures

QThreadPool &pool()
{
    static QThreadPool *workers = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(kWorkers);
        // Its idle threads end with the application, not by their expiry at some later moment:
        // one ending while the leak check at exit stops every thread makes that check fail.
        qAddPostRoutine([] { pool().waitForDone(); });
        return created;
    }();
    return *workers;
}

// Keyed by the path, the bound and the file's modification time: a file written again is read
// again.
QString keyOf(const QString &path, QSize bound)
{
    const QFileInfo info(path);
    return path + u'|' + QString::number(bound.width()) + u'x' + QString::number(bound.height())
            + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|'
            + QString::number(info.size());
}

QCache<QString, QImage> &kept()
{
    static QCache<QString, QImage> cache(kKeptPixels);
    return cache;
}

QMutex &hookLock()
{
    static QMutex lock;
    return lock;
}

std::function<void()> &beforeRead()
{
    static std::function<void()> hook;
    return hook;
}

QImage decode(const QString &path, QSize bound)
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&hookLock());
        hook = beforeRead();
    }
    if (hook)
        hook();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Formats that can decode at a smaller scale (JPEG) do so; the others are read whole, within
    // the reader's allocation limit, and scaled afterwards.
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

namespace clipboard_history {

std::optional<QImage> cachedScaledImage(const QString &path, QSize bound)
{
    if (const QImage *image = kept().object(keyOf(path, bound)))
        return *image;
    return std::nullopt;
}

void setBeforeReadForTesting(std::function<void()> hook)
{
    QMutexLocker lock(&hookLock());
    beforeRead() = std::move(hook);
}

QCoro::Task<QImage> loadScaledImage(QString path, QSize bound)
{
    if (std::optional<QImage> image = cachedScaledImage(path, bound))
        co_return *image;
    const QString key = keyOf(path, bound);
    auto work = [path, bound] {
        return decode(path, bound);
    };
    QImage image = co_await QtConcurrent::run(&pool(), std::move(work));
    kept().insert(key, new QImage(image),
                  std::max<qsizetype>(1, qsizetype(image.width()) * image.height()));
    co_return image;
}

} // namespace clipboard_history
