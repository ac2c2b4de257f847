/*
 * Turns a text into a picture in two steps: the encoder module supplies the grid of modules, and
 * the painter draws that grid in the chosen colours and shapes. The screen and the export share
 * both steps. They differ in the frame: the screen version fills its whole side and takes the logo
 * ratio from the caller, while the export adds a border and uses a fixed ratio. An absent grid
 * ends either path before anything is drawn.
 */
#include "pages/qr_code/qr_renderer.h"

#include "core/module_loader.h"
#include "core/thread_work.h"
#include "utils/picture_file.h"

#include <QBuffer>
#include <QDebug>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// A finder pattern is 7 modules wide in every QR version, so the eye geometry does not depend on
// the matrix size.
constexpr int kEyeModules = 7;
// In pixels, on each side of the exported code.
constexpr int kExportBorder = 40;
constexpr double kExportLogoRatio = 0.22;

// The writer's own level scale (0 to 8): L, M, Q and H lie at 1, 4, 6 and 8.
int writerLevel(int ecl)
{
    constexpr int byStrength[] = {1, 4, 6, 8};
    // The strength is used as an index and must lie in 0 to 3; a strength of 2, for example, gives
    // writer level 6.
    return byStrength[QrStyle::strength(ecl)];
}

// The encoder module beside the program, opened once and never unloaded; none when it is missing.
const QrEncoder *encoder()
{
    // A static local is initialized once, even when threads race for it. A failed opening is kept
    // as well: later calls get null without another attempt or message.
    static const QrEncoder *const opened = []() -> const QrEncoder * {
        QString error;
        const QrEncoder *found = openModuleAs<QrEncoder>(
                QString::fromLatin1(TAVOLUNE_QR_ENCODER_MODULE), u"QR encoder module"_s, error);
        if (!found)
            qDebug().noquote() << error;
        return found;
    }();
    return opened;
}

void drawEye(QPainter &painter, const QRectF &outer, QrStyle::Shape shape, const QColor &fg,
             const QColor &bg)
{
    // The rings follow the 7, 5, 3 proportions of a finder pattern: an outer side of 70 gives a
    // cell of 10, a hole of 50 and a centre of 30.
    const double cell = outer.width() / kEyeModules;
    const QRectF hole = outer.adjusted(cell, cell, -cell, -cell);
    const QRectF centre = outer.adjusted(2 * cell, 2 * cell, -2 * cell, -2 * cell);
    if (shape == QrStyle::Shape::circle) {
        QPainterPath ring;
        // With odd-even filling the inner ellipse is cut out of the outer one, so the background
        // already painted there shows through.
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(outer);
        ring.addEllipse(hole);
        painter.fillPath(ring, fg);
        QPainterPath dot;
        dot.addEllipse(centre);
        painter.fillPath(dot, fg);
        return;
    }
    painter.fillRect(outer, fg);
    painter.fillRect(hole, bg);
    painter.fillRect(centre, fg);
}

} // namespace

bool QrMatrix::inEye(int x, int y) const
{
    const bool left = x < kEyeModules;
    const bool top = y < kEyeModules;
    const bool right = x >= size - kEyeModules;
    const bool bottom = y >= size - kEyeModules;
    // The bottom right corner has no finder pattern. In a matrix of size 21, module (20, 20) is
    // therefore drawn as data, while (20, 0) and (0, 20) belong to eyes.
    return (left && top) || (right && top) || (left && bottom);
}

