/*
 * Makes the ZXing encoder a Qt plugin, whose root object can be cast to the QrEncoder interface.
 */
#pragma once

#include "pages/qr_code/qr_encoder.h"

#include <QObject>

// The module's entry: ZXing's QR writer.
class ZxingQrEncoder final : public QObject, public QrEncoder
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TAVOLUNE_QR_ENCODER_IID)
    Q_INTERFACES(QrEncoder)

public:
    std::optional<QrMatrix> encode(const QString &text, int level) const override;
};
