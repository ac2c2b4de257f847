#pragma once

#include "host_api/host_api_export.h"
#include "host_api/method_result.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <qcorotask.h>

#include <functional>
#include <memory>

struct MethodCall
{
    QString method;
    QVariant arguments; // null when the caller sent none
};

// The one answer a handler owes its caller. Copyable; the first send() wins, later ones are
// ignored. May be answered from any thread: the answer reaches the caller on the main thread.
// A call whose every reply copy is dropped unanswered is answered with the error "NO_REPLY".
class HOST_API_EXPORT MethodReply
{
public:
    struct State;
    explicit MethodReply(std::shared_ptr<State> state);

    void send(MethodResult result) const;
    void success(QVariant value = {}) const { send(MethodResult::success(std::move(value))); }
    void error(QString code, QString message = {}, QVariant details = {}) const
    {
        send(MethodResult::error(std::move(code), std::move(message), std::move(details)));
    }
    void notImplemented() const { send(MethodResult::notImplemented()); }

private:
    std::shared_ptr<State> m_state;
};

using MethodHandler = std::function<void(const MethodCall &call, MethodReply reply)>;

// Routes channel calls between App and Runner inside the one process. Handlers run on the
// main thread. Lives as long as the host window; main thread only (except MethodReply::send).
class HOST_API_EXPORT BinaryMessenger final : public QObject
{
    Q_OBJECT

public:
    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // An empty handler removes the channel's handler.
    void setHandler(const QString &channel, MethodHandler handler);

    // Calls a method; a channel without a handler answers "not implemented".
    QCoro::Task<MethodResult> invoke(QString channel, QString method, QVariant arguments = {});

private:
    QHash<QString, MethodHandler> m_handlers;
};

// A named channel over the messenger. Cheap to create and drop: the handler stays registered.
class HOST_API_EXPORT MethodChannel
{
public:
    MethodChannel(BinaryMessenger &messenger, QString name);

    const QString &name() const { return m_name; }
    void setMethodCallHandler(MethodHandler handler);
    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments = {}) const;

private:
    BinaryMessenger &m_messenger;
    QString m_name;
};
