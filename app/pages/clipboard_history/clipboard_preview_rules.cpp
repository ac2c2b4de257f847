/*
 * Turns clipboard entries, filter values and times into the texts, icons and yes/no answers the
 * history page shows. Nothing is kept between calls: each result follows from the arguments and
 * the local time zone. previewText takes an entry's text at the collapsed or expanded limit and
 * sends links through safeDecodeComponent, which decodedFileName uses as well. isLongPreview
 * judges a text against the same collapsed limit first, and lays it out to count lines only when
 * that does not settle it.
 */
#include "pages/clipboard_history/clipboard_preview_rules.h"

#include "utils/hex_digit.h"

#include <QStringDecoder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace clipboard_history {

namespace {

// Halves round upward, as the phrase table counts.
qint64 roundHalfUp(double value)
{
    // 2.5 gives floor(3.0) = 3, and 2.4 gives floor(2.9) = 2.
    return static_cast<qint64>(std::floor(value + 0.5));
}

} // namespace

QString safeDecodeComponent(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            // Runs of plain characters keep their own UTF-8 form.
            qsizetype end = i;
            while (end < text.size() && text[end] != u'%')
                ++end;
            // The run is converted as a whole, so that a surrogate pair is not split into two
            // invalid halves.
            bytes += QStringView(text).mid(i, end - i).toUtf8();
            // The loop's own ++i then lands on the '%' that ended the run, or on the end of the
            // text.
            i = end - 1;
            continue;
        }
        // An escape needs two characters after the '%': in "a%4" the '%' is at 1 and 1 + 2 reaches
        // the size 3, so the text goes back as it came.
        if (i + 2 >= text.size())
            return text;
        const int high = utils::hexDigitValue(text[i + 1]);
        const int low = utils::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return text;
        // "%E4" adds the single byte 14 * 16 + 4 = 228; a character of several bytes is put
        // together only by the decoder below.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of bytes held for a next
    // call. The conversion runs when the result is stored as a QString, so hasError() has to be
    // asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return text;
    return decoded;
}

QString formatEntryTime(const QDateTime &time, const QDateTime &now)
{
    // A time ahead of the clock comes only from a clock set back (a fresh copy then keeps the
    // newest stored time, to stay listed first): it was no later than now, never "in 8 hours".
    const qint64 diffMs = std::max<qint64>(time.msecsTo(now), 0);
    const qint64 wholeHours = diffMs / 3'600'000; // truncated toward zero
    // 7 h 59 min is 7 whole hours and still gets a phrase; exactly 8 h gets a date.
    if (wholeHours < 8) {
        const double s = static_cast<double>(diffMs) / 1000.0;
        QString phrase;
        // The steps meet without gaps: 89 s is still "about 1 minute", 90 s is 1.5 and rounds to 2
        // minutes, 89 min is "about 1 hour" and 90 min rounds to 2 hours.
        if (s < 45) {
            phrase = u"少于一分钟"_s;
        } else if (s < 90) {
            phrase = u"约1分钟"_s;
        } else {
            const double m = s / 60.0;
            if (m < 45)
                phrase = QString::number(roundHalfUp(m)) + u" 分"_s;
            else if (m < 90)
                phrase = u"约1小时"_s;
            else
                phrase = u"约 "_s + QString::number(roundHalfUp(m / 60.0)) + u" 小时"_s;
        }
        return phrase + u" 前"_s;
    }
    const QDateTime local = time.toLocalTime();
    return local.toString(local.date().year() == now.toLocalTime().date().year()
                                  ? u"MM-dd HH:mm"_s
                                  : u"yyyy-MM-dd HH:mm"_s);
}

QString timeRangeKey(TimeRange range)
{
    switch (range) {
    case TimeRange::all:
        return u"all"_s;
    case TimeRange::today:
        return u"today"_s;
    case TimeRange::yesterday:
        return u"yesterday"_s;
    case TimeRange::last7Days:
        return u"last_7_days"_s;
    case TimeRange::last30Days:
        return u"last_30_days"_s;
    case TimeRange::custom:
        return u"custom"_s;
    }
    // Reached only by a value outside the enumerators.
    return u"all"_s;
}

DateBounds customBounds(QDate first, QDate last)
{
    return {QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0))};
}

TypeLook typeLook(std::optional<ContentType> type)
{
    // An empty optional must be caught before the switch reads its value.
    if (!type)
        return {u"all_inclusive"_s, QColor(0x59667C), u"all"_s};
    // Primary shades of the Material palette.
    switch (*type) {
    case ContentType::text:
        return {u"text_fields"_s, QColor(0x607D8B), u"text"_s};
    case ContentType::code:
        return {u"code"_s, QColor(0x3F51B5), u"code"_s};
    case ContentType::link:
        return {u"link"_s, QColor(0x009688), u"link"_s};
    case ContentType::image:
        return {u"image"_s, QColor(0x9C27B0), u"image"_s};
    case ContentType::file:
        return {u"insert_drive_file"_s, QColor(0xFFC107), u"file"_s};
    }
    return {u"all_inclusive"_s, QColor(0x59667C), u"all"_s};
}

PreviewKind previewKindOf(const ClipboardHistoryItem &item)
{
    if (item.contentType == ContentType::image && item.filePath)
        return PreviewKind::image;
    if (item.contentType == ContentType::file && item.filePath)
        return PreviewKind::file;
    return PreviewKind::text;
}

QString previewText(const ClipboardHistoryItem &item, bool expanded, bool decodedLinks)
{
    const QString text = item.getPreview(expanded ? kExpandedCharLimit : kPreviewCharLimit);
    if (item.contentType == ContentType::link && decodedLinks)
        return safeDecodeComponent(text);
    return text;
}

bool isLongPreview(const QString &text, ContentType type, const QFont &font, int width)
{
    if (text.size() > kPreviewCharLimit)
        return true;
    if (type == ContentType::code || width <= 0)
        return false;
    QString laidOut = text;
    // QTextLayout breaks lines at U+2028, not at '\n'; without the swap, the entry's own line
    // breaks would not count.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the next
        // createLine().
        line.setLineWidth(width);
        if (++lines > kPreviewLineLimit)
            break;
    }
    layout.endLayout();
    return lines > kPreviewLineLimit;
}

QString decodedFileName(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text. Decoding comes after
    // the cut, so a "%2F" inside the name does not split it: "/a/b%20c" gives "b c".
    return safeDecodeComponent(path.mid(path.lastIndexOf(u'/') + 1));
}

} // namespace clipboard_history
