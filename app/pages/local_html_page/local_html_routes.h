#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class LocalHtmlDialogs;
class QWidget;

// The three tool pages over the application's own server, dialogs, clipboard and window, as
// the route table builds them.
// `goHome` goes to "/home" (the router's, wired by the route table).
using GoHome = std::function<void()>;
QWidget *buildJsonFormatterPage(GoHome goHome);
QWidget *buildImageCompressPage(const QMap<QString, QString> &parameters, GoHome goHome);
QWidget *buildWebContentComparePage(const QString &text, GoHome goHome);
// What the pages ask the user for paths with: the host's file dialogs.
std::shared_ptr<LocalHtmlDialogs> systemLocalHtmlDialogs();
