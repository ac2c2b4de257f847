#pragma once

#include <QByteArray>
#include <QString>
#include <qcorotask.h>

#include <optional>

// The QR recognition the one-key action asks about an image: whether a code was found and what
// it holds. The QR holder implements it; without one the action treats every image as holding
// no code. Implementations live until exit; UI thread only.
class QrCodeProbe
{
public:
    virtual ~QrCodeProbe() = default;

    // Unknown until the next recognition ends.
    virtual void resetQrDetected() = 0;
    // Completes when the recognition has ended and the two getters hold its outcome.
    virtual QCoro::Task<> recognizeQrCode(QByteArray image) = 0;
    virtual std::optional<bool> qrDetected() const = 0;
    virtual std::optional<QString> scanResult() const = 0;
};
