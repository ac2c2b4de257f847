#include "services/chat_answer_decoding.h"

#include "services/protocol/chat_stream_decoder.h"

#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Not Qt's global pool: painting waits for its threads. At exit the steps not yet started are
// dropped and the running ones waited for.
struct DecodingPool
{
    DecodingPool()
    {
        pool.setObjectName(QStringLiteral("tavolune answers"));
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    }
    ~DecodingPool()
    {
        pool.clear();
        pool.waitForDone();
    }
    QThreadPool pool;
};

QThreadPool &decodingPool()
{
    static DecodingPool decoding;
    return decoding.pool;
}

} // namespace

std::shared_ptr<ChatAnswerDecoding>
ChatAnswerDecoding::create(QObject *owner, std::shared_ptr<ChatStreamDecoder> decoder)
{
    return std::shared_ptr<ChatAnswerDecoding>(new ChatAnswerDecoding(owner, std::move(decoder)));
}

ChatAnswerDecoding::ChatAnswerDecoding(QObject *owner, std::shared_ptr<ChatStreamDecoder> decoder)
    : m_owner(owner)
    , m_decoder(std::move(decoder))
{}

void ChatAnswerDecoding::feed(QByteArray bytes, Deliver deliver)
{
    push(Step{std::move(bytes), false, std::nullopt, std::move(deliver)});
}

void ChatAnswerDecoding::end(QByteArray rest, std::optional<QString> brokenBy, Deliver deliver)
{
    push(Step{std::move(rest), true, std::move(brokenBy), std::move(deliver)});
}

void ChatAnswerDecoding::push(Step step)
{
    m_steps.push_back(std::move(step));
    if (!m_busy)
        runSteps();
}

void ChatAnswerDecoding::runSteps()
{
    // A delivery may let go of every other owner of this object, the owner itself included.
    const std::shared_ptr<ChatAnswerDecoding> self = shared_from_this();
    while (!m_busy && !m_steps.empty()) {
        if (!m_owner) {
            m_steps.clear();
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        if (m_decoder->workFor(step.read, step.ending) <= kInlineBytes) {
            step.deliver(run(*m_decoder, step));
            continue;
        }
        m_busy = true;
        // The watcher dies with the owner, and with it the delivery.
        auto *watcher = new QFutureWatcher<QList<Json>>(m_owner);
        QObject::connect(watcher, &QFutureWatcherBase::finished, m_owner,
                         [self, watcher, deliver = step.deliver] {
                             watcher->deleteLater();
                             self->m_busy = false;
                             const QFuture<QList<Json>> done = watcher->future();
                             if (done.isCanceled() || done.resultCount() == 0)
                                 return; // dropped at exit
                             deliver(done.result());
                             self->runSteps();
                         });
        auto work = [decoder = m_decoder, step = std::move(step)] {
            return run(*decoder, step);
        };
        watcher->setFuture(QtConcurrent::run(&decodingPool(), std::move(work)));
    }
}

QList<Json> ChatAnswerDecoding::run(ChatStreamDecoder &decoder, const Step &step)
{
    QList<Json> events = decoder.feed(step.read);
    if (!step.ending
        || std::ranges::any_of(events, [](const Json &event) { return event.contains("error"); }))
        return events;
    // A normal end already read wins over a later break.
    if (step.brokenBy && !decoder.endedNormally())
        return events + QList<Json>{ChatStreamDecoder::errorEvent(*step.brokenBy)};
    return events + decoder.finish();
}
