#include "core/thread_work.h"
#include "support/test_registry.h"

#include <QPointer>
#include <QPromise>
#include <QSemaphore>
#include <QTest>

#include <cerrno>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

// A job on the work pool that waits until the test lets it go.
struct HeldWorkJob
{
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> started = std::make_shared<QSemaphore>();

    QFuture<int> start(int value) const
    {
        return core::runOnWorkPool([gate = gate, started = started, value] {
            started->release();
            gate->acquire();
            return value;
        });
    }
};

class TestThreadWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The result comes through the receiver's event loop, never from inside the call, even when
    // the work has finished before.
    void deliversThroughTheEventLoop_data()
    {
        QTest::addColumn<bool>("finishedBefore");
        QTest::newRow("running") << false;
        QTest::newRow("finished before") << true;
    }
    void deliversThroughTheEventLoop()
    {
        QFETCH(bool, finishedBefore);
        HeldWorkJob job;
        QFuture<int> future = job.start(7);
        if (finishedBefore) {
            job.gate->release();
            future.waitForFinished();
        }
        QObject receiver;
        QList<int> got;
        core::deliverOnObject(future, &receiver, [&got](int value) { got.append(value); });
        QVERIFY(got.isEmpty());
        job.gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(got, QList<int>{7}, 30000);
    }

    // A receiver destroyed while its work runs gets nothing; the work runs to its end.
    void receiverGoneFirstGetsNothing()
    {
        HeldWorkJob job;
        QFuture<int> future = job.start(3);
        QVERIFY(job.started->tryAcquire(1, 30000));
        bool called = false;
        auto receiver = std::make_unique<QObject>();
        core::deliverOnObject(future, receiver.get(), [&called](int) { called = true; });
        receiver.reset();
        job.gate->release();
        future.waitForFinished();
        QCOMPARE(future.result(), 3);
        // A later event, handled only after whatever the finish posted.
        bool turned = false;
        QObject later;
        QMetaObject::invokeMethod(
                &later, [&turned] { turned = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(turned);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!called);
    }

    // A future that ends without a result calls nothing; a void one calls without an argument.
    void cancelledAndVoid()
    {
        QObject receiver;
        bool cancelledCalled = false;
        QPromise<int> promise;
        promise.start();
        core::deliverOnObject(promise.future(), &receiver,
                              [&cancelledCalled](int) { cancelledCalled = true; });
        int voids = 0;
        core::deliverOnObject(core::runOnWorkPool([] {}), &receiver, [&voids] { ++voids; });
        promise.future().cancel();
        promise.finish();
        QTRY_COMPARE_WITH_TIMEOUT(voids, 1, 30000);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!cancelledCalled);
    }

    // The pool is not Qt's global one and leaves the interface thread a core.
    void poolOfItsOwn()
    {
        QThreadPool &pool = core::workPool();
        QVERIFY(&pool != QThreadPool::globalInstance());
        QVERIFY(pool.maxThreadCount() >= 1);
        QVERIFY(pool.maxThreadCount() < QThread::idealThreadCount()
                || QThread::idealThreadCount() == 1);
    }

    // Every thread of the pool has a smaller share of the processor than the interface thread:
    // as many jobs as it has threads, all held at once, each on a thread of its own.
    void everyThreadYieldsToTheInterface()
    {
        const auto niceness = [] {
            errno = 0;
            const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return errno == 0 ? value : -100;
        };
        const int interface = niceness();
        QVERIFY(interface != -100);
        const int threads = core::workPool().maxThreadCount();
        auto gate = std::make_shared<QSemaphore>();
        auto started = std::make_shared<QSemaphore>();
        QList<QFuture<int>> jobs;
        for (int i = 0; i < threads; ++i) {
            jobs.append(core::runOnWorkPool([gate, started, niceness] {
                const int value = niceness();
                started->release();
                gate->acquire();
                return value;
            }));
        }
        const bool allStarted = started->tryAcquire(threads, 30000);
        gate->release(threads);
        QVERIFY(allStarted);
        for (QFuture<int> &job : jobs)
            QCOMPARE_GT(job.result(), interface);
    }
};
TAVOLUNE_TEST(TestThreadWork)

#include "tst_core_thread_work.moc"
