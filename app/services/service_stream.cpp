#include "services/service_stream.h"

#include "core/clock.h"
#include "services/engine_stream.h"

#include <QDebug>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

QString Utf8ChunkDecoder::feed(const QByteArray &bytes)
{
    QByteArray data = m_carry.isEmpty() ? bytes : m_carry + bytes;
    m_carry.clear();
    // Hold back the first bytes of a character whose rest is still on its way.
    const qsizetype size = data.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = (byte & 0xE0) == 0xC0 ? 2
                : (byte & 0xF0) == 0xE0          ? 3
                : (byte & 0xF8) == 0xF0          ? 4
                                                 : 1;
        if (size - i < length) {
            m_carry = data.mid(i);
            data.truncate(i);
        }
        break;
    }
    return QString::fromUtf8(data);
}

QString Utf8ChunkDecoder::finish()
{
    // The carry is only ever the start of one character: it becomes one replacement character.
    if (m_carry.isEmpty())
        return QString();
    m_carry.clear();
    return QString(QChar::ReplacementCharacter);
}

NetworkChunkSource::NetworkChunkSource(QNetworkReply *reply)
    : m_reply(reply)
{
    reply->setParent(this);
}

NetworkChunkSource::~NetworkChunkSource() = default;

void NetworkChunkSource::start()
{
    connect(m_reply, &QNetworkReply::readyRead, this, &NetworkChunkSource::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &NetworkChunkSource::finish);
    // Bytes or the end may already be here; deliver them from the event loop like the rest.
    if (m_reply->isFinished())
        QMetaObject::invokeMethod(this, &NetworkChunkSource::finish, Qt::QueuedConnection);
    else if (m_reply->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &NetworkChunkSource::readAvailable, Qt::QueuedConnection);
}

void NetworkChunkSource::stop()
{
    m_stopped = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void NetworkChunkSource::readAvailable()
{
    if (m_stopped || !m_reply || m_reply->bytesAvailable() <= 0)
        return;
    Q_EMIT chunk(m_reply->readAll());
}

void NetworkChunkSource::finish()
{
    if (m_stopped)
        return;
    QPointer<NetworkChunkSource> self(this);
    readAvailable();
    if (self && !m_stopped) {
        m_stopped = true;
        Q_EMIT ended();
    }
}

ServiceStream::ServiceStream(QObject *parent)
    : StreamState(parent)
{
    m_overallTimer.setSingleShot(true);
    m_silenceTimer.setSingleShot(true);
    connect(&m_overallTimer, &QTimer::timeout, this, [this] {
        qDebug().noquote() << u"🔴 流式请求全局超时，强制结束"_s;
        cancel(u"Stream timeout after 5 minutes"_s);
    });
    connect(&m_silenceTimer, &QTimer::timeout, this, [this] {
        qDebug().noquote() << u"🔴 流式请求心跳超时，45秒无数据接收"_s;
        cancel(u"Stream heartbeat timeout"_s);
    });
}

ServiceStream::~ServiceStream()
{
    // The listener went away: stop reading and the timers, tell nobody.
    endQuietly();
}

void ServiceStream::cancel(const QString &reason)
{
    if (isFinished() || m_cancelled)
        return;
    m_cancelled = true;
    m_cancelReason = reason;
    end();
}

void ServiceStream::readBody(std::unique_ptr<ChunkSource> source, int maxChunks)
{
    if (isFinished() || m_source)
        return;
    m_pendingReply.clear(); // the source owns the reply from here
    m_source = std::move(source);
    m_maxChunks = maxChunks;
    connect(m_source.get(), &ChunkSource::chunk, this, &ServiceStream::onChunk);
    connect(m_source.get(), &ChunkSource::ended, this, &ServiceStream::onBodyEnded);
    m_overallTimer.start(intervals::scaled(kOverallLimit));
    m_silenceTimer.start(intervals::scaled(kSilenceLimit));
    m_source->start();
}

void ServiceStream::setPendingReply(QNetworkReply *reply)
{
    m_pendingReply = reply;
}

void ServiceStream::failBeforeBody(const Error &error, const QByteArray &body)
{
    if (isFinished())
        return;
    m_failureBody = body;
    endWithError(error);
}

void ServiceStream::end()
{
    endWithFinished();
}

void ServiceStream::onChunk(const QByteArray &bytes)
{
    if (m_cancelled) {
        // A chunk already on its way when the token was cancelled: dropped, the stream ends.
        qDebug().noquote() << u"🟡 流式请求已被取消"_s;
        end();
        return;
    }
    if (isFinished())
        return;
    m_silenceTimer.start(intervals::scaled(kSilenceLimit));
    if (++m_chunkCount > m_maxChunks) {
        qDebug().noquote() << u"🔴 流式请求chunk数量过多 ("_s + QString::number(m_chunkCount)
                        + u")，强制结束防止内存泄漏"_s;
        end();
        return;
    }
    const QString text = m_decoder.feed(bytes);
    if (!text.isEmpty())
        Q_EMIT item(text);
}

void ServiceStream::onBodyEnded()
{
    if (isFinished())
        return;
    QPointer<ServiceStream> self(this);
    const QString rest = m_decoder.finish();
    if (!rest.isEmpty())
        Q_EMIT item(rest);
    if (self)
        end();
}

void ServiceStream::release()
{
    m_overallTimer.stop();
    m_silenceTimer.stop();
    if (m_source) {
        m_source->stop();
        // It may be inside its own signal right now.
        m_source.release()->deleteLater();
    }
    releaseReply(m_pendingReply.data());
    m_pendingReply.clear();
    qDebug().noquote() << u"🧹 流式请求清理完成"_s;
}
