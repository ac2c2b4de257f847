#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace testsupport {

// Renders `widget` at `size` (its own size when empty) into
// build/screenshots/<name>-<locale>.png for review, where <name> is the route without its
// leading "/" (or any state name) and <locale> the current interface locale ("zh_CN").
// Shows the widget off screen first, so that layouts and the style sheet are applied. Gives the
// file's path; empty when it could not be written or when a label or button shows a
// translation key instead of its text (a page built before the tables were installed).
QString saveScreenshot(QWidget &widget, const QString &name, QSize size = {});

} // namespace testsupport
