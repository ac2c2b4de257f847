#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <qcorotask.h>

#include <functional>
#include <optional>

// Decodes the images of clipboard entries off the interface thread, scaled down to fit a bound
// (a picture of 20000 x 20000 px must not stall the page), on a small pool of its own. Recent
// results are kept, so that a card built again shows its picture at once. UI thread callers; the
// answer comes back through the awaiting coroutine on the interface thread, and callers take it
// with QCoro::connect and the widget it is for, so that a page gone meanwhile gets nothing.
namespace clipboard_history {

// The image at `path` (a local file path), scaled to fit within `bound` (never enlarged); a null
// image when it cannot be read.
QCoro::Task<QImage> loadScaledImage(QString path, QSize bound);

// The kept result for `path` and `bound`, when there is one that is still current.
std::optional<QImage> cachedScaledImage(const QString &path, QSize bound);

// Runs on the reading thread before each picture is read (a slow disk), for tests; none: nothing.
void setBeforeReadForTesting(std::function<void()> hook);

} // namespace clipboard_history
