#pragma once

#include "core/result.h"
#include "services/stream_state.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class QNetworkReply;

// Decodes UTF-8 that arrives in pieces: a character split between two pieces comes out whole
// with the second; malformed sequences become U+FFFD.
class Utf8ChunkDecoder
{
public:
    QString feed(const QByteArray &bytes);
    // The end of the input: an incomplete character left over becomes U+FFFD.
    QString finish();

private:
    QByteArray m_carry;
};

// The body of one streamed answer, delivered chunk by chunk as it arrives. The network source
// wraps a reply; tests script their own sources.
class ChunkSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Begins delivering; called once, after the signals are connected.
    virtual void start() = 0;
    // Stops reading at once; no signal follows.
    virtual void stop() = 0;

Q_SIGNALS:
    void chunk(const QByteArray &bytes);
    // The body is over, complete or broken off: either way the stream ends without an error.
    void ended();
};

// Reads the body of a reply that answered with a success status.
class NetworkChunkSource final : public ChunkSource
{
    Q_OBJECT

public:
    explicit NetworkChunkSource(QNetworkReply *reply); // takes the reply over
    ~NetworkChunkSource() override;

    void start() override;
    void stop() override;

private:
    void readAvailable();
    void finish();

    QPointer<QNetworkReply> m_reply;
    bool m_stopped = false;
};

// One streamed service call as its listener sees it: `item` for each piece of decoded text,
// `failed` when the call failed before its body arrived, and `finished` exactly once at the end
// (after `failed`, if any). The body is read under an overall limit, a silence limit and a chunk
// limit; a limit, a cancellation or a broken body ends the stream without an error. Destroying
// the stream stops the reading and both timers at once. UI thread only; owned by the caller.
class ServiceStream final : public StreamState
{
    Q_OBJECT

public:
    static constexpr int kMaxChunks = 5000;
    static constexpr std::chrono::milliseconds kOverallLimit = std::chrono::seconds(300);
    static constexpr std::chrono::milliseconds kSilenceLimit = std::chrono::seconds(45);

    explicit ServiceStream(QObject *parent = nullptr);
    ~ServiceStream() override;

    // The caller's cancel token: ends the stream quietly.
    void cancel(const QString &reason = QString());
    bool isCancelled() const { return m_cancelled; }
    // Why it was cancelled: the caller's reason or the limit that fired.
    const QString &cancelReason() const { return m_cancelReason; }
    bool isReadingBody() const { return m_source != nullptr; }

    // Reads a body from the source under the limits. Tests may pass a lower chunk limit.
    void readBody(std::unique_ptr<ChunkSource> source, int maxChunks = kMaxChunks);
    // The request whose answer has not begun yet; a cancellation aborts it.
    void setPendingReply(QNetworkReply *reply);
    // Ends the stream with an error (before any body arrived); `body` is the refusal's answer.
    void failBeforeBody(const Error &error, const QByteArray &body = QByteArray());
    // The answer body of the refusal that failed the stream (empty when there was none).
    const QByteArray &failureBody() const { return m_failureBody; }
    // Ends the stream without an error.
    void end();

Q_SIGNALS:
    void item(const QString &text);

private:
    void onChunk(const QByteArray &bytes);
    void onBodyEnded();
    // Stops reading, both timers and a request still waiting for its answer.
    void release() override;

    std::unique_ptr<ChunkSource> m_source;
    QPointer<QNetworkReply> m_pendingReply;
    Utf8ChunkDecoder m_decoder;
    QTimer m_overallTimer;
    QTimer m_silenceTimer;
    QString m_cancelReason;
    QByteArray m_failureBody;
    int m_maxChunks = kMaxChunks;
    int m_chunkCount = 0;
    bool m_cancelled = false;
};
