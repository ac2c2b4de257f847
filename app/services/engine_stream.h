#pragma once

#include "core/result.h"
#include "services/stream_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Lets go of a request's reply, which may be inside one of its own signals right now: nothing
// more reaches its listeners, it belongs to nobody, and it is aborted and deleted from the event
// loop. Null is ignored.
void releaseReply(QNetworkReply *reply);

// What a running engine request is cancelled through. Cancelling runs the request's hooks once
// (they abort its connection) and keeps the reason; later cancels change nothing. Shared by the
// request and the registry that may cancel it; UI thread only.
class CancelToken
{
public:
    bool isCancelled() const { return m_cancelled; }
    const QString &reason() const { return m_reason; }
    void cancel(const QString &reason);
    void onCancel(std::function<void(const QString &)> hook);

private:
    std::vector<std::function<void(const QString &)>> m_hooks;
    QString m_reason;
    bool m_cancelled = false;
};

// The cancel tokens of the running requests of one service instance, in insertion order, keyed
// by engine id (or "image_recognition_" and the image key). UI thread only.
class CancelRegistry
{
public:
    // Cancels a live token under the key with `Engine <key> new request`, then registers a new one.
    std::shared_ptr<CancelToken> create(const QString &key);
    // Removes the entry only while it still holds this token: a newer request keeps its own.
    void release(const QString &key, const std::shared_ptr<CancelToken> &token);
    // Cancels every live token with the reason and empties the registry.
    void cancelAll(const QString &reason);
    std::shared_ptr<CancelToken> find(const QString &key) const;
    bool isEmpty() const { return m_entries.empty(); }

private:
    std::vector<std::pair<QString, std::shared_ptr<CancelToken>>> m_entries;
};

// One engine request as its listener sees it: items, then `finished` exactly once (after
// `failed`, if the stream ends with an error). A cancelled request ends without an error. The
// clean-up given by the producer runs exactly once on every path, also when the listener stops
// listening (`stop()`) or destroys the stream. Owned by the listener; UI thread only.
class EngineStream : public StreamState
{
    Q_OBJECT

public:
    using StreamState::StreamState;
    ~EngineStream() override;

    // The listener stops listening: nothing more is delivered, the request stops.
    void stop() { endQuietly(); }

    // Producer side.
    void setCleanup(std::function<void()> cleanup) { m_cleanup = std::move(cleanup); }
    void finish() { endWithFinished(); }
    void fail(const Error &error) { endWithError(error); }

private:
    void release() override;

    std::function<void()> m_cleanup;
};

// An engine stream whose items are records of one type (or event texts).
template <typename T>
class ResultStream final : public EngineStream
{
public:
    using Listener = std::function<void(const T &)>;
    using EngineStream::EngineStream;

    void onItem(Listener listener) { m_listener = std::move(listener); }
    void emitItem(const T &item)
    {
        if (!isFinished() && m_listener)
            m_listener(item);
    }

private:
    Listener m_listener;
};

// Runs the start of a stream on the next turn of the event loop, once the caller has connected.
// A stream whose service is gone by then ends without an error; a stream already destroyed is
// not started.
template <typename Function>
void startLater(QObject *service, EngineStream *stream, Function start)
{
    QMetaObject::invokeMethod(
            stream,
            [service = QPointer<QObject>(service), stream, start = std::move(start)]() mutable {
                if (service)
                    start();
                else
                    stream->finish();
            },
            Qt::QueuedConnection);
}
