#pragma once

#include "core/json.h"
#include "models/translation_history.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One original text of the translation history with one entry per engine that answered it, in
// the order in which the engines first answered. Equal by id.
struct TranslationHistoryGroup
{
    QString id{};
    QString originalText{};
    QDateTime createdAt{};
    QList<TranslationHistory> translationResults{};
    // The stored entries could not be read: the list is empty and the row is kept as it is.
    bool resultsUnreadable = false;

    // "id", "originalText", "createdAt" (ISO-8601) and "translationResults".
    Json toJson() const;
    bool operator==(const TranslationHistoryGroup &other) const { return id == other.id; }
};
