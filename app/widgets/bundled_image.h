#pragma once

#include <QPixmap>
#include <QString>

// A picture of the application's own (a PNG resource such as ":/assets/images/logo_black.png"),
// read as PNG alone: Qt's usual reading lets every image plugin it has look at the file first,
// which loads them all. Null when it cannot be read.
QPixmap bundledPixmap(const QString &path);
