/*
 * Decodes a picture with a reader fixed to the PNG format.
 */
#include "widgets/bundled_image.h"

#include <QImageReader>

QPixmap bundledPixmap(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
