#include "pages/url_codec/url_codec.h"

#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace url_codec {

namespace {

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

QString encodeComponent(const QString &text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            out.append(QChar(char16_t(byte)));
        } else {
            out.append(u'%');
            out.append(QLatin1Char(kHex[byte >> 4]));
            out.append(QLatin1Char(kHex[byte & 0xF]));
        }
    }
    return out;
}

QString encodeRange(const QString &text, qsizetype start, qsizetype end)
{
    return text.left(start) + encodeComponent(text.mid(start, end - start)) + text.mid(end);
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
        if (i + 5 < text.size() && text.at(i) == u'\\' && text.at(i + 1) == u'u') {
            const int code = hexAt(text, i + 2, 4);
            if (code >= 0) {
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
        if (c.unicode() <= 255) {
            bytes.append(char(c.unicode()));
            i += 1;
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            bytes.append(s.mid(i, 2).toUtf8());
            i += 2;
        } else {
            // toUtf8 writes U+FFFD for an unpaired surrogate.
            bytes.append(QString(c).toUtf8());
            i += 1;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
