#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <qcorotask.h>

#include <optional>

// Decodes the images of clipboard entries off the interface thread, scaled down to fit a bound
// (a picture of 20000 x 20000 px must not stall the page), on a small pool of its own. Recent
// results are kept, so that a card built again shows its picture at once. UI thread callers.
namespace clipboard_history {

// The image at `path` (a local file path), scaled to fit within `bound` (never enlarged); a null
// image when it cannot be read.
QCoro::Task<QImage> loadScaledImage(QString path, QSize bound);

// The kept result for `path` and `bound`, when there is one that is still current.
std::optional<QImage> cachedScaledImage(const QString &path, QSize bound);

} // namespace clipboard_history
