#pragma once

#include <QString>

// Repairs the JSON object text of an answer that is still arriving, so that it can be parsed
// again after every piece: strings and brackets left open are closed and trailing commas
// removed. Text that already parses is left as it is. Pure functions; any thread.
namespace streaming_json {

QString completeStreamingJson(const QString &text);
// True when the text parses as one JSON value of any kind.
bool isValidJson(const QString &text);
// Closes an open string and the open brackets of the trimmed text, unless it already parses.
QString smartCompleteJson(const QString &text);
// Closes what is left open and drops every comma that stands before a closing bracket.
QString balanceBracketsAndQuotes(const QString &text);
// Drops every comma (with the white space after it) that stands before a closing bracket outside
// a string; string values keep their text.
QString removeTrailingCommas(const QString &text);

} // namespace streaming_json
