#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QFuture>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>
#include <optional>

struct MDB_env;
struct MDB_txn;

// The shared key-value box: string keys to JSON values, each stored as its JSON text in one LMDB
// environment. Reads may run on any thread; writes run one at a time, in the order they were
// queued, on the box's own writer thread (run()). Lives from Db.init until the process ends.
class KeyValueBox
{
public:
    // 2000 MiB: the map is reserved address space, the file grows only with the data.
    static constexpr qsizetype kDefaultMapSize = qsizetype(2000) * 1024 * 1024;

    // Given the current value (nullopt when absent), gives the new one (nullopt deletes the key).
    using Change = std::function<Result<std::optional<Json>>(std::optional<Json> current)>;

    static Result<std::unique_ptr<KeyValueBox>> open(const QString &directory, qsizetype mapSize);
    ~KeyValueBox(); // waits for queued work, then closes the environment

    KeyValueBox(const KeyValueBox &) = delete;
    KeyValueBox &operator=(const KeyValueBox &) = delete;

    Result<std::optional<Json>> get(const QString &key) const;
    Result<QStringList> keys() const;
    Result<void> put(const QString &key, const Json &value);
    Result<void> remove(const QString &key);
    // Read, change and write back one key inside one write transaction: no other write between.
    Result<void> update(const QString &key, const Change &change);

    // Queues work on the writer thread.
    template <typename Work>
    auto run(Work work)
    {
        return QtConcurrent::run(&m_writer, [this, work = std::move(work)] { return work(*this); });
    }

private:
    KeyValueBox() = default;
    Result<void> inWriteTransaction(const std::function<Result<void>(MDB_txn *)> &body);

    MDB_env *m_env = nullptr;
    unsigned int m_dbi = 0;
    QThreadPool m_writer;
};
