#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QDateTime>
#include <QString>

// One entry of the QR tool's history: a generated text or a decoded payload. `udid` is the
// identity of this run only: made anew on every creation and load, never stored.
struct QrHistoryItem
{
    QString text;
    QString type; // "generate", "scan"; "unknown" for a stored entry without a type
    QDateTime createdAt;
    QString udid;

    static inline const QString kGenerate = QStringLiteral("generate");
    static inline const QString kScan = QStringLiteral("scan");
    static inline const QString kUnknown = QStringLiteral("unknown");

    static QString newUdid(); // a UUID version 4, without braces

    // {"text", "type", "createdAt"} in this order; the local time with milliseconds, no zone.
    Json toJson() const;
    // Missing fields take their defaults (`now` for the time); a field of another type fails.
    static Result<QrHistoryItem> fromJson(const Json &json, const QDateTime &now);
};
