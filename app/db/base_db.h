#pragma once

#include "core/json.h"
#include "core/result.h"
#include "db/key_value_box.h"

#include <QStringList>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The base of every key-value store: binds a store to the one shared box and gives it the box's
// generic operations (string keys, JSON values). The box is opened by the first init() after
// Db.init has set its folder; until its own init() a store reads nothing and writes nothing.
// Stores live until the process ends; UI thread only.
class BaseDb
{
public:
    // How long a caller waits for one write (or timed read) of the box; scaled in tests.
    static constexpr std::chrono::milliseconds kTimeLimit{3000};

    BaseDb() = default;
    virtual ~BaseDb();
    BaseDb(const BaseDb &) = delete;
    BaseDb &operator=(const BaseDb &) = delete;

    // Binds this store to the box, opening the box on the first call of the process.
    QCoro::Task<Result<void>> init();
    bool isBound() const;

    // Reads on the calling thread; nullopt when the key is absent or the store is not bound.
    Result<std::optional<Json>> get(const QString &key) const;
    // All keys of the box (every store's), in the box's order; empty when not bound.
    Result<QStringList> keys() const;

    // The following run as a separate task on the box's writer thread, in call order, and wait
    // for it at most kTimeLimit (a Timeout error then; the task may still complete later).
    // Unbound, writes are skipped and reads give nullopt, both without an error.
    QCoro::Task<Result<std::optional<Json>>> getInTask(QString key);
    QCoro::Task<Result<void>> put(QString key, Json value);
    QCoro::Task<Result<void>> remove(QString key);
    // Reads, changes and writes back one key as one step: no other write of the box between.
    QCoro::Task<Result<void>> update(QString key, KeyValueBox::Change change);

    // The error of a step that did not finish within the (scaled) kTimeLimit.
    static Error timedOut();

    // Set by Db.init: the folder in which the box is opened.
    static void setDirectory(const QString &directory);
    // The box's own folder in it (its data file is "data.mdb").
    static QString boxDirectory();

    // Tests only: a smaller box to fill, and closing it so that the next init() opens it again.
    static void setMapSizeForTesting(qsizetype bytes);
    static void closeBoxForTesting();

protected:
    // The opening of the box this store is bound to; 0 while unbound or the box was closed.
    quint64 boxOpening() const { return box() ? m_generation : 0; }

private:
    KeyValueBox *box() const;
    QCoro::Task<Result<void>> write(std::function<Result<void>(KeyValueBox &)> work);
    quint64 m_generation = 0; // the opening of the box this store is bound to; 0 unbound
};
