#pragma once

#include <QColor>
#include <QPointF>

// The named colours, sizes and fonts every screen draws with. Pages use these tokens, never
// literal colours; the application style sheet (AppTheme) is generated from them.
namespace theme {

// A colour of the light appearance, the only one the application has: its pages keep the light
// look whatever the system's appearance (only the tray icon follows the system).
struct ColorToken
{
    QColor light;
};

QColor color(const ColorToken &token);
// `name` as a style-sheet colour ("#rrggbb" or "rgba(r, g, b, a)").
QString cssColor(const QColor &color);

namespace colors {
// Surfaces and text.
inline const ColorToken background{QColor(0xFFFFFF)};
inline const ColorToken surface{QColor(0xFFFFFF)};
inline const ColorToken surfaceMuted{QColor(0xF5F6F8)};
inline const ColorToken border{QColor(0xE9EBED)};
// The edge of a window drawn without the window manager's frame: seen over a white window.
inline const ColorToken windowOutline{QColor(0x9AA3B0)};
inline const ColorToken textPrimary{QColor(0x212121)};
inline const ColorToken textSecondary{QColor(0x59667C)};
inline const ColorToken textHint{QColor(0x9AA3B0)};
// Actions.
inline const ColorToken primary{QColor(0x2563EB)};
inline const ColorToken primaryText{QColor(0xFFFFFF)};
inline const ColorToken disabledFill{QColor(0xBDBDBD)};
inline const ColorToken disabledText{QColor(0x59667C)};
inline const ColorToken error{QColor(0xD32F2F)};
inline const ColorToken active{QColor(0xE53935)};
inline const ColorToken highlight{QColor(0x7C3AED)};
// States: granted (green), needs attention (orange), information (light blue).
inline const ColorToken successTint{QColor(0xF0FAF3)};
inline const ColorToken successBorder{QColor(0xB7E4C7)};
inline const ColorToken success{QColor(0x38A169)};
inline const ColorToken warningTint{QColor(0xFFF7ED)};
inline const ColorToken warningBorder{QColor(0xFBD3A7)};
inline const ColorToken warning{QColor(0xED8936)};
inline const ColorToken infoTint{QColor(0xEFF6FF)};
inline const ColorToken infoBorder{QColor(0xBFDBFE)};
// The accents of the common dialog's kinds.
inline const ColorToken dialogWarning{QColor(0xED8936)};
inline const ColorToken dialogHelp{QColor(0x4299E1)};
inline const ColorToken dialogInfo{QColor(0x667EEA)};
inline const ColorToken dialogSuccess{QColor(0x48BB78)};
inline const ColorToken dialogError{QColor(0xE53E3E)};
// The one accent of the settings screens (selected entries, switches, buttons), and its 10 % tint
// behind icons.
inline const ColorToken settingsAccent{QColor(0x2563EB)};
inline const ColorToken settingsAccentTint{QColor(37, 99, 235, 26)};
} // namespace colors

namespace radius {
inline constexpr int small = 4;
inline constexpr int medium = 8;
inline constexpr int large = 12;
inline constexpr int dialog = 24;
} // namespace radius

namespace spacing {
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int m = 12;
inline constexpr int l = 16;
inline constexpr int xl = 24;
inline constexpr int xxl = 32;
} // namespace spacing

// Pixel sizes of text.
namespace fontSize {
inline constexpr int caption = 12;
inline constexpr int body = 14;
inline constexpr int bodyLarge = 15;
inline constexpr int button = 16;
inline constexpr int title = 20;
inline constexpr int headline = 26;
} // namespace fontSize

} // namespace theme

// The shadow colour of raised surfaces: black at 10 % opacity.
struct AppColors
{
    static QColor shadow() { return QColor(0, 0, 0, 26); }
};

// The decorations shared by the pages of every area.
struct AppDecorations
{
    struct BoxDecoration
    {
        QColor color;
        int radius = 0;
        QColor shadowColor;
        QPointF shadowOffset;
        qreal shadowBlurRadius = 0;
    };

    // A white card with corner radius 12 and one soft shadow, offset (0, 2), blur 8.
    static BoxDecoration card() { return {Qt::white, 12, AppColors::shadow(), {0, 2}, 8}; }
};
