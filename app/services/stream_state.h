#pragma once

#include "core/result.h"

#include <QObject>

// How a stream ends, shared by the engine and the service streams: `finished` exactly once, after
// `failed` when it ends with an error, or nothing at all when its listener stops listening or
// destroys it. What the stream holds is released once, on the first of these ends; every later
// end changes nothing. UI thread only.
class StreamState : public QObject
{
    Q_OBJECT

public:
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void failed(const Error &error);
    void finished();

protected:
    using QObject::QObject;

    // Lets go of what the stream holds; runs on the first end only. A derived stream calls
    // endQuietly() from its own destructor, while this still reaches its override.
    virtual void release() = 0;

    // The listener stopped listening or is destroying the stream: nobody is told.
    void endQuietly();
    void endWithFinished();
    void endWithError(const Error &error);

private:
    bool m_finished = false;
};
