#pragma once

#include "host_api/host_api_export.h"

#include <QUrl>
#include <qcorotask.h>

// Opens URLs in the application the desktop registered for them. Main thread only.
class HOST_API_EXPORT UrlLauncher
{
public:
    static constexpr const char *kPluginName = "url_launcher";

    virtual ~UrlLauncher();
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};
