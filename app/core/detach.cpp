#include "core/detach.h"

#include <QDebug>
#include <QString>

#include <atomic>
#include <exception>

namespace core {

namespace {

std::atomic<int> s_running = 0;

QCoro::Task<> guard(QCoro::Task<> task)
{
    ++s_running;
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        printUncaughtAsyncError(e.what());
    } catch (...) {
        printUncaughtAsyncError("unknown error");
    }
    --s_running;
}

} // namespace

int detachedTasksRunning()
{
    return s_running.load();
}

void detach(QCoro::Task<> task)
{
    // Tasks start eagerly; the guard keeps running after its Task handle is dropped.
    [[maybe_unused]] auto running = guard(std::move(task));
}

void printUncaughtAsyncError(const char *what)
{
    qDebug().noquote() << QStringLiteral("🔴 未捕获的异步错误: ") + QString::fromUtf8(what);
    qDebug().noquote() << QStringLiteral("堆栈: (不可用)");
}

} // namespace core
