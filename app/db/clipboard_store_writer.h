#pragma once

#include "db/clipboard_database.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// The clipboard history's writes on a thread of their own, through a connection of their own to
// the same file, so that the interface thread never waits for a commit's sync with the disk (Qt
// SQL uses a connection only on the thread that opened it). Work runs one piece at a time, in
// the order it was handed over. Made and ended on the interface thread; the connection is
// opened, used and closed on the writer's thread alone.
class ClipboardStoreWriter final
{
public:
    // How long a write waits for another's lock once it is under way (a commit waits for the
    // readers, the interface's own among them): on the writer's thread that holds nobody up.
    static constexpr std::chrono::milliseconds kLockWait{1000};

    explicit ClipboardStoreWriter(QString filePath);
    // Lets the work handed over end, then closes the connection and the thread.
    ~ClipboardStoreWriter();
    ClipboardStoreWriter(const ClipboardStoreWriter &) = delete;
    ClipboardStoreWriter &operator=(const ClipboardStoreWriter &) = delete;

    // Queues `work` on the writer's thread; its answer comes through the future, and waiting for
    // the future never runs the work on the waiting thread.
    template <typename T>
    QFuture<T> run(std::function<T(ClipboardDatabase &)> work)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> answer = promise->future();
        promise->start();
        ++m_underWay;
        QMetaObject::invokeMethod(
                &m_context,
                [this, promise, work = std::move(work)] {
                    T answer = work(database());
                    // Before the answer: whoever has it sees no write under way.
                    --m_underWay;
                    promise->addResult(std::move(answer));
                    promise->finish();
                },
                Qt::QueuedConnection);
        return answer;
    }
    // Work handed over and not finished yet: its statements may hold the file's lock (a commit
    // waiting for the disk locks out every reader).
    bool isWriting() const { return m_underWay > 0; }
    // Waits until the work handed over before this call has finished.
    void waitForWrites();

private:
    ClipboardDatabase &database(); // on the writer's thread: opened at its first statement

    QString m_filePath;
    QThread m_thread;
    QObject m_context; // lives on m_thread while it runs: the work is queued to it
    std::unique_ptr<ClipboardDatabase> m_database; // made, used and closed on m_thread
    std::atomic<int> m_underWay = 0;
};
