/*
 * Stores JSON values in an LMDB environment, with each access inside a transaction owned by a Txn.
 * Reads copy and decode the value before their transaction ends. Changes share inWriteTransaction,
 * which commits only when its body succeeds. open() sets the environment and the database handle
 * once, and the other methods only use them. The destructor lets queued work finish before it
 * closes the environment under it.
 */
#include "db/key_value_box.h"

#include "db/private_file.h"

#include <QDir>
#include <QFile>

#include <lmdb.h>

using namespace Qt::StringLiterals;

namespace {

Error lmdbError(int rc)
{
    return fail(ErrorKind::Storage, QString::fromLocal8Bit(mdb_strerror(rc)));
}

// Copies nothing: the result points into the byte array, which must outlive the LMDB call. The
// cast is there because MDB_val has no const form; LMDB does not write through a key passed in.
MDB_val keyOf(const QByteArray &key)
{
    return MDB_val{size_t(key.size()), const_cast<char *>(key.constData())};
}

// The bytes belong to LMDB and are valid only inside the transaction, so they are copied and
// parsed here and the result refers to nothing in the map.
Result<Json> decode(const MDB_val &value)
{
    const QByteArray text(static_cast<const char *>(value.mv_data), qsizetype(value.mv_size));
    std::optional<Json> parsed = json::parse(text);
    if (!parsed)
        return fail(ErrorKind::Parse, u"stored value is not JSON"_s);
    return std::move(*parsed);
}

// Aborts the transaction unless it was committed.
class Txn
{
public:
    Txn(MDB_env *env, unsigned int flags)
        : m_rc(mdb_txn_begin(env, nullptr, flags, &m_txn))
    {}
    ~Txn()
    {
        // Null after a failed begin or after commit(), when there is nothing left to abort.
        if (m_txn)
            mdb_txn_abort(m_txn);
    }
    Txn(const Txn &) = delete;
    Txn &operator=(const Txn &) = delete;

    int status() const { return m_rc; }
    MDB_txn *get() const { return m_txn; }
    int commit()
    {
        const int rc = mdb_txn_commit(m_txn);
        m_txn = nullptr; // committed or failed, the handle is gone either way
        return rc;
    }

private:
    // Must stay declared before m_rc. The initializer of m_rc stores the handle here, and a later
    // default initialization would reset it to null.
    MDB_txn *m_txn = nullptr;
    int m_rc = 0;
};

// An absent key is a success with an empty optional; a value that can't be parsed is an error, so
// the two stay distinct.
Result<std::optional<Json>> readIn(MDB_txn *txn, unsigned int dbi, const QByteArray &key)
{
    MDB_val k = keyOf(key);
    MDB_val v{};
    const int rc = mdb_get(txn, dbi, &k, &v);
    if (rc == MDB_NOTFOUND)
        return std::optional<Json>();
    if (rc != 0)
        return lmdbError(rc);
    Result<Json> value = decode(v);
    if (!value)
        return value.error();
    return std::optional<Json>(std::move(value).value());
}

Result<void> writeIn(MDB_txn *txn, unsigned int dbi, const QByteArray &key,
                     const std::optional<Json> &value)
{
    MDB_val k = keyOf(key);
    // No value means delete. A key that is already gone counts as deleted, so removing twice
    // succeeds.
    if (!value) {
        const int rc = mdb_del(txn, dbi, &k, nullptr);
        if (rc != 0 && rc != MDB_NOTFOUND)
            return lmdbError(rc);
        return {};
    }
    // Has to live until mdb_put returns, which copies the bytes into the database.
    QByteArray text = json::dumpUtf8(*value);
    MDB_val v{size_t(text.size()), text.data()};
    const int rc = mdb_put(txn, dbi, &k, &v, 0);
    if (rc != 0)
        return lmdbError(rc);
    return {};
}

} // namespace

