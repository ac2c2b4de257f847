/*
 * Turns text into a square grid of QR modules through ZXing, answering with an empty optional when
 * the size is unusable or a standard exception is thrown.
 */
#include "qr_encoder/zxing_qr_encoder.h"

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <exception>

std::optional<QrMatrix> ZxingQrEncoder::encode(const QString &text, int level) const
{
    try {
        // Asking for 0 by 0 without a margin gives one cell per module, with no quiet zone in the
        // matrix.
        const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                              .setEncoding(ZXing::CharacterSet::UTF8)
                                              .setEccLevel(level)
                                              .setMargin(0)
                                              .encode(text.toStdString(), 0, 0);
        if (bits.width() <= 0 || bits.width() != bits.height())
            return std::nullopt;
        QrMatrix matrix;
        matrix.size = bits.width();
        matrix.cells.reserve(matrix.size * matrix.size);
        // Rows come first, so (x, y) lands at y * size + x: with size 21, (2, 1) is cell 23.
        for (int y = 0; y < matrix.size; ++y) {
            for (int x = 0; x < matrix.size; ++x)
                matrix.cells.append(bits.get(x, y));
        }
        return matrix;
    } catch (const std::exception &) {
        // Too much data for any version at this level: the callers show their fallback.
        return std::nullopt;
    }
}
