#include "services/service_call.h"

#include "core/clock.h"
#include "core/print.h"
#include "services/api_client.h"
#include "services/service_stream.h"

#include <QNetworkReply>

using namespace Qt::StringLiterals;
using core::print;

ServiceCall::ServiceCall(EngineStream *out)
    : QObject(out)
    , m_out(out)
{
    m_overall.setSingleShot(true);
    m_silence.setSingleShot(true);
}

void ServiceCall::open(ApiClient &client, const QString &path, const Json &body, bool showToast)
{
    m_stream = client.postStream(path, body, showToast);
    QPointer<ServiceStream> stream(m_stream.get());
    token->onCancel([stream](const QString &reason) {
        if (stream)
            stream->cancel(reason);
    });
}

void ServiceCall::watchReply(QNetworkReply *reply)
{
    m_reply = reply;
    token->onCancel([reply = m_reply](const QString &) {
        if (reply)
            reply->abort();
    });
}

void ServiceCall::silenceLimit(const CallLimit &limit)
{
    m_silenceInterval = limit.interval;
    arm(m_silence, limit);
}

void ServiceCall::resetSilence()
{
    if (m_silence.isActive())
        m_silence.start(intervals::scaled(m_silenceInterval));
}

void ServiceCall::end()
{
    if (!endedLine.isEmpty())
        print(endedLine + u"，共处理 "_s + QString::number(chunks) + u" 个chunks"_s);
    m_out->finish();
}

void ServiceCall::stop()
{
    m_overall.stop();
    m_silence.stop();
    if (ServiceStream *stream = m_stream.release()) {
        stream->disconnect();
        stream->deleteLater();
    }
    releaseReply(m_reply.data());
    m_reply.clear();
}

void ServiceCall::arm(QTimer &timer, const CallLimit &limit)
{
    connect(&timer, &QTimer::timeout, this, [this, line = limit.line, reason = limit.reason] {
        if (!line.isEmpty())
            print(line);
        if (!token->isCancelled())
            token->cancel(reason);
    });
    timer.start(intervals::scaled(limit.interval));
}
