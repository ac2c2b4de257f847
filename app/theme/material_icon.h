#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStringView>

#include <optional>

class QLabel;
class QWidget;

// Icons of the embedded Material Icons font by name ("warning", "check_circle_outline"). The
// name is looked up in the font's name table; a name missing from it is drawn as text, which
// the font's ligatures turn into the icon. The font is registered on first use. UI thread only.
class MaterialIcon
{
public:
    MaterialIcon() = delete;

    // Registers the embedded font once; false when it could not be loaded.
    static bool ensureFontLoaded();
    static QString fontFamily();
    static QFont font(int pixelSize);

    // The code point of a name, or none.
    static std::optional<char32_t> codePoint(QStringView name);
    // What to draw for a name: the code point's character, else the name for the ligature.
    static QString glyph(QStringView name);

    // An icon that draws the glyph crisply at whatever size and pixel ratio it is asked for.
    static QIcon icon(const QString &name, const QColor &color);
    // The glyph filling a `size` x `size` square (logical pixels) at `devicePixelRatio`.
    static QPixmap pixmap(const QString &name, const QColor &color, int size,
                          qreal devicePixelRatio = 1.0);
    // A label of `size` x `size` showing the glyph, sharp at the label's pixel ratio.
    static QLabel *label(const QString &name, const QColor &color, int size,
                         QWidget *parent = nullptr);
};
