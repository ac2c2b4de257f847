#include "channels/native_ocr_channel.h"

#include "host_api/method_channel.h"
#include "recognition/recognition_module.h"
#include "recognition/recognition_module_loader.h"

#include <QDebug>
#include <QHash>
#include <QVariantMap>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace {

// The call's image bytes; none, with the call answered, when it carries none.
std::optional<QByteArray> imageBytes(const MethodCall &call, const MethodReply &reply)
{
    const QVariant bytes = call.arguments.toMap().value(u"imageBytes"_s);
    if (call.arguments.typeId() != QMetaType::QVariantMap
        || bytes.typeId() != QMetaType::QByteArray) {
        reply.error(u"INVALID_ARGUMENTS"_s, u"Image bytes not provided"_s);
        return std::nullopt;
    }
    return bytes.toByteArray();
}

// The picture in 8-bit grey, which the recognizers read best (the conversion also drops any
// alpha channel); none, with the call answered, when the bytes are no picture. A picture of
// megabytes takes a while: decoded on the worker, never on the interface's thread.
std::optional<QImage> greyImage(const QByteArray &bytes, const MethodReply &reply)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        reply.error(u"IMAGE_CONVERSION_ERROR"_s, u"Failed to convert image data"_s);
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_Grayscale8);
}

QString listText(const QStringList &list)
{
    return u'[' + list.join(u", "_s) + u']';
}

void answer(const MethodReply &reply, const RecognitionOutcome &outcome)
{
    if (outcome.isSuccess())
        reply.success(outcome.text);
    else
        reply.error(outcome.errorCode, outcome.errorMessage);
}

} // namespace

// The warm recognizer, made on the first call; touched only by the one worker thread.
struct NativeOcrChannel::TextWorker
{
    std::unique_ptr<TextRecognizer> recognizer;
};

NativeOcrChannel::NativeOcrChannel()
    : NativeOcrChannel(defaultRecognitionModulePath())
{}

NativeOcrChannel::NativeOcrChannel(QString modulePath)
    : m_modulePath(std::move(modulePath))
    , m_text(std::make_shared<TextWorker>())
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
    std::optional<QByteArray> bytes = imageBytes(call, reply);
    if (!bytes)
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

    auto job = [worker = m_text, path = m_modulePath, bytes = std::move(*bytes), languages, reply] {
        const std::optional<QImage> grey = greyImage(bytes, reply);
        if (!grey)
            return;
        if (!worker->recognizer) {
            QString error;
            RecognitionModule *module = loadRecognitionModule(path, error);
            if (!module) {
                reply.error(u"OCR_PROCESSING_ERROR"_s, error);
                return;
            }
            worker->recognizer = module->createTextRecognizer();
        }
        answer(reply, worker->recognizer->recognize(*grey, languages));
    };
    (void)QtConcurrent::run(&m_worker, std::move(job));
}

void NativeOcrChannel::decodeQRCode(const MethodCall &call, MethodReply reply)
{
    std::optional<QByteArray> bytes = imageBytes(call, reply);
    if (!bytes)
        return;
    auto job = [path = m_modulePath, bytes = std::move(*bytes), reply] {
        const std::optional<QImage> grey = greyImage(bytes, reply);
        if (!grey)
            return;
        QString error;
        RecognitionModule *module = loadRecognitionModule(path, error);
        if (!module) {
            reply.error(u"QR_PROCESSING_ERROR"_s, error);
            return;
        }
        answer(reply, module->decodeQrCode(*grey));
    };
    (void)QtConcurrent::run(&m_qrWorker, std::move(job));
}
