#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ChatStreamDecoder;

// Reads one chat-completion answer through its decoder, step by step in the order the reads came.
// A step with little to go through runs at once; one with much (a read that ends a line of
// megabytes, the end of a whole answer sent without streaming) runs on a worker thread, so the
// interface keeps turning meanwhile, and the steps after it wait their turn. Each step's events
// reach its callback on the owner's thread after those of every earlier step. Once the owner is
// destroyed nothing more is delivered; a step under way on the worker runs to its end on the
// decoder it holds. Made and used on the owner's thread only.
class ChatAnswerDecoding final : public std::enable_shared_from_this<ChatAnswerDecoding>
{
public:
    using Deliver = std::function<void(QList<Json> events)>;

    // A step that goes through at most this many bytes runs at once, on the owner's thread.
    static constexpr qsizetype kInlineBytes = 64 * 1024;

    static std::shared_ptr<ChatAnswerDecoding> create(QObject *owner,
                                                      std::shared_ptr<ChatStreamDecoder> decoder);

    // A read of the body.
    void feed(QByteArray bytes, Deliver deliver);
    // The body's end: its last read, and what broke the connection if it broke. The events end
    // the answer: the error that ended it, or none when it ended as the server meant (an answer
    // the server had ended stays whole when the connection breaks after it).
    void end(QByteArray rest, std::optional<QString> brokenBy, Deliver deliver);
    // Whether a step is under way on the worker.
    bool isBusy() const { return m_busy; }

private:
    struct Step
    {
        QByteArray read;
        bool ending = false;
        std::optional<QString> brokenBy;
        Deliver deliver;
    };

    ChatAnswerDecoding(QObject *owner, std::shared_ptr<ChatStreamDecoder> decoder);
    void push(Step step);
    void runSteps();
    static QList<Json> run(ChatStreamDecoder &decoder, const Step &step);

    QPointer<QObject> m_owner;
    std::shared_ptr<ChatStreamDecoder> m_decoder;
    std::deque<Step> m_steps;
    bool m_busy = false;
};
