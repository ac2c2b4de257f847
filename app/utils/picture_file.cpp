/*
 * Loads a user-picked picture in two separate steps: read() fetches the raw bytes on the work
 * pool, and decodeScaledDown() turns bytes into an image that fits a bound. A caller looks at
 * refusal and error in between, since either one comes with empty bytes.
 */
#include "utils/picture_file.h"

#include "core/thread_work.h"
#include "i18n/translation_lookup.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <qcorofuture.h>

using namespace Qt::StringLiterals;

namespace picture_file {

namespace {

// The refusal's text is made on the caller's thread, where the interface language is looked up.
constexpr auto kTooLarge = "too large";

Picture readNow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, {}, file.errorString()};
    if (file.size() > kMaxBytes)
        return {{}, QString::fromLatin1(kTooLarge), {}};
    // Asks for one byte beyond the limit, so a file that grew after the size check shows up as
    // 20971521 bytes and is refused instead of being cut short.
    QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, {}, file.errorString()};
    if (bytes.size() > kMaxBytes)
        return {{}, QString::fromLatin1(kTooLarge), {}};
    return {std::move(bytes), {}, {}};
}

} // namespace

QCoro::Task<Picture> read(QString path)
{
    // Started before the co_await: g++ 12 destroys what a co_await expression's temporaries
    // hold twice.
    QFuture<Picture> reading = core::runOnWorkPool([path] { return readNow(path); });
    Picture picture = co_await reading;
    // Swaps the worker's marker for the translated sentence; the limit of 20 * 1024 * 1024 bytes
    // is stated as 20.
    if (!picture.refusal.isEmpty()) {
        picture.refusal =
                localizedTextWith(u"image_too_large"_s,
                                  {{u"size"_s, QString::number(kMaxBytes / (1024 * 1024))},
                                   {u"name"_s, QFileInfo(path).fileName()}});
    }
    co_return picture;
}

ScaledPicture decodeScaledDown(const QByteArray &bytes, QSize bound, int refuseAbove)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize natural = reader.size();
    if (refuseAbove > 0
        && (!natural.isValid() || natural.width() > refuseAbove || natural.height() > refuseAbove))
        return {};
    // A thin picture could lose a side: 4000x10 fitted to 100x100 rounds to 100x0, so each side is
    // kept at 1 or more.
    if (natural.isValid() && (natural.width() > bound.width() || natural.height() > bound.height()))
        reader.setScaledSize(natural.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The reader scales before it turns: a 4000x3000 picture turned by 90 degrees comes out as
    // 600x800 for a bound of 800x600, and is shrunk here to 450x600.
    if (image.width() > bound.width() || image.height() > bound.height())
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        natural.transpose();
    return {std::move(image), natural.isValid() ? natural : image.size()};
}

} // namespace picture_file
