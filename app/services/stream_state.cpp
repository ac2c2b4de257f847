#include "services/stream_state.h"

#include <QPointer>

void StreamState::endQuietly()
{
    if (m_finished)
        return;
    m_finished = true;
    release();
}

void StreamState::endWithFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    release();
    Q_EMIT finished(); // last: the listener may delete the stream here
}

void StreamState::endWithError(const Error &error)
{
    if (m_finished)
        return;
    QPointer<StreamState> self(this);
    Q_EMIT failed(error);
    if (self)
        endWithFinished();
}
