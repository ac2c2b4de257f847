#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Percent-encoding and the lenient, layer-by-layer decoding of the URL tool page.
namespace url_codec {

// encodeURIComponent: UTF-8 bytes, letters, digits and -_.!~*'() kept, the rest as %XX (upper
// case); a space is %20. A lone surrogate has no UTF-8 form and fails ("URI malformed").
Result<QString> encodeComponent(const QString &text);
// `text` with [start, end) replaced by its encoding.
Result<QString> encodeRange(const QString &text, qsizetype start, qsizetype end);

// Whether `text` holds "%" followed by two hexadecimal digits.
bool hasValidUrlEncoding(const QString &text);
// "\uXXXX" escapes written as their characters; broken ones kept.
QString decodeUnicodeEscapes(const QString &text);
// Byte-wise decoding: escapes as bytes, code units up to 255 as bytes (Latin-1 read back as
// UTF-8), the rest as UTF-8 (a lone surrogate as U+FFFD); malformed sequences become U+FFFD.
QString manualDecodeURIComponent(const QString &text);
// UTF-8 as a browser reads it: each maximal malformed subpart, also one cut off at the end,
// becomes one U+FFFD.
QString decodeUtf8Lossy(const QByteArray &bytes);
// decodeURIComponent: ASCII only, every "%" escaped fully, well-formed UTF-8; none otherwise.
std::optional<QString> strictDecode(const QString &text);
// Whether `candidate` is a plausible decoding of `input`.
bool isValidDecodeResult(const QString &input, const QString &candidate);
// The lenient decoding, then the strict one; none when neither is plausible.
std::optional<QString> tryDecode(const QString &text);

} // namespace url_codec
