#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/engine_result.h"

#include <QList>
#include <QString>

#include <optional>

// One source segment and its translation.
struct TransResultItem
{
    QString src{};
    QString dst{};

    // Absent values read as the empty text; a value of another type fails.
    static Result<TransResultItem> fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const TransResultItem &) const = default;
};

// One engine's translation of one text; a new record for every partial and the final value.
// Never read back from JSON.
struct TranslationResult
{
    QString id = models::newResultId();
    QString from{};
    QString to{};
    QList<TransResultItem> transResults{};
    std::optional<QString> reasoningContent{};
    std::optional<int> errorCode{};
    std::optional<QString> errorMsg{};
    bool isPartial = false;

    // All eight keys, absent values as null.
    Json toJson() const;
};
