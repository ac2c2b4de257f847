#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <qcorotask.h>

// Pictures the user picks from disk for the tools that take one (QR codes, text recognition).
namespace picture_file {

// The largest picture a tool takes, as the web tools' image pages do.
inline constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

struct Picture
{
    QByteArray bytes; // empty unless read
    QString refusal; // too large: why, in the interface's language, stating the limit
    QString error; // could not be read: the system's reason
};

// Reads the picture at `path` whole on a worker thread, so that a large file never holds up the
// interface; one past kMaxBytes is refused by its size before a byte is read (and when it grew
// past it meanwhile). Resumes on the caller's thread.
QCoro::Task<Picture> read(QString path);

// A picture decoded from bytes, never larger than where it is shown, and the size it has whole.
struct ScaledPicture
{
    QImage image; // null when the bytes are no picture, or one past the side refused
    QSize natural;
};

// Decodes `bytes` (turned as the picture says) to fit `bound`, scaled down while decoding where
// the format's reader can (JPEG), never enlarged; refuses a picture whose side passes
// `refuseAbove` (when not 0) unread. Slow for a large file: for a worker thread.
ScaledPicture decodeScaledDown(const QByteArray &bytes, QSize bound, int refuseAbove = 0);

} // namespace picture_file
