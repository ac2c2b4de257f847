#include "models/clipboard_history_item.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Office documents often come from cloud folders whose files are only placeholders on disk;
// such an entry is still offered as present.
constexpr std::array kDocumentExtensions{u".pdf",  u".xlsx", u".xls", u".doc",
                                         u".docx", u".ppt",  u".pptx"};

QString extensionOf(const QString &path)
{
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = segment.lastIndexOf(u'.');
    if (dot <= 0) // no dot, or a hidden file's leading dot
        return {};
    return segment.mid(dot).toLower();
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

QString ClipboardHistoryItem::getPreview(int maxLength) const
{
    switch (contentType) {
    case ContentType::text:
    case ContentType::code:
    case ContentType::link:
        if (!textContent || textContent->isEmpty())
            return {};
        if (textContent->size() <= maxLength)
            return *textContent;
        return textContent->left(std::max(maxLength, 0)) + u"..."_s;
    case ContentType::file:
        if (!filePath)
            return {};
        return u"文件: "_s + filePath->mid(filePath->lastIndexOf(u'/') + 1);
    case ContentType::image:
        return u"图片"_s;
    }
    return {};
}

bool ClipboardHistoryItem::fileExists() const
{
    if (contentType != ContentType::file || !filePath)
        return false;
    // Stored paths are percent-encoded ("my%20file.txt"); the file on disk is "my file.txt".
    if (QFileInfo::exists(*filePath)
        || QFileInfo::exists(QUrl::fromPercentEncoding(filePath->toUtf8())))
        return true;
    const QString extension = extensionOf(*filePath);
    return std::ranges::any_of(kDocumentExtensions,
                               [&](const char16_t *known) { return extension == QStringView(known); });
}

Json ClipboardHistoryItem::toJson() const
{
    Json json = Json::object();
    json["id"] = utf8(id);
    json["createdAt"] = utf8(createdAt.toLocalTime().toString(Qt::ISODateWithMs));
    json["updatedAt"] = utf8(updatedAt.toLocalTime().toString(Qt::ISODateWithMs));
    json["isFavorite"] = isFavorite;
    json["isPinned"] = isPinned;
    json["contentType"] = static_cast<int>(contentType);
    if (groupId)
        json["groupId"] = utf8(*groupId);
    if (textContent)
        json["textContent"] = utf8(*textContent);
    if (filePath)
        json["filePath"] = utf8(*filePath);
    return json;
}