namespace qrrender {

std::optional<QrMatrix> encode(const QString &text, int ecl)
{
    const QrEncoder *writer = encoder();
    // Without the module the result is the same as for a text that does not fit: no matrix.
    if (!writer)
        return std::nullopt;
    return writer->encode(text, writerLevel(ecl));
}

void paint(QPainter &painter, const QRectF &area, const QrMatrix &matrix, const QColor &fg,
           const QColor &bg, QrStyle::Shape eyeShape, QrStyle::Shape moduleShape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(area, bg);
    // The cell comes from the width alone and also serves as the height, so the area should be
    // square and the matrix not empty. It is not rounded: 220 pixels over 21 modules give about
    // 10.48 each.
    const double cell = area.width() / matrix.size;
    QPainterPath modules;
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            // Eye modules are left out here because drawEye draws each eye as a whole, in its own
            // shape.
            if (!matrix.dark(x, y) || matrix.inEye(x, y))
                continue;
            const QRectF rect(area.left() + x * cell, area.top() + y * cell, cell, cell);
            if (moduleShape == QrStyle::Shape::circle)
                modules.addEllipse(rect);
            else
                modules.addRect(rect);
        }
    }
    // One path: neighbouring squares join without hairline seams.
    modules.setFillRule(Qt::WindingFill);
    painter.fillPath(modules, fg);
    const double eye = kEyeModules * cell;
    const double far = area.width() - eye;
    drawEye(painter, QRectF(area.left(), area.top(), eye, eye), eyeShape, fg, bg);
    drawEye(painter, QRectF(area.left() + far, area.top(), eye, eye), eyeShape, fg, bg);
    drawEye(painter, QRectF(area.left(), area.top() + far, eye, eye), eyeShape, fg, bg);
    painter.restore();
}

QImage decodeLogo(const QByteArray &bytes)
{
    // A null image stays null through the conversion, and renderCode and exportPng skip a null
    // logo.
    return picture_file::decodeScaledDown(bytes, QSize(kLogoSide, kLogoSide))
            .image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QFuture<QImage> decodeLogoAside(QByteArray bytes)
{
    // The bytes move into the task, which therefore does not depend on the caller's data while it
    // runs.
    return core::runOnWorkPool([bytes = std::move(bytes)] { return decodeLogo(bytes); });
}

std::optional<QImage> renderCode(const QString &text, const QrStyle &style, int side,
                                 const QImage &logo, double logoRatio)
{
    // A space stands in for an empty text so that there is still something to draw; exportPng does
    // the same.
    const std::optional<QrMatrix> matrix = encode(text.isEmpty() ? u" "_s : text, style.ecl);
    if (!matrix)
        return std::nullopt;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(style.bg);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, side, side), *matrix, style.fg, style.bg, style.eyeShape,
          style.moduleShape);
    if (!logo.isNull() && logoRatio > 0) {
        // The logo covers modules in the middle, which a scanner has to recover through error
        // correction, so a larger ratio needs a stronger level. A side of 220 at ratio 0.2 gives a
        // logo of 44 placed at 88.
        const double logoSide = logoRatio * side;
        const QRectF target((side - logoSide) / 2, (side - logoSide) / 2, logoSide, logoSide);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, logo);
    }
    return image;
}

Result<QByteArray> exportPng(const QString &text, const QrStyle &style, const QImage &logo)
{
    const std::optional<QrMatrix> matrix = encode(text.isEmpty() ? u" "_s : text, style.ecl);
    if (!matrix)
        return fail(ErrorKind::Failed, u"the text does not fit into a QR code at this level"_s);
    // The style's size is the code without its border: 300 gives an image of 380, with the code
    // from 40 to 340.
    const int side = style.size + 2 * kExportBorder;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(style.bg);
    QPainter painter(&image);
    paint(painter, QRectF(kExportBorder, kExportBorder, style.size, style.size), *matrix, style.fg,
          style.bg, style.eyeShape, style.moduleShape);
    if (!logo.isNull()) { // the export's logo has a fixed size
        // Measured against the code, not the bordered image: for a size of 300 the logo is 66 wide
        // and starts at 190 - 33 = 157.
        const double logoSide = kExportLogoRatio * style.size;
        const double edge = side / 2.0 - logoSide / 2;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(edge, edge, logoSide, logoSide), logo);
    }
    // Painting is finished before the image is read for saving.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return fail(ErrorKind::Failed, u"the image could not be encoded as PNG"_s);
    return png;
}

} // namespace qrrender
