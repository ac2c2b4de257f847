#include "services/protocol/stream_readers.h"

using namespace Qt::StringLiterals;

QStringList NdjsonReader::feed(const QString &chunk)
{
    QStringList lines;
    if (m_overflowed)
        return lines;
    for (const QString &line : m_lines.feed(chunk)) {
        // A line that ended in this read counts as much as one still open.
        if (line.size() > m_maxChars) {
            m_overflowed = true;
            break;
        }
        QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(std::move(trimmed));
    }
    if (m_overflowed || m_lines.pending().size() > m_maxChars) {
        m_overflowed = true;
        m_lines = BasicLineReader<QString>();
    }
    return lines;
}

QStringList JsonDocumentReader::feed(const QString &chunk)
{
    QStringList documents;
    if (m_overflowed)
        return documents;
    m_buffer.append(chunk);
    bool oversized = false;
    const auto take = [&](qsizetype end) {
        // A document that ended in this read counts as much as one still open.
        if (end - m_start > m_maxChars) {
            oversized = true;
            return;
        }
        QString piece = m_buffer.mid(m_start, end - m_start).trimmed();
        if (!piece.isEmpty())
            documents.append(std::move(piece));
        m_start = end;
    };

    for (qsizetype i = m_scanned; i < m_buffer.size() && !oversized; ++i) {
        const char16_t c = m_buffer.at(i).unicode();
        switch (m_state) {
        case State::Between:
            if (c == u'{' || c == u'[') {
                m_state = State::Document;
                m_depth = 1;
                m_start = i;
            } else if (!QChar::isSpace(c)) {
                m_state = State::Loose;
                m_start = i;
            }
            break;
        case State::Loose:
            if (c == u'\n') {
                take(i + 1);
                m_state = State::Between;
            } else if (c == u'{' || c == u'[') {
                take(i);
                m_state = State::Document;
                m_depth = 1;
            }
            break;
        case State::Document:
            if (!m_string.step(c))
                break;
            if (c == u'{' || c == u'[') {
                ++m_depth;
            } else if ((c == u'}' || c == u']') && --m_depth == 0) {
                take(i + 1);
                m_state = State::Between;
            }
            break;
        }
    }

    if (m_state == State::Between)
        m_start = m_buffer.size();
    m_buffer.remove(0, m_start);
    m_start = 0;
    m_scanned = m_buffer.size();
    if (oversized || m_buffer.size() > m_maxChars) {
        const qsizetype bound = m_maxChars;
        *this = JsonDocumentReader(bound);
        m_overflowed = true;
    }
    return documents;
}

QString JsonDocumentReader::finish()
{
    if (m_overflowed)
        return QString();
    QString rest = m_buffer.trimmed();
    *this = JsonDocumentReader(m_maxChars);
    return rest;
}

QList<SseEvent> SseEventReader::feed(const QByteArray &bytes)
{
    QList<SseEvent> events;
    if (m_overflowed)
        return events;
    qsizetype at = m_buffer.size(); // the carried-over tail holds no line end
    m_buffer.append(bytes);
    if (!m_started) {
        static constexpr QByteArrayView kByteOrderMark = "\xef\xbb\xbf";
        if (m_buffer.size() < kByteOrderMark.size() && kByteOrderMark.startsWith(m_buffer))
            return events; // perhaps the start of one
        m_started = true;
        if (m_buffer.startsWith(kByteOrderMark))
            m_buffer.remove(0, kByteOrderMark.size());
        at = 0;
    }
    qsizetype start = 0;
    if (m_afterCarriageReturn && !m_buffer.isEmpty()) {
        // The tail is empty: a line ended at the CR that ended the last read.
        m_afterCarriageReturn = false;
        if (m_buffer.front() == '\n')
            start = at = 1;
    }
    // Lines are read where they lie in the buffer: most of a stream is "data: " lines, and
    // copying each one out before decoding it doubled the reader's work.
    const QByteArrayView buffer(m_buffer);
    while (at < buffer.size()) {
        const qsizetype lineFeed = buffer.indexOf('\n', at);
        const QByteArrayView searched =
                buffer.sliced(at, (lineFeed < 0 ? buffer.size() : lineFeed) - at);
        const qsizetype carriageReturn = searched.indexOf('\r');
        const qsizetype end = carriageReturn >= 0 ? at + carriageReturn : lineFeed;
        if (end < 0)
            break;
        // A line that ended in this read counts as much as one still open.
        if (end - start > m_maxBytes) {
            overflow();
            return events;
        }
        readLine(buffer.sliced(start, end - start), events);
        if (m_overflowed)
            return events;
        at = end + 1;
        if (buffer.at(end) == '\r') {
            if (at == buffer.size())
                m_afterCarriageReturn = true;
            else if (buffer.at(at) == '\n')
                ++at;
        }
        start = at;
    }
    m_buffer.remove(0, start);
    if (m_buffer.size() > m_maxBytes)
        overflow(); // a line without end
    return events;
}

void SseEventReader::overflow()
{
    m_overflowed = true;
    m_buffer = QByteArray();
    m_data = QString();
    m_hasData = false;
}

void SseEventReader::readLine(QByteArrayView line, QList<SseEvent> &events)
{
    if (line.isEmpty()) {
        dispatch(events);
        m_name.clear();
        return;
    }
    if (line.front() == ':')
        return; // a comment
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return; // a field without a value: none the streams use
    const QByteArrayView field = line.first(colon);
    // Gateways and servers write "data:{…}" as often as "data: {…}"; the value is trimmed anyway.
    if (field == "data") {
        addData(QString::fromUtf8(line.sliced(colon + 1)).trimmed(), events);
    } else if (field == "event") {
        m_name = QString::fromUtf8(line.sliced(colon + 1)).trimmed();
    } else if (field == "error") {
        dispatch(events);
        QString value = QString::fromUtf8(line.sliced(colon + 1)).trimmed();
        if (!value.isEmpty())
            events.append(SseEvent{u"error"_s, std::move(value)});
    }
}

void SseEventReader::addData(const QString &value, QList<SseEvent> &events)
{
    if (!m_hasData) {
        if (value.isEmpty())
            return;
        m_data = value;
        m_hasData = true;
        m_depth = 0;
        m_string = JsonStringState();
        if (!value.startsWith(u'{') && !value.startsWith(u'[')) {
            dispatch(events);
            return;
        }
    } else {
        // Two bytes a UTF-16 unit: the bound counts what the data holds in memory.
        if ((m_data.size() + value.size() + 1) * 2 > m_maxBytes) {
            overflow(); // an event that never closes
            return;
        }
        m_data += u'\n' + value;
    }
    if (closesJson(value))
        dispatch(events);
}

bool SseEventReader::closesJson(QStringView text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (!m_string.step(unit))
            continue;
        if (unit == u'{' || unit == u'[')
            ++m_depth;
        else if ((unit == u'}' || unit == u']') && --m_depth == 0)
            return true;
    }
    return false;
}

void SseEventReader::dispatch(QList<SseEvent> &events)
{
    if (!m_hasData)
        return;
    events.append(SseEvent{m_name, std::exchange(m_data, QString())});
    m_hasData = false;
}
