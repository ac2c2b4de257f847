#pragma once

#include "core/result.h"
#include "pages/qr_code/qr_encoder.h"
#include "pages/qr_code/qr_style.h"

#include <QByteArray>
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

// The code of `text` (a single space when empty) `side` pixels square in the style, with the
// logo centred at `logoRatio` of the side when given; none when the text does not fit.
std::optional<QImage> renderCode(const QString &text, const QrStyle &style, int side,
                                 const QByteArray &logo = {}, double logoRatio = 0.0);

// The exported PNG: the code `style.size` pixels square on a border of 40 pixels of the
// background, and the logo (when it decodes) in the centre at 0.22 of the size. An error when
// the text does not fit.
Result<QByteArray> exportPng(const QString &text, const QrStyle &style, const QByteArray &logo);

} // namespace qrrender
