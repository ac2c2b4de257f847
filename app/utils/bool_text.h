#pragma once

#include <QString>

namespace utils {

// A boolean as the log lines write it.
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace utils
