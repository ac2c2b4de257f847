#include "theme/theme_tokens.h"

#include <QGuiApplication>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace theme {

bool isDarkMode()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor color(const ColorToken &token)
{
    return token.value(isDarkMode());
}

QString cssColor(const QColor &color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha());
}

} // namespace theme
