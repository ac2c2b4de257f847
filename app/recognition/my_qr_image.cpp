/*
 * Sends the image bytes to the host in one method call and sorts the reply: a missing messenger,
 * an error, an unimplemented method or a value that is not a string all give none.
 */
#include "recognition/my_qr_image.h"

#include "core/host.h"
#include "host_api/method_channel.h"

#include <QDebug>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QString>> MyQrImage::decodeQrFromBytes(QByteArray bytes)
{
    BinaryMessenger *messenger = host::messenger();
    if (!messenger) {
        qDebug().noquote() << u"⚠️ 原生方法识别失败: no host messenger"_s;
        co_return std::nullopt;
    }
    const MethodChannel channel(*messenger, u"native_ocr"_s);
    auto calling = channel.invokeMethod(u"decodeQRCode"_s, QVariantMap{{u"imageBytes"_s, bytes}});
    const MethodResult result = co_await std::move(calling);
    if (result.isError()) {
        qDebug().noquote() << u"⚠️ 原生方法识别失败: "_s + result.errorMessage();
        co_return std::nullopt;
    }
    if (result.isNotImplemented()) {
        qDebug().noquote() << u"⚠️ 原生方法识别失败: decodeQRCode is not implemented"_s;
        co_return std::nullopt;
    }
    // A reply without a string, such as a null value, counts as no code found. Unlike the failures
    // above, it is not logged.
    if (result.value().typeId() != QMetaType::QString)
        co_return std::nullopt;
    const QString payload = result.value().toString();
    // Payloads carry passwords and seeds: only their length is printed.
    qDebug().noquote() << u"✅ 原生方法成功识别二维码: "_s + QString::number(payload.size())
                    + u" 字符"_s;
    co_return payload;
}
