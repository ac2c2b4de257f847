#pragma once

#include <QString>

class WebToolViewFactory;

// Opens the web view module (once per process; it is never unloaded). None when it is missing
// or broken; `error` then says why.
WebToolViewFactory *loadWebViewModule(QString &error);
// The module's file beside the program.
QString defaultWebViewModulePath();
