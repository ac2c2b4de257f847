#include "db/base_db.h"

#include "core/clock.h"
#include "core/with_timeout.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

struct Shared
{
    QString directory;
    qsizetype mapSize = KeyValueBox::kDefaultMapSize;
    std::unique_ptr<KeyValueBox> box;
    quint64 generation = 0; // counts openings, so a store bound to a closed box is unbound
};

Shared &shared()
{
    static Shared state;
    return state;
}

template <typename T>
QCoro::Task<Result<T>> finishWithin(QFuture<Result<T>> work)
{
    auto waiting = core::withTimeout(std::move(work), intervals::limit(BaseDb::kTimeLimit));
    std::optional<Result<T>> done = co_await std::move(waiting);
    if (!done)
        co_return BaseDb::timedOut();
    co_return std::move(*done);
}

} // namespace

BaseDb::~BaseDb() = default;

QCoro::Task<Result<void>> BaseDb::init()
{
    Shared &state = shared();
    if (!state.box) {
        if (state.directory.isEmpty())
            co_return fail(ErrorKind::Storage, u"the box folder is not set: Db.init has not run"_s);
        Result<std::unique_ptr<KeyValueBox>> opened =
                KeyValueBox::open(boxDirectory(), state.mapSize);
        if (!opened)
            co_return opened.error();
        state.box = std::move(opened).value();
        ++state.generation;
    }
    m_generation = state.generation;
    co_return Result<void>();
}

bool BaseDb::isBound() const
{
    return box() != nullptr;
}

KeyValueBox *BaseDb::box() const
{
    const Shared &state = shared();
    return m_generation != 0 && m_generation == state.generation ? state.box.get() : nullptr;
}

Result<std::optional<Json>> BaseDb::get(const QString &key) const
{
    const KeyValueBox *box = this->box();
    if (!box)
        return std::optional<Json>();
    return box->get(key);
}

Result<QStringList> BaseDb::keys() const
{
    const KeyValueBox *box = this->box();
    if (!box)
        return QStringList();
    return box->keys();
}

QCoro::Task<Result<std::optional<Json>>> BaseDb::getInTask(QString key)
{
    KeyValueBox *box = this->box();
    if (!box)
        co_return std::optional<Json>();
    QFuture<Result<std::optional<Json>>> work =
            box->run([key](KeyValueBox &b) { return b.get(key); });
    auto finishing = finishWithin(std::move(work));
    co_return co_await std::move(finishing);
}

QCoro::Task<Result<void>> BaseDb::put(QString key, Json value)
{
    return write([key, value](KeyValueBox &b) { return b.put(key, value); });
}

QCoro::Task<Result<void>> BaseDb::remove(QString key)
{
    return write([key](KeyValueBox &b) { return b.remove(key); });
}

QCoro::Task<Result<void>> BaseDb::update(QString key, KeyValueBox::Change change)
{
    return write([key, change](KeyValueBox &b) { return b.update(key, change); });
}

QCoro::Task<Result<void>> BaseDb::write(std::function<Result<void>(KeyValueBox &)> work)
{
    KeyValueBox *box = this->box();
    if (!box)
        co_return Result<void>(); // not bound yet: skipped silently
    auto finishing = finishWithin(box->run(std::move(work)));
    co_return co_await std::move(finishing);
}

Error BaseDb::timedOut()
{
    return fail(ErrorKind::Timeout,
                u"TimeoutException after %1 ms"_s.arg(intervals::limit(kTimeLimit).count()));
}

void BaseDb::setDirectory(const QString &directory)
{
    shared().directory = directory;
}

QString BaseDb::boxDirectory()
{
    return shared().directory + u"/box"_s;
}

void BaseDb::setMapSizeForTesting(qsizetype bytes)
{
    shared().mapSize = bytes;
}

void BaseDb::closeBoxForTesting()
{
    Shared &state = shared();
    state.box.reset(); // waits for queued writes first
    ++state.generation;
}
