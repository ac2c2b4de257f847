#pragma once

#include "models/content_type.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// One item read from the clipboard (or made from selected or recognised text). A plain value;
// records of one read are shared, so a change of kind is seen by every holder of that read.
struct ClipboardContentType
{
    ContentType contentType = ContentType::text;
    std::optional<QByteArray> imageBytes; // image items only
    std::optional<QUrl> fileUri; // image and file items
    std::optional<QString> text; // text items, exactly as offered
    QDateTime time; // when this record was made
    QString groupId; // one UUID per read
    bool secret = false; // a password manager marked the copy secret: never stored
};

using ClipboardRecord = std::shared_ptr<ClipboardContentType>;
using ClipboardItems = QList<ClipboardRecord>;
