#pragma once

#include <QDebug>
#include <QString>

namespace core {

// One diagnostic line on the debug output, as it stands (no quotes around it).
inline void print(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace core
