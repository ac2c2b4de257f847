/*
 * Percent-encodes text and decodes it again, with free functions that keep no state and report
 * failure through their return values. Encoding rejects unpaired surrogates, then works on the
 * UTF-8 bytes; encodeRange does this for a slice and leaves the rest alone. Decoding is led by
 * tryDecode, which wants at least one escape, prefers a lenient pass that repairs broken input
 * with U+FFFD, and falls back to a strict pass that gives up on it. Both results must pass the
 * same plausibility test.
 */
#include "pages/url_codec/url_codec.h"

#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace url_codec {

namespace {

// The bytes encodeURIComponent leaves alone; the rest, among them space, '%' and everything from
// 0x80 up, gets escaped.
bool keptAsIs(unsigned char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
        || (byte >= '0' && byte <= '9'))
        return true;
    switch (byte) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The value of `count` hexadecimal digits at `at`, or -1.
int hexAt(const QString &text, qsizetype at, int count)
{
    // The caller makes sure that at + count stays within the text. With at most four digits the
    // value ends at 0xFFFF, so it can't be mistaken for -1.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexValue(text.at(at + i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

Result<QString> encodeComponent(const QString &text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // toUtf8 would write "?" for a lone surrogate; encodeURIComponent refuses it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return fail(ErrorKind::Parse, u"URI malformed"_s);
    }
    const QByteArray bytes = text.toUtf8();
    QString out;
    // Three characters per byte is the worst case.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            out.append(QChar(char16_t(byte)));
        } else {
            out.append(u'%');
            // High half first: U+00E9 is the bytes C3 A9 and becomes "%C3%A9".
            out.append(QLatin1Char(kHex[byte >> 4]));
            out.append(QLatin1Char(kHex[byte & 0xF]));
        }
    }
    return out;
}

// Offsets are UTF-16 code units, end exclusive, with start <= end. A boundary inside a surrogate
// pair leaves half of it in the slice, and the encoder's error is passed on.
Result<QString> encodeRange(const QString &text, qsizetype start, qsizetype end)
{
    const Result<QString> encoded = encodeComponent(text.mid(start, end - start));
    if (!encoded)
        return encoded.error();
    return QString(text.left(start) + *encoded + text.mid(end));
}

bool hasValidUrlEncoding(const QString &text)
{
    static const QRegularExpression escape(u"%[0-9A-Fa-f]{2}"_s);
    return escape.match(text).hasMatch();
}

QString decodeUnicodeEscapes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // All six characters of the escape must be present; a shorter tail is copied as it stands.
        if (i + 5 < text.size() && text.at(i) == u'\\' && text.at(i + 1) == u'u') {
            const int code = hexAt(text, i + 2, 4);
            if (code >= 0) {
                // One code unit per escape, so a surrogate pair written as two escapes joins up in
                // the output.
                out.append(QChar(char16_t(code)));
                i += 6;
            } else {
                out.append(u'\\');
                i += 1;
            }
            continue;
        }
        out.append(text.at(i));
        ++i;
    }
    return out;
}

QString manualDecodeURIComponent(const QString &text)
{
    const QString s = decodeUnicodeEscapes(text);
    QByteArray bytes;
    bytes.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == u'%' && i + 2 < s.size()) {
            const int value = hexAt(s, i + 1, 2);
            if (value >= 0) {
                bytes.append(char(value));
                i += 3;
            } else {
                bytes.append('%');
                i += 1;
            }
            continue;
        }
        // Units up to 255 go in as single raw bytes, not as UTF-8, so the characters U+00C3 U+00A9
        // come out as U+00E9.
        if (c.unicode() <= 255) {
            bytes.append(char(c.unicode()));
            i += 1;
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            bytes.append(s.mid(i, 2).toUtf8());
            i += 2;
        } else if (c.isSurrogate()) {
            bytes.append("\xEF\xBF\xBD"); // U+FFFD; toUtf8 would write "?"
            i += 1;
        } else {
            bytes.append(QString(c).toUtf8());
            i += 1;
        }
    }
    return decodeUtf8Lossy(bytes);
}

QString decodeUtf8Lossy(const QByteArray &bytes)
{
    // The WHATWG decoder: QStringDecoder replaces every byte of a broken sequence, and its
    // stateful form keeps a cut-off last character back instead of replacing it.
    QString out;
    out.reserve(bytes.size());
    // Between bytes, needed is how many continuation bytes the lead asked for, seen how many have
    // come, and lower to upper the range allowed for the next one.
    char32_t codePoint = 0;
    int needed = 0;
    int seen = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    const auto append = [&out](char32_t value) {
        const char32_t units[] = {value};
        out.append(QString::fromUcs4(units, 1));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if (needed == 0) {
            if (byte <= 0x7F) {
                out.append(QChar(char16_t(byte)));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                codePoint = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // After E0 a smaller byte would be an overlong form; after ED a larger one would
                // give a surrogate.
                lower = byte == 0xE0 ? 0xA0 : 0x80;
                upper = byte == 0xED ? 0x9F : 0xBF;
                needed = 2;
                codePoint = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // F0 excludes overlong forms in the same way, and F4 stops at U+10FFFF.
                lower = byte == 0xF0 ? 0x90 : 0x80;
                upper = byte == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                codePoint = byte & 0x07;
            } else {
                out.append(QChar(0xFFFD));
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            // The sequence ends before this byte, which starts afresh.
            needed = seen = 0;
            codePoint = 0;
            lower = 0x80;
            upper = 0xBF;
            out.append(QChar(0xFFFD));
            // Looked at again as a lead byte; needed is now 0, so the loop still advances. E2 82
            // 41 gives one U+FFFD and then "A".
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        // Six bits per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
        if (++seen == needed) {
            append(codePoint);
            needed = seen = 0;
            codePoint = 0;
        }
    }
    if (needed != 0)
        out.append(QChar(0xFFFD));
    return out;
}

std::optional<QString> strictDecode(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > 127)
            return std::nullopt;
        if (c != u'%') {
            bytes.append(char(c));
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int value = hexAt(text, i + 1, 2);
        if (value < 0)
            return std::nullopt;
        bytes.append(char(value));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so the type must stay explicit for hasError to
    // see the result.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool isValidDecodeResult(const QString &input, const QString &candidate)
{
    if (candidate == input)
        return false;
    if (candidate.count(QChar(0xFFFD)) > 5)
        return false;
    if (candidate.isEmpty())
        return false;
    qsizetype counted = 0;
    for (const QChar c : candidate) {
        const char16_t u = c.unicode();
        if (u > 31 && u != 127)
            ++counted;
    }
    // Strictly more than 0.8: four printable units of five fail, five of six pass. Tabs and line
    // breaks count as unprintable, and the empty check above keeps the divisor from being zero.
    return double(counted) / double(candidate.size()) > 0.8;
}

std::optional<QString> tryDecode(const QString &text)
{
    if (!hasValidUrlEncoding(text))
        return std::nullopt;
    const QString lenient = manualDecodeURIComponent(text);
    if (isValidDecodeResult(text, lenient))
        return lenient;
    if (const std::optional<QString> strict = strictDecode(text);
        strict && isValidDecodeResult(text, *strict))
        return strict;
    return std::nullopt;
}

} // namespace url_codec
