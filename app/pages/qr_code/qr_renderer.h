#pragma once

#include "core/result.h"
#include "pages/qr_code/qr_encoder.h"
#include "pages/qr_code/qr_style.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// Draws QR codes in a style: the encoder (a module opened on the first code) gives the modules,
// the painter draws them with the style's colours and shapes. Stateless; UI thread only (QPainter
// on QImage is fine elsewhere).
namespace qrrender {

// The modules of `text` at level `ecl` with the smallest version that holds it; none when the
// text does not fit into a QR code at that level or the encoder module cannot be opened (the
// encoder's failure never escapes).
std::optional<QrMatrix> encode(const QString &text, int ecl);

// Fills `area` with the background and draws the modules into it.
void paint(QPainter &painter, const QRectF &area, const QrMatrix &matrix, const QColor &fg,
           const QColor &bg, QrStyle::Shape eyeShape, QrStyle::Shape moduleShape);

// The side a logo is kept at, at most: a picked file may be a photo of 20 MB, and a code draws
// its logo at a fifth of its side.
inline constexpr int kLogoSide = 512;

// The logo of a picked file: decoded and scaled down to fit kLogoSide once, so that no redraw
// decodes or scales the file again; null when the bytes are no picture. Slow for a large file.
QImage decodeLogo(const QByteArray &bytes);
// decodeLogo() on core::workPool(), off the interface's thread.
QFuture<QImage> decodeLogoAside(QByteArray bytes);

// The code of `text` (a single space when empty) `side` pixels square in the style, with the
// logo centred at `logoRatio` of the side when given; none when the text does not fit.
std::optional<QImage> renderCode(const QString &text, const QrStyle &style, int side,
                                 const QImage &logo = {}, double logoRatio = 0.0);

// The exported PNG: the code `style.size` pixels square on a border of 40 pixels of the
// background, and the logo (when given) in the centre at 0.22 of the size. An error when the
// text does not fit.
Result<QByteArray> exportPng(const QString &text, const QrStyle &style, const QImage &logo);

} // namespace qrrender
