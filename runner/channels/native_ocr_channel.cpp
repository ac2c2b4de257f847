#include "channels/native_ocr_channel.h"

#include "host_api/method_channel.h"

#include <QDebug>
#include <QHash>
#include <QVariantMap>
#include <QtConcurrent>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <exception>
#include <leptonica/allheaders.h>
#include <map>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

using namespace Qt::StringLiterals;

namespace {

struct TessDeleter
{
    void operator()(tesseract::TessBaseAPI *api) const
    {
        api->End();
        delete api;
    }
};
using TessPtr = std::unique_ptr<tesseract::TessBaseAPI, TessDeleter>;

std::optional<QImage> prepareImage(const MethodCall &call, const MethodReply &reply)
{
    const QVariant bytes = call.arguments.toMap().value(u"imageBytes"_s);
    if (call.arguments.typeId() != QMetaType::QVariantMap
        || bytes.typeId() != QMetaType::QByteArray) {
        reply.error(u"INVALID_ARGUMENTS"_s, u"Image bytes not provided"_s);
        return std::nullopt;
    }
    QImage image = QImage::fromData(bytes.toByteArray());
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        reply.error(u"IMAGE_CONVERSION_ERROR"_s, u"Failed to convert image data"_s);
        return std::nullopt;
    }
    return image;
}

QString listText(const QStringList &list)
{
    return u'[' + list.join(u", "_s) + u']';
}

} // namespace

// Warm engines keyed by language set; touched only by the one worker thread.
struct NativeOcrChannel::Engines
{
    std::map<QString, TessPtr> byLanguages;

    tesseract::TessBaseAPI *engine(const QString &languages, QString &error)
    {
        auto it = byLanguages.find(languages);
        if (it != byLanguages.end())
            return it->second.get();
        TessPtr api(new tesseract::TessBaseAPI);
        if (api->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
            error = u"Failed to initialise text recognition for "_s + languages;
            return nullptr;
        }
        api->SetVariable("preserve_interword_spaces", "1");
        api->SetPageSegMode(tesseract::PSM_AUTO);
        return byLanguages.emplace(languages, std::move(api)).first->second.get();
    }
};

NativeOcrChannel::NativeOcrChannel()
    : m_engines(std::make_shared<Engines>())
{
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1); // the engines stay warm on the same thread
    m_qrWorker.setMaxThreadCount(1);
}

NativeOcrChannel::~NativeOcrChannel()
{
    // At exit only the running call is finished; dropping a queued one answers it "NO_REPLY".
    m_worker.clear();
    m_qrWorker.clear();
    m_worker.waitForDone();
    m_qrWorker.waitForDone();
}

void NativeOcrChannel::registerChannel(BinaryMessenger &messenger,
                                       const std::shared_ptr<NativeOcrChannel> &ocr)
{
    MethodChannel channel(messenger, QString::fromLatin1(kChannel));
    channel.setMethodCallHandler([weak = std::weak_ptr<NativeOcrChannel>(ocr)](
                                         const MethodCall &call, MethodReply reply) {
        const std::shared_ptr<NativeOcrChannel> self = weak.lock();
        if (call.method == u"recognizeText"_s && self)
            self->recognizeText(call, std::move(reply));
        else if (call.method == u"decodeQRCode"_s && self)
            self->decodeQRCode(call, std::move(reply));
        else
            reply.notImplemented();
    });
}

QString NativeOcrChannel::tesseractLanguages(const QStringList &requested)
{
    static const QHash<QString, QString> known = {
            {u"en"_s, u"eng"_s},          {u"zh-hans"_s, u"chi_sim"_s}, {u"zh-cn"_s, u"chi_sim"_s},
            {u"zh"_s, u"chi_sim"_s},      {u"zh-hant"_s, u"chi_tra"_s}, {u"zh-tw"_s, u"chi_tra"_s},
            {u"ja"_s, u"jpn"_s},          {u"ko"_s, u"kor"_s},          {u"eng"_s, u"eng"_s},
            {u"chi_sim"_s, u"chi_sim"_s}, {u"chi_tra"_s, u"chi_tra"_s}, {u"jpn"_s, u"jpn"_s},
            {u"kor"_s, u"kor"_s}};
    QStringList languages;
    for (const QString &code : requested) {
        QString key = code.toLower();
        QString language = known.value(key);
        if (language.isEmpty() && key.size() > 2 && key.at(2) == u'-' && !key.startsWith(u"zh"_s))
            language = known.value(key.left(2)); // "en-US" → "en"
        if (!language.isEmpty() && !languages.contains(language))
            languages.append(language);
    }
    return languages.isEmpty() ? QString::fromLatin1(kDefaultLanguages) : languages.join(u'+');
}

