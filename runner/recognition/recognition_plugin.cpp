/*
 * Serves the two jobs of the module: it hands out a new recognizer that the caller owns, and it
 * decodes a QR code within a single call. Decoding answers with the first QR result only and turns
 * failures, standard exceptions included, into error codes.
 */
#include "recognition/recognition_plugin.h"

#include "recognition/tesseract_text_recognizer.h"

#include <QDebug>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

std::unique_ptr<TextRecognizer> RecognitionPlugin::createTextRecognizer()
{
    return std::make_unique<TesseractTextRecognizer>();
}

RecognitionOutcome RecognitionPlugin::decodeQrCode(const QImage &grey)
{
    try {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        hints.setReturnErrors(true); // a QR code whose payload is unreadable is its own error
        // The view only points at the image's pixels, one byte each, so the image must be 8-bit
        // grey. The row length is passed because QImage pads rows to 4 bytes: 101 pixels take 104.
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                    ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
        const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
        const auto first =
                std::find_if(results.cbegin(), results.cend(), [](const ZXing::Result &r) {
                    return r.format() == ZXing::BarcodeFormat::QRCode;
                });
        if (first == results.cend())
            return RecognitionOutcome::failure(u"NO_QR_FOUND"_s, u"No QR code detected in image"_s);
        // A code that reads well but holds binary data is refused too, since the answer is text.
        if (!first->isValid() || first->contentType() == ZXing::ContentType::Binary)
            return RecognitionOutcome::failure(u"QR_DECODE_ERROR"_s,
                                               u"Failed to decode QR code payload"_s);
        QString payload = QString::fromStdString(first->text());
        // The payload may be a Wi-Fi password or a one-time-password seed: never print it.
        qDebug().noquote() << u"✅ 成功识别二维码: "_s + QString::number(payload.size())
                        + u" 个字符"_s;
        return RecognitionOutcome::success(std::move(payload));
    } catch (const std::exception &e) {
        return RecognitionOutcome::failure(u"QR_PROCESSING_ERROR"_s, QString::fromUtf8(e.what()));
    }
}
