#pragma once

#include <QByteArray>
#include <QString>
#include <qcorotask.h>

#include <optional>

// Decodes the QR code in an encoded image through the host's "native_ocr" channel. There is no
// second decoder in the application: whatever the host does not find is none. Stateless.
class MyQrImage
{
public:
    MyQrImage() = delete;

    // The payload of the first code; none when the host finds none or the call fails.
    static QCoro::Task<std::optional<QString>> decodeQrFromBytes(QByteArray bytes);
};
