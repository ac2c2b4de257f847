#include "core/thread_work.h"

#include <QSemaphore>

#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace core {

namespace {

// The share of the processor a work thread gets against the interface thread: a nice value of
// 10 weighs about a tenth, so that a busy machine runs the interface first.
constexpr int kWorkNiceness = 10;

// Its threads are made at once and kept, each lowered to kWorkNiceness. At exit the jobs not yet
// started are dropped; only the running ones are waited for.
struct WorkPool
{
    WorkPool()
    {
        const int threads = std::max(1, QThread::idealThreadCount() - 1);
        pool.setObjectName(QStringLiteral("tavolune work"));
        pool.setMaxThreadCount(threads);
        pool.setExpiryTimeout(-1);
        // One job per thread, each held until all have started: every thread takes one.
        auto started = std::make_shared<QSemaphore>();
        auto go = std::make_shared<QSemaphore>();
        for (int i = 0; i < threads; ++i) {
            pool.start([started, go] {
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkNiceness);
                started->release();
                go->acquire();
            });
        }
        started->acquire(threads);
        go->release(threads);
    }
    ~WorkPool()
    {
        pool.clear();
        pool.waitForDone();
    }
    QThreadPool pool;
};

} // namespace

QThreadPool &workPool()
{
    static WorkPool work;
    return work.pool;
}

} // namespace core
