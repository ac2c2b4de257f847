#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QString>
#include <QStringList>

#include <optional>

// One notice as the service sends it, plus whether this machine has read it.
struct Notice
{
    QString id;
    QString title;
    QString content;
    qint64 createdAt = 0; // milliseconds since the epoch
    bool isImportant = false;
    std::optional<QString> imageUrl; // image addresses separated by commas
    bool isRead = false; // never sent: set from the stored read ids

    // The addresses of `imageUrl`, trimmed, without empty pieces, in order.
    QStringList imageUrls() const;

    // Required keys missing or mistyped, or a mistyped "isImportant"/"imageUrl", are errors.
    static Result<Notice> fromJson(const Json &json);

    bool operator==(const Notice &) const = default;
};
