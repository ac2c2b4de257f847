#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Network reads keep none of the sender's write boundaries: a record may be split across reads
// and several records may arrive in one. These readers keep the unfinished tail of every read
// and hand out only whole records. One instance per stream; not thread-safe.

// Cuts text (QString) or bytes (QByteArray) at every line feed. A line feed never occurs inside a
// multi-byte UTF-8 character, so bytes can be cut before they are decoded.
template <typename Text>
class BasicLineReader
{
public:
    // Appends a read and returns the lines it completes, without their line feeds.
    QList<Text> feed(const Text &chunk)
    {
        // The carried-over tail holds no line feed: search only the new part.
        qsizetype end = m_buffer.size();
        m_buffer.append(chunk);
        QList<Text> lines;
        qsizetype start = 0;
        while ((end = m_buffer.indexOf(typename Text::value_type(u'\n'), end)) >= 0) {
            lines.append(m_buffer.mid(start, end - start));
            start = ++end;
        }
        m_buffer.remove(0, start);
        return lines;
    }

    // The unfinished last line; the streams drop it when the answer ends.
    const Text &pending() const { return m_buffer; }

private:
    Text m_buffer;
};

// Whether a scan of JSON text, one UTF-16 unit at a time, stands inside a string.
class JsonStringState
{
public:
    // True when the unit is structure: outside every string and not a quote.
    bool step(char16_t c)
    {
        if (m_escape) {
            m_escape = false;
        } else if (m_inString) {
            if (c == u'\\')
                m_escape = true;
            else if (c == u'"')
                m_inString = false;
        } else if (c == u'"') {
            m_inString = true;
        } else {
            return true;
        }
        return false;
    }
    bool inString() const { return m_inString; }

private:
    bool m_inString = false;
    bool m_escape = false;
};

// The most a service stream's reader keeps of an unfinished line or document (8 MB of UTF-16).
inline constexpr qsizetype kMaxPendingChars = 4 * 1024 * 1024;

// Newline-delimited JSON of the service streams: whole lines, trimmed, empty ones left out.
// A read that holds only white space is kept too, since its line feed may close a record. A line
// longer than the bound stops the reader: it keeps nothing more and hands out nothing after it.
class NdjsonReader
{
public:
    explicit NdjsonReader(qsizetype maxChars = kMaxPendingChars)
        : m_maxChars(maxChars)
    {}

    QStringList feed(const QString &chunk);
    const QString &pending() const { return m_lines.pending(); }
    bool overflowed() const { return m_overflowed; }

private:
    BasicLineReader<QString> m_lines;
    qsizetype m_maxChars = kMaxPendingChars;
    bool m_overflowed = false;
};

// Answers that send one JSON document per write (Baidu through the service, learning mode).
// Cuts at the end of every top-level object or array, whatever the reads look like. Text
// between documents that starts none runs to the next line feed or brace and comes out as it
// is, so that the caller reports it as not JSON. A document longer than the bound stops the
// reader as a line does the NDJSON reader.
class JsonDocumentReader
{
public:
    explicit JsonDocumentReader(qsizetype maxChars = kMaxPendingChars)
        : m_maxChars(maxChars)
    {}

    QStringList feed(const QString &chunk);
    // The end of the answer: whatever is left, trimmed (an unfinished document), or empty.
    QString finish();
    bool overflowed() const { return m_overflowed; }

private:
    enum class State {
        Between,
        Document,
        Loose
    };

    QString m_buffer;
    qsizetype m_scanned = 0; // m_buffer before this index has been scanned
    qsizetype m_start = 0; // where the piece under scan begins
    State m_state = State::Between;
    int m_depth = 0;
    JsonStringState m_string;
    qsizetype m_maxChars = kMaxPendingChars;
    bool m_overflowed = false;
};

// One event of a server-sent event stream: its name (the "event:" field, empty when the stream
// names none) and its data.
struct SseEvent
{
    QString name;
    QString data;

    bool operator==(const SseEvent &) const = default;
};

// Server-sent events as the SSE standard reads them: a byte-order mark may open the stream, lines
// end in CRLF, LF or a bare CR, comments and unknown fields are left out, and the lines of a
// "data:" field spread over several lines are joined with line feeds. The blank after the colon is
// optional and every value is trimmed. Chat servers also write one JSON text per "data:" line
// without the blank line that should end the event: data that is a whole JSON text (or no JSON at
// all) is handed out at the end of its line, and only an opened object or array waits for the
// lines that close it. An "error:" field (llama.cpp) is handed out at once as an event named
// "error". A line or an event's data longer than the bound stops the reader: it keeps nothing
// more and hands out nothing after it.
class SseEventReader
{
public:
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;

    explicit SseEventReader(qsizetype maxBytes = kMaxBytes)
        : m_maxBytes(maxBytes)
    {}

    QList<SseEvent> feed(const QByteArray &bytes);
    bool overflowed() const { return m_overflowed; }
    // What the reader holds of an unfinished line and event: the read that ends them goes
    // through it again.
    qsizetype pendingBytes() const { return m_buffer.size() + m_data.size(); }

private:
    void readLine(QByteArrayView line, QList<SseEvent> &events);
    void addData(const QString &value, QList<SseEvent> &events);
    // Scans more of the event's data; true once its outermost object or array has closed.
    bool closesJson(QStringView text);
    void dispatch(QList<SseEvent> &events);
    void overflow();

    qsizetype m_maxBytes = kMaxBytes;
    bool m_overflowed = false;
    QByteArray m_buffer; // the unfinished last line
    bool m_started = false; // the opening byte-order mark has been looked for
    bool m_afterCarriageReturn = false; // the last read ended in CR: a line feed next is its pair
    QString m_name; // of the event being read
    QString m_data;
    bool m_hasData = false;
    int m_depth = 0; // of the open JSON text in m_data
    JsonStringState m_string;
};
