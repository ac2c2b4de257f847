#pragma once

#include "core/detach.h"
#include "core/result.h"

#include <QFuture>
#include <QObject>
#include <QTimer>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace db {

// The error of an operation that did not finish within `limit`.
Error timedOut(std::chrono::milliseconds limit);

// Settles once: when the awaited work ends or when its time is up, whichever comes first.
// UI thread only.
class Deadline final : public QObject
{
    Q_OBJECT

public:
    bool isSettled() const { return m_settled; }
    void settle();

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

namespace detail {

template <typename T>
struct Race
{
    std::shared_ptr<Deadline> deadline{new Deadline, [](Deadline *d) {
                                           d->deleteLater();
                                       }};
    std::optional<T> value;
};

template <typename T>
QCoro::Task<> feed(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    T value = co_await std::move(task);
    if (race->deadline->isSettled())
        co_return; // too late: the caller has moved on
    race->value = std::move(value);
    race->deadline->settle();
}

template <typename T>
QCoro::Task<T> fromFuture(QFuture<T> future)
{
    co_return co_await future;
}

} // namespace detail

// Waits for `task` at most `limit`; nullopt when the time ran out. The task itself is not
// stopped: it may still finish later, and its result is then dropped.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<detail::Race<T>>();
    Deadline *deadline = race->deadline.get();
    QTimer::singleShot(limit, deadline, &Deadline::settle);
    core::detach(detail::feed(std::move(task), race)); // holds the race until the task ends
    if (!deadline->isSettled())
        co_await qCoro(deadline, &Deadline::settled);
    co_return std::move(race->value);
}

template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(QFuture<T> future, std::chrono::milliseconds limit)
{
    return awaitWithin(detail::fromFuture(std::move(future)), limit);
}

} // namespace db
