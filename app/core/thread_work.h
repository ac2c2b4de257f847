#pragma once

// Work handed to other threads, and how its result comes back.
//
// The rule: a result comes back only to an object that still exists, and whether it still exists
// is decided on that object's own (interface) thread. Either
//   - deliverOnObject(future, receiver, callback): a QFutureWatcher parented to the receiver, so
//     the watcher, and with it the delivery, dies with the receiver; or
//   - a coroutine that co_awaits the future (QCoro resumes it on its own thread) and checks a
//     QPointer, or a run number, before it touches anything that can be gone.
// Never QFuture::then(context, ...) with a context that can die first: Qt 6.4 looks at the
// context on the worker thread (an assertion in debug builds) and invokes on it whether it lives
// or not. The work itself runs to its end whatever happens to the receiver: it holds copies, or
// what lives until exit, never the receiver.
//
// Work that can take long (key derivations, reading or decoding pictures, walking folders) runs
// on workPool(), never on Qt's global pool: painting uses that one (a drop shadow's blur waits
// for its threads), and one of our jobs there would stall the interface.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace core {

// Our own pool for long work: fewer threads than the machine has cores, so that the interface
// thread keeps one, and each with a smaller share of the processor than the interface thread.
// Lives until exit, which drops its queued jobs and waits for the running ones.
QThreadPool &workPool();

// Runs `work` on workPool().
template <typename Work>
auto runOnWorkPool(Work work)
{
    return QtConcurrent::run(&workPool(), std::move(work));
}

// Calls `callback` with the future's result on the receiver's thread, through its event loop
// (never from inside this call), unless the receiver is destroyed first; then the result is
// dropped. A cancelled future, or one whose work threw, calls nothing. Call it on the receiver's
// thread.
template <typename T, typename Callback>
void deliverOnObject(QFuture<T> future, QObject *receiver, Callback callback)
{
    Q_ASSERT(receiver && receiver->thread() == QThread::currentThread());
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, callback = std::move(callback)]() mutable {
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         if (done.isCanceled())
                             return;
                         if constexpr (std::is_void_v<T>) {
                             callback();
                         } else {
                             if (done.resultCount() == 0)
                                 return;
                             callback(done.result());
                         }
                     });
    watcher->setFuture(std::move(future));
}

} // namespace core
