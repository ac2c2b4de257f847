#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QString>

#include <optional>

// One engine's polish of one text; a new record for every partial and the final value.
struct PolishResult
{
    QString text{};
    std::optional<QString> reasoningContent{};
    std::optional<int> errorCode{};
    std::optional<QString> errorMsg{};
    bool isPartial = false;

    // One streamed piece appended to the previous result's text and reasoning. A value that is
    // not an object gives an empty, final result; a field of the wrong type fails.
    static Result<PolishResult> fromDynamic(const Json &value,
                                            const PolishResult *previous = nullptr);
    // "text", "reasoning_content", "error_code", "error_msg", "partial"; absent values as null.
    Json toJson() const;
};
