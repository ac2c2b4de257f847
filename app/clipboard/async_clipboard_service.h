#pragma once

#include "models/clipboard_content_type.h"

#include <qcorotask.h>

#include <optional>

class ClipboardManager;

// Grabs the text selected in the frontmost application: pauses the clipboard reader, has the
// platform copy the selection, reads the clipboard past the pause and resumes the reader.
// Static operations only; UI thread only.
class AsyncClipboardService
{
public:
    // The records as read (not refined), or none on failure or after 3 seconds.
    static QCoro::Task<std::optional<ClipboardItems>> safeGetScreenSelectedText();
    // The same on a given reader (tests).
    static QCoro::Task<std::optional<ClipboardItems>>
    safeGetScreenSelectedText(ClipboardManager *manager);

private:
    static QCoro::Task<std::optional<ClipboardItems>>
    getScreenSelectedTextWithProtection(ClipboardManager *manager);
};