Result<std::unique_ptr<KeyValueBox>> KeyValueBox::open(const QString &directory, qsizetype mapSize)
{
    if (!QDir().mkpath(directory))
        return fail(ErrorKind::Storage, u"cannot create the folder "_s + directory);

    // LMDB makes new files 0600; ones an older version left readable by others are made so.
    private_file::restrict(directory + u"/data.mdb"_s);
    private_file::restrict(directory + u"/lock.mdb"_s);

    // Made this early so that every return below closes the environment through the destructor.
    // The constructor is private, so make_unique can't be used.
    std::unique_ptr<KeyValueBox> box(new KeyValueBox);
    box->m_writer.setMaxThreadCount(1); // one writer: writes land in the order they were queued
    int rc = mdb_env_create(&box->m_env);
    if (rc != 0)
        return lmdbError(rc);
    rc = mdb_env_set_mapsize(box->m_env, size_t(mapSize));
    // Read transactions are not tied to a thread: getters read on the UI thread, the writer
    // thread reads too.
    if (rc == 0)
        rc = mdb_env_open(box->m_env, QFile::encodeName(directory).constData(), MDB_NOTLS, 0600);
    if (rc != 0)
        return lmdbError(rc); // the destructor closes the half-opened environment
    int dead = 0;
    mdb_reader_check(box->m_env, &dead); // readers left by a crashed process

    // The handle of the unnamed main database becomes usable by later transactions only once this
    // one commits. Being declared after box, the transaction also ends before box closes the
    // environment on an error.
    Txn txn(box->m_env, 0);
    if (txn.status() != 0)
        return lmdbError(txn.status());
    rc = mdb_dbi_open(txn.get(), nullptr, 0, &box->m_dbi);
    if (rc == 0)
        rc = txn.commit();
    if (rc != 0)
        return lmdbError(rc);
    return box;
}

// Queued work still uses m_env, so waiting comes first. m_env is null when creating the
// environment failed.
KeyValueBox::~KeyValueBox()
{
    m_writer.waitForDone();
    if (m_env)
        mdb_env_close(m_env);
}

// Reads the last committed state: a write in progress is neither seen nor waited for.
Result<std::optional<Json>> KeyValueBox::get(const QString &key) const
{
    Txn txn(m_env, MDB_RDONLY);
    if (txn.status() != 0)
        return lmdbError(txn.status());
    return readIn(txn.get(), m_dbi, key.toUtf8());
}

Result<QStringList> KeyValueBox::keys() const
{
    Txn txn(m_env, MDB_RDONLY);
    if (txn.status() != 0)
        return lmdbError(txn.status());
    MDB_cursor *cursor = nullptr;
    int rc = mdb_cursor_open(txn.get(), m_dbi, &cursor);
    if (rc != 0)
        return lmdbError(rc);
    QStringList keys;
    MDB_val k{};
    MDB_val v{};
    // Running off the end gives MDB_NOTFOUND, the normal way out; an empty box gives it at
    // MDB_FIRST and yields an empty list. Any other code is an error, checked after the cursor is
    // closed so that both ways release it.
    for (rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT))
        keys.append(QString::fromUtf8(static_cast<const char *>(k.mv_data), qsizetype(k.mv_size)));
    mdb_cursor_close(cursor);
    if (rc != MDB_NOTFOUND)
        return lmdbError(rc);
    return keys;
}

Result<void> KeyValueBox::put(const QString &key, const Json &value)
{
    const QByteArray k = key.toUtf8();
    return inWriteTransaction([&](MDB_txn *txn) { return writeIn(txn, m_dbi, k, value); });
}

Result<void> KeyValueBox::remove(const QString &key)
{
    const QByteArray k = key.toUtf8();
    return inWriteTransaction([&](MDB_txn *txn) { return writeIn(txn, m_dbi, k, std::nullopt); });
}

// The change runs while the write transaction is open, so it should be short and must not write to
// the box itself: LMDB allows a thread one write transaction at a time. An error from reading or
// from the change aborts, and the old value stays.
Result<void> KeyValueBox::update(const QString &key, const Change &change)
{
    const QByteArray k = key.toUtf8();
    return inWriteTransaction([&](MDB_txn *txn) -> Result<void> {
        Result<std::optional<Json>> current = readIn(txn, m_dbi, k);
        if (!current)
            return current.error();
        Result<std::optional<Json>> next = change(std::move(current).value());
        if (!next)
            return next.error();
        return writeIn(txn, m_dbi, k, *next);
    });
}

Result<void> KeyValueBox::inWriteTransaction(const std::function<Result<void>(MDB_txn *)> &body)
{
    // A write transaction excludes every other writer of the environment until it ends.
    Txn txn(m_env, 0);
    if (txn.status() != 0)
        return lmdbError(txn.status());
    Result<void> done = body(txn.get());
    if (!done)
        return done; // aborted: nothing of this write lands, every other key stays
    const int rc = txn.commit();
    if (rc != 0)
        return lmdbError(rc);
    return {};
}
