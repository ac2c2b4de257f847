#pragma once

#include "models/check_update_response.h"

#include <QString>
#include <qcorotask.h>

#include <optional>

class ApiClient;

// Asks the service whether a newer version of the application exists. No state of its own;
// callers make one where they need it over the shared client, which must outlive it. UI thread only.
class VersionService
{
public:
    static constexpr QLatin1StringView kCheckUpdatePath{"/app-version/check-update"};
    // What the service keys its releases by; its release table knows this platform name.
    static constexpr QLatin1StringView kPlatform{"macos"};

    explicit VersionService(ApiClient &client);

    // The running package's version.
    QCoro::Task<QString> getCurrentVersion();
    // None when the service answers without data. Never an error: any failure (already reported
    // by the client with its toast) gives an answer without an update.
    QCoro::Task<std::optional<CheckUpdateResponse>> checkUpdate();

private:
    ApiClient &m_client;
};
