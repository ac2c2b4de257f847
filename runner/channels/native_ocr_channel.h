#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>

class BinaryMessenger;
class MethodReply;
struct MethodCall;

// "native_ocr": text recognition on Tesseract and QR decoding on ZXing, both in the recognition
// module that the first recognition call opens (start-up does not load their libraries). The
// image is decoded and recognized on a worker thread of the channel's own: text recognition on
// one that keeps one warm engine per language set, so calls queue instead of overlapping.
// Answers come from the worker threads; a module that cannot be opened answers the call's
// processing error.
// Owned by AppDelegate; its destructor drops queued calls and waits for the running ones.
class NativeOcrChannel final
{
public:
    static constexpr auto kChannel = "native_ocr";
    // Automatic mode: Simplified Chinese first, or mixed text comes out garbled.
    static constexpr auto kDefaultLanguages = "chi_sim+eng";

    NativeOcrChannel();
    // `modulePath`: the recognition module to open instead of the one next to the program.
    explicit NativeOcrChannel(QString modulePath);
    ~NativeOcrChannel();
    NativeOcrChannel(const NativeOcrChannel &) = delete;
    NativeOcrChannel &operator=(const NativeOcrChannel &) = delete;

    // The handler holds this object weakly.
    static void registerChannel(BinaryMessenger &messenger,
                                const std::shared_ptr<NativeOcrChannel> &ocr);

    void recognizeText(const MethodCall &call, MethodReply reply);
    void decodeQRCode(const MethodCall &call, MethodReply reply);

    // Tesseract language set for a list of requested languages ("en", "zh-Hans", "eng", ...).
    static QString tesseractLanguages(const QStringList &requested);

private:
    struct TextWorker;
    QString m_modulePath;
    std::shared_ptr<TextWorker> m_text; // used on the worker thread only
    QThreadPool m_worker; // one thread: recognition calls are queued
    QThreadPool m_qrWorker;
};
