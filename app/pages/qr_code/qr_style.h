#pragma once

#include "core/json.h"

#include <QColor>
#include <QString>

#include <optional>

// The look of a generated QR code as the page keeps it and stores it under "qr-code-style".
// Error-correction levels carry their codes of the QR standard (L 1, M 0, Q 3, H 2) and compare
// by strength, never by code. A plain value.
struct QrStyle
{
    enum class Shape {
        square,
        circle
    };

    static constexpr int kLevelL = 1;
    static constexpr int kLevelM = 0;
    static constexpr int kLevelQ = 3;
    static constexpr int kLevelH = 2;
    // The rendering library's own level when none is asked for: the history thumbnails' look.
    static constexpr int kDefaultLibraryLevel = kLevelL;
    static constexpr double kMinLogoRatio = 0.12;
    static constexpr double kDefaultLogoRatio = 0.22;
    static constexpr int kDefaultSize = 400;
    static inline const QLatin1StringView kRecordKey{"qr-code-style"};

    QColor fg = QColor(0xFF000000u);
    QColor bg = QColor(0xFFFFFFFFu);
    Shape eyeShape = Shape::square;
    Shape moduleShape = Shape::square;
    int ecl = kLevelM;
    int size = kDefaultSize;
    QString fgMode = QStringLiteral("material");
    QString bgMode = QStringLiteral("material");
    double logoRatio = kDefaultLogoRatio;

    // 0 for L up to 3 for H; an unknown code counts as M.
    static int strength(int ecl);
    // The largest logo side, as a fraction of the code's side, the level still reads through.
    static double maxLogoRatio(int ecl);
    static double clampLogoRatio(double ratio, int ecl);
    // A logo needs at least level Q: weaker levels become Q, Q and H stay.
    static int levelForLogo(int ecl);

    // Colours, shapes, level and size back to their defaults; modes and logo ratio stay.
    void resetDefaults();

    Json toJson() const;
    // Applies a stored record field by field in the record's order; the fields before a
    // malformed one keep their new values. Ends by clamping the logo ratio. False on a failure.
    bool apply(const Json &record);
};

namespace qrcolor {
// "#RRGGBB" in upper case; alpha is dropped.
QString toHex(const QColor &color);
// "RRGGBB" (opaque) or "AARRGGBB", one leading "#" allowed, surrounding space ignored.
std::optional<QColor> parseHex(const QString &text);
} // namespace qrcolor
