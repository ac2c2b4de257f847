#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// Text recognised in one image by an engine; a new record for every partial and the final value.
struct ImageRecognitionResult
{
    QString text{};
    std::optional<int> errorCode{};
    std::optional<QString> errorMsg{};
    bool isPartial = false;

    // "text", "error_code", "error_msg", "partial"; absent values as null.
    Json toJson() const;
};
