#pragma once

#include "core/json.h"
#include "models/content_type.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One entry of the clipboard history as the history holder and its page see it: a stored copy
// of a text or a file, its marks and its two times. A plain value.
struct ClipboardHistoryItem
{
    QString id;
    std::optional<QString> groupId;
    std::optional<QString> textContent; // exactly as copied
    std::optional<QString> filePath; // percent-encoded, as the file URL writes it
    QDateTime createdAt;
    QDateTime updatedAt;
    bool isFavorite = false;
    bool isPinned = false;
    ContentType contentType = ContentType::text;

    // A one-line summary: the text cut to maxLength UTF-16 units, "文件: " and the file's name,
    // or "图片".
    QString getPreview(int maxLength) const;
    // Whether a file entry's file counts as present; image entries never do.
    bool fileExists() const;
    Json toJson() const;

    bool operator==(const ClipboardHistoryItem &) const = default;
};
