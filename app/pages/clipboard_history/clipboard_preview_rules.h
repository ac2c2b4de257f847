#pragma once

#include "models/clipboard_history_item.h"
#include "models/content_type.h"
#include "providers/clipboard_history_provider.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>

#include <optional>

// The display rules of the clipboard history page and its entry previews: decoding of links and
// paths, entry times, time ranges, preview texts and when a preview counts as long. Pure
// functions; the page and the tests share them.
namespace clipboard_history {

inline constexpr int kPreviewLineLimit = 3;
inline constexpr int kPreviewCharLimit = 200;
inline constexpr int kExpandedCharLimit = 99'999;

// Percent-decodes a URI component as UTF-8 ("+" stays "+"); the text unchanged when an escape
// is malformed or the bytes are not UTF-8. Never fails.
QString safeDecodeComponent(const QString &text);

// The entry time: a Chinese relative phrase within 8 hours (or in the future), else
// "MM-dd HH:mm", with the year in front for another year. Both times are taken as local.
QString formatEntryTime(const QDateTime &time, const QDateTime &now);

// The ranges of the time filter, in menu order; the holder keeps the one in force.
using TimeRange = ClipboardTimeRange;
inline constexpr TimeRange kTimeRanges[] = {TimeRange::all,        TimeRange::today,
                                            TimeRange::yesterday,  TimeRange::last7Days,
                                            TimeRange::last30Days, TimeRange::custom};
QString timeRangeKey(TimeRange range);

using DateBounds = ClipboardDateBounds;

// A picked range of days: the first day at 00:00 up to 00:00 of the day after the last, so that
// the whole last day is included.
DateBounds customBounds(QDate first, QDate last);

// The look of a content type (none: all types).
struct TypeLook
{
    QString icon;
    QColor color;
    QString nameKey;
};
TypeLook typeLook(std::optional<ContentType> type);

enum class PreviewKind {
    text,
    image,
    file
};
// Images and files with a path get their own previews; everything else shows as text.
PreviewKind previewKindOf(const ClipboardHistoryItem &item);

// The text a text preview shows: up to 200 characters collapsed, 99,999 expanded, links decoded
// while `decodedLinks` is set.
QString previewText(const ClipboardHistoryItem &item, bool expanded, bool decodedLinks);

// Whether a preview counts as long: more than 200 characters, or, for text and links, more than
// three lines when laid out at `width` in `font`. Code is not measured.
bool isLongPreview(const QString &text, ContentType type, const QFont &font, int width);

// The last component of a path ("" for an empty path), decoded.
QString decodedFileName(const QString &path);

} // namespace clipboard_history
