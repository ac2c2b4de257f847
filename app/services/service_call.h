#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/engine_stream.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class QNetworkReply;
class ServiceStream;

// A time limit of a call: when the interval passes, the line is printed (unless empty) and the
// call is cancelled with the reason.
struct CallLimit
{
    std::chrono::milliseconds interval;
    QString line;
    QString reason;
};

// The service side of one engine stream: its registry token, its service stream (or, for a
// direct call, its reply) and timers. A child of the engine stream, so it goes with it. UI thread
// only.
class ServiceCall final : public QObject
{
public:
    explicit ServiceCall(EngineStream *out);

    std::shared_ptr<CancelToken> token;
    QString endedLine; // printed with the chunk count when the answer is complete
    int chunks = 0;
    bool failed = false; // the service stream failed before its body

    void open(ApiClient &client, const QString &path, const Json &body, bool showToast);
    ServiceStream *stream() const { return m_stream.get(); }

    // A request sent directly instead of through the service: a cancellation aborts it.
    void watchReply(QNetworkReply *reply);

    void limit(const CallLimit &limit) { arm(m_overall, limit); }
    void silenceLimit(const CallLimit &limit);
    void resetSilence();

    // The answer is complete: the ended line, then the engine stream finishes.
    void end();

    // Stops reading and both timers. The service stream may be inside one of its signals, so it
    // goes on the next turn of the loop; nothing of it reaches this call any more.
    void stop();

private:
    void arm(QTimer &timer, const CallLimit &limit);

    EngineStream *m_out;
    std::unique_ptr<ServiceStream> m_stream;
    QPointer<QNetworkReply> m_reply;
    QTimer m_overall;
    QTimer m_silence;
    std::chrono::milliseconds m_silenceInterval{};
};

// What a stream through the service states besides how it reads the answer. A diagnostic line
// left empty is not printed.
struct ServiceCallSetup
{
    QString key{}; // of its cancel token
    QString path{};
    Json body{};
    bool showToast = false;
    std::optional<CallLimit> limit{};
    std::optional<CallLimit> silenceLimit{};
    QString cleanupLine{};
    QString cancelledLine{};
    QString endedLine{};
};

// How a stream through the service reads its answer: `chunk` takes each piece of text, `failure`
// the refusal that came instead of an answer, and `rest` sees the end of a whole answer (false
// when it ended the stream itself). Past `maxChunks` pieces, `tooMany` reports and the stream
// ends.
struct ServiceCallReading
{
    std::function<void(const QString &)> chunk;
    std::function<void(const Error &)> failure;
    std::function<bool()> rest;
    std::optional<int> maxChunks;
    std::function<void(int chunks)> tooMany;
};
