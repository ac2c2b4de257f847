#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <qcorotask.h>

// Interactive region capture: the user selects a screen region. The clipboard is emptied first;
// a captured region is put on it as a PNG image. `hint` (how to select and how to leave, in the
// interface's language) is shown over the screens while the user selects. Main thread only.
class HOST_API_EXPORT ScreenCapturer
{
public:
    static constexpr const char *kPluginName = "screen_capturer";

    enum class Status {
        Captured,
        Canceled,
        Failed
    };
    struct Outcome
    {
        Status status = Status::Failed;
        QString error;
    };

    virtual ~ScreenCapturer();
    virtual QCoro::Task<Outcome> captureRegion(QString hint) = 0;
};
