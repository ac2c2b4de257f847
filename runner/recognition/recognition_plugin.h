#pragma once

#include "recognition/recognition_module.h"

#include <QObject>

// The module's root object: text recognition on Tesseract and QR decoding on ZXing.
class RecognitionPlugin final : public QObject, public RecognitionModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TAVOLUNE_RECOGNITION_MODULE_IID)
    Q_INTERFACES(RecognitionModule)

public:
    std::unique_ptr<TextRecognizer> createTextRecognizer() override;
    RecognitionOutcome decodeQrCode(const QImage &grey) override;
};
