#pragma once

#include "host_api/selected_text_reader.h"

#include <QString>

// Reads the selection by a simulated Ctrl+C sent through XTest once the hotkey's own keys are up
// (its key grab ends only then). Terminal emulators (known by WM_CLASS) take Ctrl+C as an
// interrupt, so for them the PRIMARY selection is copied onto the clipboard instead. Main thread
// only; X11 only.
class XTestSelectedTextReader final : public SelectedTextReader
{
public:
    QCoro::Task<Outcome> copySelection() override;

    static bool isTerminalClass(const QString &wmClass);
};
