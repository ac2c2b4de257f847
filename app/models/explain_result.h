#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QString>
#include <QStringList>

#include <optional>

// One engine's explanation of one text; a new record for every partial and the final value.
struct ExplainResult
{
    QString explanation{};
    std::optional<QString> phonetic{};
    std::optional<QString> detailedAnalysis{};
    std::optional<QStringList> keyPoints{};
    std::optional<QString> context{};
    std::optional<int> errorCode{};
    std::optional<QString> errorMsg{};
    bool isPartial = false;

    // A field of the wrong type fails; "partial" counts only when it is the boolean true.
    static Result<ExplainResult> fromJson(const Json &json);
    // All eight keys, absent values as null.
    Json toJson() const;
};
