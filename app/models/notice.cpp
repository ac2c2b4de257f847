#include "models/notice.h"

using namespace Qt::StringLiterals;

QStringList Notice::imageUrls() const
{
    QStringList urls;
    if (!imageUrl)
        return urls;
    for (const QString &piece : imageUrl->split(u',')) {
        const QString url = piece.trimmed();
        if (!url.isEmpty())
            urls.append(url);
    }
    return urls;
}

Result<Notice> Notice::fromJson(const Json &json)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"notice: not an object"_s);
    const auto text = [&json](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return json::toQString(*it);
    };
    Notice notice;
    const std::optional<QString> id = text("id");
    const std::optional<QString> title = text("title");
    const std::optional<QString> content = text("content");
    if (!id || !title || !content)
        return fail(ErrorKind::Parse, u"notice: \"id\", \"title\" or \"content\" missing"_s);
    notice.id = *id;
    notice.title = *title;
    notice.content = *content;

    const auto created = json.find("createdAt");
    if (created == json.end() || !created->is_number_integer())
        return fail(ErrorKind::Parse, u"notice %1: \"createdAt\" missing"_s.arg(notice.id));
    notice.createdAt = created->get<qint64>();

    // The optional fields read null as absent.
    if (const auto important = json.find("isImportant");
        important != json.end() && !important->is_null()) {
        if (!important->is_boolean())
            return fail(ErrorKind::Parse, u"notice %1: \"isImportant\" mistyped"_s.arg(notice.id));
        notice.isImportant = important->get<bool>();
    }
    if (const auto images = json.find("imageUrl"); images != json.end() && !images->is_null()) {
        if (!images->is_string())
            return fail(ErrorKind::Parse, u"notice %1: \"imageUrl\" mistyped"_s.arg(notice.id));
        notice.imageUrl = json::toQString(*images);
    }
    return notice;
}
