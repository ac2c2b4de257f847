/*
 * Declares a recognizer that owns its Tesseract engines, one for each language set that
 * initialised; it cannot be copied, so no engine gets two owners.
 */
#pragma once

#include "recognition/recognition_module.h"

#include <map>

namespace tesseract {
class TessBaseAPI;
}

// Tesseract with one warm engine per language set, kept until the recognizer is dropped.
class TesseractTextRecognizer final : public TextRecognizer
{
public:
    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer &) = delete;
    TesseractTextRecognizer &operator=(const TesseractTextRecognizer &) = delete;

    RecognitionOutcome recognize(const QImage &grey, const QString &languages) override;

private:
    struct TessDeleter
    {
        void operator()(tesseract::TessBaseAPI *api) const;
    };
    using TessPtr = std::unique_ptr<tesseract::TessBaseAPI, TessDeleter>;

    tesseract::TessBaseAPI *engine(const QString &languages, QString &error);

    // Dropping an entry ends and deletes its engine through TessDeleter, which makes pointers from
    // engine() invalid.
    std::map<QString, TessPtr> m_byLanguages;
};