void NativeOcrChannel::recognizeText(const MethodCall &call, MethodReply reply)
{
    std::optional<QImage> image = prepareImage(call, reply);
    if (!image)
        return;

    qDebug().noquote() << u"✅ 已启用自动语言检测模式 (macOS 11.0+)"_s;
    QString languages = QString::fromLatin1(kDefaultLanguages);
    const QVariant requested = call.arguments.toMap().value(u"languages"_s);
    if (requested.typeId() == QMetaType::QVariantList) {
        const QVariantList list = requested.toList();
        const bool allStrings = std::all_of(list.cbegin(), list.cend(), [](const QVariant &v) {
            return v.typeId() == QMetaType::QString;
        });
        if (allStrings && !list.isEmpty()) {
            QStringList codes;
            for (const QVariant &v : list)
                codes.append(v.toString());
            languages = tesseractLanguages(codes);
            qDebug().noquote() << u"🎯 使用自定义语言列表: "_s + listText(codes);
        }
    }

    // Tesseract reads 8-bit grey best; the conversion also drops any alpha channel.
    QImage grey = image->convertToFormat(QImage::Format_Grayscale8);
    auto job = [engines = m_engines, grey = std::move(grey), languages, reply] {
        QString error;
        tesseract::TessBaseAPI *api = engines->engine(languages, error);
        if (!api) {
            reply.error(u"OCR_PROCESSING_ERROR"_s, error);
            return;
        }
        std::vector<std::string> supported;
        api->GetAvailableLanguagesAsVector(&supported);
        if (supported.empty()) {
            qDebug().noquote() << u"❌ 无法获取支持的语言列表: "_s + u"no languages installed"_s;
        } else {
            QStringList names;
            for (const std::string &name : supported)
                names.append(QString::fromStdString(name));
            qDebug().noquote() << u"📋 Vision OCR 系统支持的语言: "_s + QString::number(names.size())
                            + u" 种"_s;
            qDebug().noquote() << u"🌍 支持的语言列表: "_s + listText(names);
        }
        qDebug().noquote() << u"⚙️ 当前配置的语言: "_s
                        + QString::number(languages.count(u'+') + 1) + u" 种"_s;

        try {
            api->SetImage(grey.constBits(), grey.width(), grey.height(), 1,
                          int(grey.bytesPerLine()));
            // Screenshots carry no resolution; Tesseract is tuned for 300 dpi (96 breaks CJK layout).
            api->SetSourceResolution(300);
            const int status = api->Recognize(nullptr);
            if (status != 0) {
                api->Clear();
                reply.error(u"OCR_ERROR"_s, u"Text recognition failed"_s);
                return;
            }
            std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
            if (!it) {
                api->Clear();
                reply.error(u"NO_RESULTS"_s, u"No text recognized"_s);
                return;
            }
            QStringList lines;
            if (!it->Empty(tesseract::RIL_TEXTLINE)) {
                do {
                    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    if (!text)
                        continue;
                    const QString line = QString::fromUtf8(text.get()).trimmed();
                    if (!line.isEmpty())
                        lines.append(line);
                } while (it->Next(tesseract::RIL_TEXTLINE));
            }
            api->Clear();
            reply.success(lines.join(u'\n'));
        } catch (const std::exception &e) {
            api->Clear();
            reply.error(u"OCR_PROCESSING_ERROR"_s, QString::fromUtf8(e.what()));
        }
    };
    (void)QtConcurrent::run(&m_worker, std::move(job));
}

void NativeOcrChannel::decodeQRCode(const MethodCall &call, MethodReply reply)
{
    std::optional<QImage> image = prepareImage(call, reply);
    if (!image)
        return;
    QImage grey = image->convertToFormat(QImage::Format_Grayscale8);
    auto job = [grey = std::move(grey), reply] {
        try {
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormat::QRCode);
            hints.setTryHarder(true);
            hints.setTryRotate(true);
            hints.setReturnErrors(true); // a QR code whose payload is unreadable is its own error
            const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                        ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
            const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
            const auto first =
                    std::find_if(results.cbegin(), results.cend(), [](const ZXing::Result &r) {
                        return r.format() == ZXing::BarcodeFormat::QRCode;
                    });
            if (first == results.cend()) {
                reply.error(u"NO_QR_FOUND"_s, u"No QR code detected in image"_s);
                return;
            }
            if (!first->isValid() || first->contentType() == ZXing::ContentType::Binary) {
                reply.error(u"QR_DECODE_ERROR"_s, u"Failed to decode QR code payload"_s);
                return;
            }
            const QString payload = QString::fromStdString(first->text());
            // The payload may be a Wi-Fi password or a one-time-password seed: never print it.
            qDebug().noquote() << u"✅ 成功识别二维码: "_s + QString::number(payload.size())
                            + u" 个字符"_s;
            reply.success(payload);
        } catch (const std::exception &e) {
            reply.error(u"QR_PROCESSING_ERROR"_s, QString::fromUtf8(e.what()));
        }
    };
    (void)QtConcurrent::run(&m_qrWorker, std::move(job));
}
