#pragma once

#include <qcorotask.h>

namespace core {

// Starts a task nobody waits for. Whatever escapes it is printed as an uncaught asynchronous
// error and counts as handled. Use only where the task's objects outlive it.
void detach(QCoro::Task<> task);

template <typename T>
void detach(QCoro::Task<T> task)
{
    detach([](QCoro::Task<T> inner) -> QCoro::Task<> {
        co_await std::move(inner);
    }(std::move(task)));
}

// How many detached tasks have not ended yet: tests wait for the work they started to end
// before its objects go.
int detachedTasksRunning();

// Prints the uncaught-asynchronous-error lines ("🔴 …" and the stack line).
void printUncaughtAsyncError(const char *what);

} // namespace core
