#pragma once

#include <QString>

class RecognitionModule;

// Opens the recognition module at `fileName` on first use and keeps it for the rest of the
// process (Tesseract's thread-local state outlives any one caller, so it is never unloaded).
// Thread-safe. Gives nullptr with `error` set when the file is missing or is not the module; a
// later call tries again.
RecognitionModule *loadRecognitionModule(const QString &fileName, QString &error);

// The module installed next to the running program.
QString defaultRecognitionModulePath();
