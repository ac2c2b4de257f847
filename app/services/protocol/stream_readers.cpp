#include "services/protocol/stream_readers.h"

QStringList NdjsonReader::feed(const QString &chunk)
{
    QStringList lines;
    for (const QString &line : m_lines.feed(chunk)) {
        QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(std::move(trimmed));
    }
    return lines;
}

QStringList JsonDocumentReader::feed(const QString &chunk)
{
    m_buffer.append(chunk);
    QStringList documents;
    const auto take = [&](qsizetype end) {
        QString piece = m_buffer.mid(m_start, end - m_start).trimmed();
        if (!piece.isEmpty())
            documents.append(std::move(piece));
        m_start = end;
    };

    for (qsizetype i = m_scanned; i < m_buffer.size(); ++i) {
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
    return documents;
}

QString JsonDocumentReader::finish()
{
    QString rest = m_buffer.trimmed();
    *this = JsonDocumentReader();
    return rest;
}

QStringList SseDataReader::feed(const QByteArray &bytes)
{
    // Gateways and servers write "data:{…}" as often as "data: {…}"; the value is trimmed anyway.
    static constexpr QByteArrayView kDataField = "data:";
    // Lines are read where they lie in the buffer: most of a stream is "data: " lines, and
    // copying each one out before decoding it doubled the reader's work.
    qsizetype end = m_buffer.size(); // the carried-over tail holds no line feed
    m_buffer.append(bytes);
    const QByteArrayView buffer(m_buffer);
    QStringList data;
    qsizetype start = 0;
    while ((end = buffer.indexOf('\n', end)) >= 0) {
        const QByteArrayView line = buffer.sliced(start, end - start);
        if (line.startsWith(kDataField))
            data.append(QString::fromUtf8(line.sliced(kDataField.size())).trimmed());
        start = ++end;
    }
    m_buffer.remove(0, start);
    return data;
}
