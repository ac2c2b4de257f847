#pragma once

#include <QString>

class SpeechEngineFactory;

// Opens the speech module (once per process; it is never unloaded). None when it is missing or
// broken; `error` then says why.
SpeechEngineFactory *loadSpeechModule(QString &error);
// The module's file beside the program.
QString defaultSpeechModulePath();
