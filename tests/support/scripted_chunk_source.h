#pragma once

#include "services/service_stream.h"

#include <QList>

// Delivers a fixed list of chunks at once when started, as a reply would one by one.
class ScriptedChunkSource final : public ChunkSource
{
public:
    explicit ScriptedChunkSource(QList<QByteArray> chunks) // shared, not copied
        : m_chunks(std::move(chunks))
    {}

    void start() override
    {
        for (const QByteArray &chunk : std::as_const(m_chunks)) {
            if (m_stopped)
                return;
            ++delivered;
            Q_EMIT this->chunk(chunk);
        }
        if (!m_stopped)
            Q_EMIT ended();
    }
    void stop() override { m_stopped = true; }

    int delivered = 0;

private:
    QList<QByteArray> m_chunks;
    bool m_stopped = false;
};
