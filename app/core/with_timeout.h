#pragma once

#include "core/detach.h"

#include <QFuture>
#include <QObject>
#include <QTimer>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace core {

namespace detail {

// Carries a task's result to whoever still waits for it.
class TimeoutRelay final : public QObject
{
    Q_OBJECT

public:
    bool done = false;

Q_SIGNALS:
    void finished();
};

template <typename T>
struct TimeoutSlot
{
    TimeoutRelay relay;
    std::optional<T> value;
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<TimeoutSlot<T>> slot)
{
    slot->value = co_await std::move(task);
    slot->relay.done = true;
    Q_EMIT slot->relay.finished();
}

template <typename T>
QCoro::Task<T> fromFuture(QFuture<T> future)
{
    co_return co_await future;
}

} // namespace detail

// Waits for a task at most `limit`; nullopt when the limit passed first. The task itself runs on
// to its end, so everything it uses must outlive it.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto slot = std::make_shared<detail::TimeoutSlot<T>>();
    detach(detail::runInto(std::move(task), slot));
    if (!slot->relay.done)
        co_await qCoro(&slot->relay, &detail::TimeoutRelay::finished, limit);
    if (!slot->relay.done)
        co_return std::nullopt;
    co_return std::move(slot->value);
}

// The same for work running on another thread; the work is not stopped either.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QFuture<T> future, std::chrono::milliseconds limit)
{
    return withTimeout(detail::fromFuture(std::move(future)), limit);
}

} // namespace core
