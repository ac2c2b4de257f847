#pragma once

#include "core/json.h"
#include "core/result.h"

#include <optional>

// The service's answer to the update check. Every field but `hasUpdate` may be absent; an answer
// made without data (the failure case) has `hasUpdate` false and nothing else.
struct CheckUpdateResponse
{
    bool hasUpdate = false;
    std::optional<QString> version;
    std::optional<QString> description;
    std::optional<bool> forceUpdate;
    std::optional<QString> downloadUrl;

    bool isForced() const { return forceUpdate.value_or(false); }
    // An update is available and must be installed before anything else.
    bool demandsForcedUpdate() const { return hasUpdate && isForced(); }

    Json toJson() const;
    // Null reads as absent; a key present with a value of another type is an error.
    static Result<CheckUpdateResponse> fromJson(const Json &json);
};
