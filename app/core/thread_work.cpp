#include "core/thread_work.h"

#include <algorithm>

namespace core {

namespace {

// At exit the jobs not yet started are dropped; only the running ones are waited for.
struct WorkPool
{
    WorkPool()
    {
        pool.setObjectName(QStringLiteral("tavolune work"));
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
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
