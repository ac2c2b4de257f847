#include "theme/theme_tokens.h"

using namespace Qt::StringLiterals;

namespace theme {

QColor color(const ColorToken &token)
{
    return token.light;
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
