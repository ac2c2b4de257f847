#pragma once

#include <QList>
#include <QString>
#include <QtPlugin>

#include <optional>

// The modules of one QR code, without a quiet zone: size × size cells, true for dark.
struct QrMatrix
{
    int size = 0;
    QList<bool> cells;

    bool dark(int x, int y) const { return cells.at(y * size + x); }
    // Whether (x, y) belongs to one of the three finder patterns.
    bool inEye(int x, int y) const;
};

// The QR encoder. Implemented by the QR encoder module, which App opens on the first code it
// draws, so that start-up does not load the barcode library.
class QrEncoder
{
public:
    virtual ~QrEncoder() = default;
    // The modules of `text` (UTF-8 in the code) at the writer's level `level` (0 to 8) with the
    // smallest version that holds it; none when it does not fit. Never throws.
    virtual std::optional<QrMatrix> encode(const QString &text, int level) const = 0;
};

#define TAVOLUNE_QR_ENCODER_IID "org.tavolune.QrEncoder/1.0"
Q_DECLARE_INTERFACE(QrEncoder, TAVOLUNE_QR_ENCODER_IID)
