#pragma once

#include "core/detach.h"

#include <QObject>
#include <QTimer>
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

} // namespace core
