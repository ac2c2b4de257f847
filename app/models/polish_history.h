#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One engine's polish (mode 1 correct, 2 concise, 3 enrich) or explanation (mode 0) inside a
// polish history group. Equal by id.
struct PolishHistory
{
    QString id{};
    QString polishedText{};
    QString engineId{};
    QString engineName{};
    QString modelName{};
    int mode = 1;
    QDateTime createdAt{};
    std::optional<QString> explanation{};
    std::optional<QString> phonetic{};
    std::optional<QString> detailedAnalysis{};
    std::optional<QStringList> keyPoints{};
    std::optional<QString> context{};

    // A new entry with a new random id, created now.
    static PolishHistory create(QString engineId, QString engineName, int mode, QString modelName,
                                QString polishedText, QDateTime now,
                                std::optional<QString> explanation = std::nullopt,
                                std::optional<QString> phonetic = std::nullopt,
                                std::optional<QString> detailedAnalysis = std::nullopt,
                                std::optional<QStringList> keyPoints = std::nullopt,
                                std::optional<QString> context = std::nullopt);

    // "id" and "createdAt" (ISO-8601) are required; absent texts read empty, an absent "mode" 1.
    static Result<PolishHistory> fromJson(const Json &json);
    // The five explanation keys only when present.
    Json toJson() const;
    bool operator==(const PolishHistory &other) const { return id == other.id; }
};
