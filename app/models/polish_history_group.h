#pragma once

#include "core/json.h"
#include "models/polish_history.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One original text of the polish history with the polishes and explanations of the engines, in
// the order in which they first arrived. Equal by id.
struct PolishHistoryGroup
{
    QString id{};
    QString originalText{};
    QDateTime createdAt{};
    QList<PolishHistory> polishResults{};
    // The stored entries could not be read: the list is empty and the row is kept as it is.
    bool resultsUnreadable = false;

    // "id", "originalText", "createdAt" (ISO-8601) and "polishResults".
    Json toJson() const;
    bool operator==(const PolishHistoryGroup &other) const { return id == other.id; }
};
