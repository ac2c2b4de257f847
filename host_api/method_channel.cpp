#include "host_api/method_channel.h"

#include <QMetaObject>
#include <QPointer>
#include <qcorosignal.h>

#include <atomic>

using namespace Qt::StringLiterals;

MethodResult MethodResult::success(QVariant value)
{
    MethodResult result;
    result.m_kind = Kind::Value;
    result.m_value = std::move(value);
    return result;
}

MethodResult MethodResult::error(QString code, QString message, QVariant details)
{
    MethodResult result;
    result.m_kind = Kind::Error;
    result.m_code = std::move(code);
    result.m_message = std::move(message);
    result.m_details = std::move(details);
    return result;
}

MethodResult MethodResult::notImplemented()
{
    return {};
}

namespace {

// Lives on the main thread; carries the answer back to the awaiting caller.
class PendingCall final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void answered(const MethodResult &result);
};

} // namespace

struct MethodReply::State
{
    explicit State(PendingCall *pending)
        : pending(pending)
    {}
    ~State()
    {
        if (!answered.exchange(true))
            deliver(MethodResult::error(u"NO_REPLY"_s, u"the handler dropped the call unanswered"_s));
    }

    void deliver(MethodResult result)
    {
        // A queued call is safe from any thread; it is dropped if the caller is gone.
        QMetaObject::invokeMethod(
                pending.data(),
                [target = pending, result = std::move(result)] {
                    if (target)
                        Q_EMIT target->answered(result);
                },
                Qt::QueuedConnection);
    }

    QPointer<PendingCall> pending;
    std::atomic_bool answered = false;
};

MethodReply::MethodReply(std::shared_ptr<State> state)
    : m_state(std::move(state))
{}

void MethodReply::send(MethodResult result) const
{
    if (m_state->answered.exchange(true))
        return;
    m_state->deliver(std::move(result));
}

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<MethodResult>();
}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::setHandler(const QString &channel, MethodHandler handler)
{
    if (!handler) {
        m_handlers.remove(channel);
        return;
    }
    m_handlers.insert(channel, std::move(handler));
}

QCoro::Task<MethodResult> BinaryMessenger::invoke(QString channel, QString method,
                                                  QVariant arguments)
{
    const auto handler = m_handlers.constFind(channel);
    if (handler == m_handlers.constEnd())
        co_return MethodResult::notImplemented();

    // Owned here; a handler that answers later from a worker thread finds it through a QPointer.
    std::unique_ptr<PendingCall> pending = std::make_unique<PendingCall>();
    MethodReply reply(std::make_shared<MethodReply::State>(pending.get()));
    // Copy the handler: it may replace itself while running.
    const MethodHandler run = *handler;
    run(MethodCall{std::move(method), std::move(arguments)}, std::move(reply));
    auto answering = qCoro(pending.get(), &PendingCall::answered);
    const MethodResult result = co_await std::move(answering);
    co_return result;
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{}

void MethodChannel::setMethodCallHandler(MethodHandler handler)
{
    m_messenger.setHandler(m_name, std::move(handler));
}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    return m_messenger.invoke(m_name, std::move(method), std::move(arguments));
}

#include "method_channel.moc"
