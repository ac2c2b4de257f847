#pragma once

#include "core/json.h"
#include "core/result.h"

// The application information the service returns: the product website and whether engines are
// called directly from the client.
struct AppInfo
{
    QString websiteUrl;
    bool useClientDirectMode = true;

    Json toJson() const;
    // Both keys are required with their types.
    static Result<AppInfo> fromJson(const Json &json);
};
