#include "services/protocol/streaming_json.h"

#include "core/json.h"
#include "services/protocol/stream_readers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace streaming_json {

namespace {

// The open structure of a JSON text, scanned one UTF-16 unit at a time.
class Scanner
{
public:
    void step(char16_t c)
    {
        if (!m_string.step(c))
            return;
        if (c == u'{') {
            m_closers.append(u'}');
        } else if (c == u'[') {
            m_closers.append(u']');
        } else if ((c == u'}' || c == u']') && !m_closers.isEmpty() && m_closers.back() == c) {
            m_closers.chop(1);
        }
    }

    bool inString() const { return m_string.inString(); }
    // The closing characters still owed, innermost first.
    QString closers() const
    {
        QString reversed = m_closers;
        std::reverse(reversed.begin(), reversed.end());
        return reversed;
    }

private:
    QString m_closers;
    JsonStringState m_string;
};

Scanner scan(const QString &text)
{
    Scanner scanner;
    for (const QChar c : text)
        scanner.step(c.unicode());
    return scanner;
}

bool isZeroWidth(QChar c)
{
    return c == QChar(0xFEFF) || c == QChar(0x200B) || c == QChar(0x200C) || c == QChar(0x200D);
}

QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.first(end);
}

} // namespace

bool isValidJson(const QString &text)
{
    return json::parse(text).has_value();
}

QString completeStreamingJson(const QString &text)
{
    // Text that already parses needs no repair, and the repair could change its string values.
    if (isValidJson(text))
        return text;
    if (text.isEmpty())
        return u"{}"_s;
    QString repaired = text;
    if (const qsizetype brace = repaired.indexOf(u'{'); brace > 0)
        repaired.remove(0, brace);
    qsizetype zeroWidth = 0;
    while (zeroWidth < repaired.size() && isZeroWidth(repaired.at(zeroWidth)))
        ++zeroWidth;
    repaired = trimmedEnd(repaired.sliced(zeroWidth));
    return balanceBracketsAndQuotes(smartCompleteJson(repaired));
}

QString smartCompleteJson(const QString &text)
{
    QString completed = trimmedEnd(text);
    if (isValidJson(completed))
        return completed;
    const Scanner scanner = scan(completed);
    if (scanner.inString())
        completed.append(u'"');
    return completed + scanner.closers();
}

QString balanceBracketsAndQuotes(const QString &text)
{
    const Scanner scanner = scan(text);
    QString balanced = text;
    if (scanner.inString())
        balanced.append(u'"');
    // A comma left before a closer that is appended here goes in the same pass as the others.
    return removeTrailingCommas(balanced + scanner.closers());
}

QString removeTrailingCommas(const QString &text)
{
    QString result;
    result.reserve(text.size());
    Scanner scanner;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u',' && !scanner.inString()) {
            qsizetype next = i + 1;
            while (next < text.size() && text.at(next).isSpace())
                ++next;
            if (next < text.size() && (text.at(next) == u'}' || text.at(next) == u']')) {
                i = next - 1; // the white space goes with the comma
                continue;
            }
        }
        scanner.step(c.unicode());
        result.append(c);
    }
    return result;
}

} // namespace streaming_json
