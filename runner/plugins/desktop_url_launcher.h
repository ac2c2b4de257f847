#pragma once

#include "host_api/url_launcher.h"

// Opens URLs through the desktop's handlers (xdg-open, started without a shell). Main thread only.
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;
};
