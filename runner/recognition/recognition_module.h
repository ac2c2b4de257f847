#pragma once

#include <QImage>
#include <QString>
#include <QtPlugin>

#include <memory>

// What the recognition module answers: the text, or an error code with its message.
struct RecognitionOutcome
{
    QString text;
    QString errorCode; // empty on success
    QString errorMessage;

    static RecognitionOutcome success(QString text) { return {std::move(text), {}, {}}; }
    static RecognitionOutcome failure(QString code, QString message)
    {
        return {{}, std::move(code), std::move(message)};
    }
    bool isSuccess() const { return errorCode.isEmpty(); }
};

// Text recognition with warm engines, one per language set. Not thread-safe: one thread uses it.
class TextRecognizer
{
public:
    virtual ~TextRecognizer() = default;
    // `grey` is 8-bit grey; `languages` is a Tesseract language set such as "chi_sim+eng".
    virtual RecognitionOutcome recognize(const QImage &grey, const QString &languages) = 0;
};

// The entry of the recognition module that Runner opens on the first recognition call, so that
// start-up does not load Tesseract, Leptonica and ZXing with the libraries they pull in.
class RecognitionModule
{
public:
    virtual ~RecognitionModule() = default;
    virtual std::unique_ptr<TextRecognizer> createTextRecognizer() = 0;
    // Thread-safe: keeps no state between calls.
    virtual RecognitionOutcome decodeQrCode(const QImage &grey) = 0;
};

#define TAVOLUNE_RECOGNITION_MODULE_IID "org.tavolune.RecognitionModule/1.0"
Q_DECLARE_INTERFACE(RecognitionModule, TAVOLUNE_RECOGNITION_MODULE_IID)
