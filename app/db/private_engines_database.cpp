#include "db/private_engines_database.h"

#include "core/app_paths.h"
#include "core/turn_budget.h"
#include "core/turn_lock.h"
#include "core/with_timeout.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// The schema text new files get. Fixed: a column added to the field table also needs a migration
// step for older files, so this text is not built from the table (a test keeps the two alike).
const char *const kCreateTable = R"(CREATE TABLE IF NOT EXISTS private_engines (
    id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT NULL,
    icon TEXT NULL,
    type TEXT NOT NULL DEFAULT '',
    version INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    custom_model TEXT NULL,
    support_image_recognition INTEGER NULL CHECK (support_image_recognition IN (0, 1)),
    support_learning_mode INTEGER NULL CHECK (support_learning_mode IN (0, 1)),
    base_url TEXT NULL,
    app_id TEXT NULL,
    api_key TEXT NULL,
    secret_key TEXT NULL,
    company_id TEXT NULL,
    company_json TEXT NULL,
    model_id TEXT NULL,
    model_json TEXT NULL,
    is_built_in_override INTEGER NOT NULL DEFAULT 0 CHECK (is_built_in_override IN (0, 1)),
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (id)
))";

using Columns = QList<std::pair<QString, QVariant>>;

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// A null QString binds as SQL NULL; an empty text must stay an empty text.
using sqlite::storageError;
using sqlite::text;

void add(Columns &out, const QString &column, const std::optional<QString> &value)
{
    if (value)
        out.append({column, text(*value)});
}
void add(Columns &out, const QString &column, const std::optional<std::optional<QString>> &value)
{
    if (value)
        out.append({column, *value ? text(**value) : nullText()});
}
void add(Columns &out, const QString &column, const std::optional<qint64> &value)
{
    if (value)
        out.append({column, *value});
}
void add(Columns &out, const QString &column, const std::optional<bool> &value)
{
    if (value)
        out.append({column, *value ? 1 : 0});
}
void add(Columns &out, const QString &column, const std::optional<std::optional<bool>> &value)
{
    if (value)
        out.append({column,
                    *value ? QVariant(**value ? 1 : 0) : QVariant(QMetaType::fromType<int>())});
}
void add(Columns &out, const QString &column, const std::optional<QDateTime> &value)
{
    if (value)
        out.append({column, value->toSecsSinceEpoch()});
}

// A credential never stands in its column: the column gets NULL ("" stays, it is no secret).
void addCredential(Columns &out, const QString &column,
                   const std::optional<std::optional<QString>> &value)
{
    if (value)
        out.append({column, *value && (*value)->isEmpty() ? text({}) : nullText()});
}

Columns plainColumns(const PrivateEnginesCompanion &row)
{
    Columns out;
    models::forEachEngineField([&out, &row](const auto &field) {
        if constexpr (models::inStore<decltype(field)>) {
            const QString column = QString::fromLatin1(field.column.name);
            if constexpr (std::is_same_v<models::EngineColumnType<decltype(field)>,
                                         std::optional<QString>>) {
                if (field.flags & models::Secret) {
                    addCredential(out, column, row.*field.column.change);
                    return;
                }
            }
            add(out, column, row.*field.column.change);
        }
    });
    return out;
}

std::optional<QString> readOptionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}
std::optional<bool> optionalFlag(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<bool>(value.toLongLong() != 0);
}

void readColumn(const QVariant &value, QString &out)
{
    out = value.toString();
}
void readColumn(const QVariant &value, std::optional<QString> &out)
{
    out = readOptionalText(value);
}
void readColumn(const QVariant &value, qint64 &out)
{
    out = value.toLongLong();
}
void readColumn(const QVariant &value, bool &out)
{
    out = value.toLongLong() != 0;
}
void readColumn(const QVariant &value, std::optional<bool> &out)
{
    out = optionalFlag(value);
}
void readColumn(const QVariant &value, QDateTime &out)
{
    out = QDateTime::fromSecsSinceEpoch(value.toLongLong());
}

// The query selects the columns in table order.
PrivateEngine engineFrom(const QSqlQuery &query)
{
    PrivateEngine row;
    int index = 0;
    models::forEachEngineField([&query, &row, &index](const auto &field) {
        if constexpr (models::inStore<decltype(field)>)
            readColumn(query.value(index++), row.*field.column.row);
    });
    return row;
}

// The credential columns, whose values live in the secure store.
struct SecretColumn
{
    QString name;
    std::optional<QString> PrivateEngine::*row;
    std::optional<std::optional<QString>> PrivateEnginesCompanion::*change;
};

QList<SecretColumn> secretColumns()
{
    QList<SecretColumn> columns;
    models::forEachEngineField([&columns](const auto &field) {
        if constexpr (models::inStore<decltype(field)>) {
            if constexpr (std::is_same_v<models::EngineColumnType<decltype(field)>,
                                         std::optional<QString>>) {
                if (field.flags & models::Secret)
                    columns.append({QString::fromLatin1(field.column.name), field.column.row,
                                    field.column.change});
            }
        }
    });
    return columns;
}

// What one statement that opened a transaction did; the transaction is still open.
struct Written
{
    qint64 insertId = 0;
    int rows = 0;
};

// Opens a transaction and runs one statement in it; a refused statement rolls it back.
Result<Written> writeInTransaction(QSqlDatabase &db, const QString &statement,
                                   const QVariantList &values)
{
    if (!db.transaction())
        return storageError(db.lastError());
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        const Error error = storageError(query.lastError());
        db.rollback();
        return error;
    }
    return Written{query.lastInsertId().toLongLong(), query.numRowsAffected()};
}

Error secretError(const SecretResult &result)
{
    return Error{ErrorKind::Storage, u"secure store: "_s + result.error, 0};
}

// The record stored as JSON text in a column; none when the column is empty or unreadable.
template <typename T>
std::optional<T> decodeColumn(const std::optional<QString> &text, const QString &failureMessage)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<Json> decoded = json::parse(*text);
    Result<T> record =
            decoded ? T::fromJson(*decoded) : Result<T>(fail(ErrorKind::Parse, u"not JSON"_s));
    if (!record) {
        qDebug().noquote() << failureMessage + record.error().message;
        return std::nullopt;
    }
    return std::move(record).value();
}

} // namespace

struct PrivateEnginesDatabase::SecretChange
{
    QString column;
    std::optional<QString> value; // none or "": the item is removed
};

struct PrivateEnginesDatabase::SecretUndo
{
    QString key;
    std::optional<QString> previous; // none: there was no item
};

struct PrivateEnginesDatabase::Session
{
    std::unique_ptr<core::TurnLock::Turn> turn;
    QSqlDatabase db;
};

namespace {

// What qHash combines for one column value.
QString hashPart(const std::optional<QString> &value)
{
    return value ? u'1' + *value : u"0"_s;
}
int hashPart(const std::optional<bool> &value)
{
    return value ? int(*value) : -1;
}
qint64 hashPart(const QDateTime &value)
{
    return value.toSecsSinceEpoch();
}
template <typename T>
const T &hashPart(const T &value)
{
    return value;
}

} // namespace

size_t qHash(const PrivateEngine &row, size_t seed)
{
    // Combining one column at a time gives what qHashMulti over all of them gives.
    models::forEachEngineField([&row, &seed](const auto &field) {
        if constexpr (models::inStore<decltype(field)>)
            seed = qHashMulti(seed, hashPart(row.*field.column.row));
    });
    return seed;
}

PrivateEnginesDatabase::PrivateEnginesDatabase(SecretStore &secrets, QString filePath, Clock &clock)
    : m_secrets(secrets)
    , m_file(u"private_engines"_s, std::move(filePath))
    , m_clock(clock)
    , m_lock(std::make_unique<core::TurnLock>())
{}

PrivateEnginesDatabase::~PrivateEnginesDatabase() = default;

QString PrivateEnginesDatabase::defaultFilePath()
{
    return app_paths::documentsDirectory() + u"/private_engines.db"_s;
}

QString PrivateEnginesDatabase::secretKeyName(const QString &engineId, const QString &column)
{
    return u"engine/"_s + engineId + u'/' + column;
}

Result<void> PrivateEnginesDatabase::open()
{
    // A new file: the table, then the two indexes, then schema version 1.
    static const QStringList schema{
            QString::fromLatin1(kCreateTable),
            u"CREATE INDEX IF NOT EXISTS idx_is_built_in_override ON private_engines(is_built_in_override)"_s,
            u"CREATE INDEX IF NOT EXISTS idx_company_model ON private_engines(company_id, model_id)"_s,
            u"PRAGMA user_version = 1"_s};
    return m_file.open(schema);
}

QCoro::Task<Result<PrivateEnginesDatabase::Session>> PrivateEnginesDatabase::begin()
{
    auto locking = m_lock->acquire();
    co_await std::move(locking);
    auto turn = std::make_unique<core::TurnLock::Turn>(*m_lock);
    if (Result<void> opened = open(); !opened)
        co_return opened.error();
    co_return Session{std::move(turn), m_file.database()};
}

QCoro::Task<SecretResult> PrivateEnginesDatabase::bounded(QCoro::Task<SecretResult> call)
{
    auto waiting = core::withTimeout(std::move(call), intervals::limit(kSecretTimeout));
    std::optional<SecretResult> done = co_await std::move(waiting);
    if (!done)
        co_return SecretResult{SecretResult::Status::Failed, {}, u"timed out"_s};
    co_return std::move(*done);
}

QCoro::Task<Result<QHash<QString, SecretResult>>>
PrivateEnginesDatabase::readSecrets(QStringList keys)
{
    auto atOnce = core::withTimeout(m_secrets.readAtOnce(keys), intervals::limit(kSecretTimeout));
    std::optional<std::optional<QHash<QString, SecretResult>>> read = co_await std::move(atOnce);
    if (!read)
        co_return secretError({SecretResult::Status::Failed, {}, u"timed out"_s});
    QHash<QString, SecretResult> items = read->value_or(QHash<QString, SecretResult>());
    if (!*read) {
        for (const QString &key : std::as_const(keys)) {
            auto reading = bounded(m_secrets.read(key));
            items.insert(key, co_await std::move(reading));
            if (items.value(key).status == SecretResult::Status::Failed)
                break;
        }
    }
    for (const SecretResult &item : std::as_const(items)) {
        if (item.status == SecretResult::Status::Failed)
            co_return secretError(item);
    }
    co_return items;
}

QCoro::Task<Result<QList<PrivateEnginesDatabase::SecretUndo>>>
PrivateEnginesDatabase::applySecrets(QString engineId, QList<SecretChange> changes)
{
    QList<SecretUndo> undo;
    for (const SecretChange &change : changes) {
        const QString key = secretKeyName(engineId, change.column);
        auto reading = bounded(m_secrets.read(key));
        const SecretResult previous = co_await std::move(reading);
        if (previous.status == SecretResult::Status::Failed) {
            auto undoing = undoSecrets(undo);
            co_await std::move(undoing);
            co_return secretError(previous);
        }
        undo.append({key, previous.ok() ? std::optional<QString>(previous.value) : std::nullopt});
        auto changing = change.value && !change.value->isEmpty()
                ? bounded(m_secrets.write(key, *change.value))
                : bounded(m_secrets.remove(key));
        const SecretResult done = co_await std::move(changing);
        if (!done.ok()) {
            auto undoing = undoSecrets(undo);
            co_await std::move(undoing);
            co_return secretError(done);
        }
    }
    co_return undo;
}

QCoro::Task<> PrivateEnginesDatabase::undoSecrets(QList<SecretUndo> undo)
{
    // Best effort: the operation fails either way, and its first error is the one reported.
    for (auto it = undo.crbegin(); it != undo.crend(); ++it) {
        auto restoring = it->previous ? bounded(m_secrets.write(it->key, *it->previous))
                                      : bounded(m_secrets.remove(it->key));
        co_await std::move(restoring);
    }
}

QCoro::Task<Result<void>> PrivateEnginesDatabase::commitWithSecrets(QString engineId,
                                                                    QList<SecretChange> changes)
{
    QSqlDatabase db = m_file.database();
    QList<SecretUndo> undo;
    if (!changes.isEmpty()) {
        auto applying = applySecrets(engineId, std::move(changes));
        Result<QList<SecretUndo>> applied = co_await std::move(applying);
        if (!applied) {
            db.rollback();
            co_return applied.error();
        }
        undo = std::move(applied).value();
    }
    auto committing = commitOrUndo(db, std::move(undo));
    co_return co_await std::move(committing);
}

QCoro::Task<Result<void>> PrivateEnginesDatabase::commitOrUndo(QSqlDatabase db,
                                                               QList<SecretUndo> undo)
{
    if (db.commit())
        co_return {};
    const Error error = storageError(db.lastError());
    db.rollback();
    auto undoing = undoSecrets(std::move(undo));
    co_await std::move(undoing);
    co_return error;
}

QCoro::Task<Result<QList<PrivateEngine>>> PrivateEnginesDatabase::getAllEngines()
{
    auto beginning = begin();
    const Result<Session> session = co_await std::move(beginning);
    if (!session)
        co_return session.error();

    QList<PrivateEngine> rows;
    {
        QSqlQuery query(session->db);
        if (!query.exec(u"SELECT "_s + models::engineColumnNames().join(u", "_s)
                        + u" FROM private_engines ORDER BY created_at DESC"_s))
            co_return storageError(query.lastError());
        core::TurnBudget budget; // a long list lets the interface run between its rows
        while (query.next()) {
            rows.append(engineFrom(query));
            auto pausing = budget.pause();
            co_await std::move(pausing);
        }
    }
    // Every credential of the list in one read of the store: one round trip per item made a
    // long list take seconds.
    const QList<SecretColumn> secrets = secretColumns();
    QStringList keys;
    keys.reserve(rows.size() * secrets.size());
    for (const PrivateEngine &row : std::as_const(rows)) {
        for (const SecretColumn &secret : secrets)
            keys.append(secretKeyName(row.id, secret.name));
    }
    auto reading = readSecrets(keys);
    const Result<QHash<QString, SecretResult>> items = co_await std::move(reading);
    if (!items)
        co_return items.error();
    for (PrivateEngine &row : rows) {
        for (const SecretColumn &secret : secrets) {
            // Not found: an older file may still hold the value in its column.
            const SecretResult item = items->value(secretKeyName(row.id, secret.name));
            if (item.ok())
                row.*secret.row = item.value;
        }
    }
    co_return rows;
}

QCoro::Task<Result<QSet<QString>>> PrivateEnginesDatabase::engineIds()
{
    auto beginning = begin();
    const Result<Session> session = co_await std::move(beginning);
    if (!session)
        co_return session.error();
    QSqlQuery query(session->db);
    if (!query.exec(u"SELECT id FROM private_engines"_s))
        co_return storageError(query.lastError());
    QSet<QString> ids;
    while (query.next())
        ids.insert(query.value(0).toString());
    co_return ids;
}

QCoro::Task<Result<qint64>> PrivateEnginesDatabase::insertEngine(PrivateEnginesCompanion row)
{
    if (!row.id || !row.name || !row.createdAt || !row.updatedAt)
        co_return fail(ErrorKind::Storage, u"id, name, created_at and updated_at are required"_s);
    auto beginning = begin();
    Result<Session> session = co_await std::move(beginning);
    if (!session)
        co_return session.error();
    QSqlDatabase &db = session->db;

    const Columns columns = plainColumns(row);
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (const auto &[name, value] : columns) {
        names << name;
        marks << u"?"_s;
        values << value;
    }
    const Result<Written> written =
            writeInTransaction(db,
                               u"INSERT INTO private_engines ("_s + names.join(u", "_s)
                                       + u") VALUES ("_s + marks.join(u", "_s) + u')',
                               values);
    if (!written)
        co_return written.error(); // a refused insert touches no item of an existing engine

    // Every credential item of the new id is set, so that leftovers of an earlier engine with the
    // same id cannot come back.
    const auto credential = [](const std::optional<std::optional<QString>> &value) {
        return value ? *value : std::nullopt;
    };
    QList<SecretChange> changes;
    for (const SecretColumn &secret : secretColumns())
        changes.append({secret.name, credential(row.*secret.change)});
    auto finishing = commitWithSecrets(*row.id, std::move(changes));
    const Result<void> finished = co_await std::move(finishing);
    if (!finished)
        co_return finished.error();
    co_return written->insertId;
}

QCoro::Task<Result<QList<bool>>>
PrivateEnginesDatabase::insertEngines(QList<PrivateEnginesCompanion> rows,
                                      std::function<void(int done, int total)> progress)
{
    QList<bool> inserted(rows.size(), false);
    if (rows.isEmpty())
        co_return inserted;
    auto beginning = begin();
    Result<Session> session = co_await std::move(beginning);
    if (!session)
        co_return session.error();
    QSqlDatabase &db = session->db;
    if (!db.transaction())
        co_return storageError(db.lastError());

    // Each row under a savepoint of its own: one the table refuses leaves the others standing.
    // A long list lets the interface run between rows; the store's turn is held meanwhile.
    const QList<SecretColumn> secrets = secretColumns();
    QStringList keys;
    {
        QSqlQuery step(db);
        core::TurnBudget budget;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            auto pausing = budget.pause();
            co_await std::move(pausing);
            const PrivateEnginesCompanion &row = rows[i];
            if (!row.id || !row.name || !row.createdAt || !row.updatedAt)
                continue;
            const Columns columns = plainColumns(row);
            QStringList names;
            QStringList marks;
            for (const auto &[name, value] : columns) {
                names << name;
                marks << u"?"_s;
            }
            if (!step.exec(u"SAVEPOINT engine_row"_s)) {
                const Error error = storageError(step.lastError());
                db.rollback();
                co_return error;
            }
            QSqlQuery query(db);
            query.prepare(u"INSERT INTO private_engines ("_s + names.join(u", "_s) + u") VALUES ("_s
                          + marks.join(u", "_s) + u')');
            for (const auto &[name, value] : columns)
                query.addBindValue(value);
            inserted[i] = query.exec();
            query.finish();
            if (!inserted[i])
                step.exec(u"ROLLBACK TO engine_row"_s);
            if (!step.exec(u"RELEASE engine_row"_s)) {
                const Error error = storageError(step.lastError());
                db.rollback();
                co_return error;
            }
            if (inserted[i]) {
                for (const SecretColumn &secret : secrets)
                    keys.append(secretKeyName(*row.id, secret.name));
            }
        }
    }

    // What the items held before, in one read; then only the items that change are written.
    auto reading = readSecrets(keys);
    const Result<QHash<QString, SecretResult>> previous = co_await std::move(reading);
    if (!previous) {
        db.rollback();
        co_return previous.error();
    }
    // The writes, then the removals (leftovers of an earlier engine of an id), each bounded as one
    // call: a long list takes as long as the store takes over all its items (gnome-keyring
    // rewrites its file for each), and only an item that never answers fails it. Whatever fails
    // puts back what was changed. The writes go engine by engine, each engine's end told.
    QList<QList<std::pair<QString, QString>>> writes;
    QStringList removals;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!inserted[i])
            continue;
        QList<std::pair<QString, QString>> &engineWrites = writes.emplace_back();
        for (const SecretColumn &secret : secrets) {
            const QString key = secretKeyName(*rows[i].id, secret.name);
            const std::optional<std::optional<QString>> &change = rows[i].*secret.change;
            const std::optional<QString> value = change ? *change : std::nullopt;
            if (value && !value->isEmpty())
                engineWrites.append({key, *value});
            else if (previous->value(key).ok())
                removals.append(key);
        }
    }
    const auto undoOf = [&previous](const QString &key) -> SecretUndo {
        const SecretResult before = previous->value(key);
        return {key, before.ok() ? std::optional<QString>(before.value) : std::nullopt};
    };
    QList<SecretUndo> undo;
    std::optional<SecretResult> failure;
    core::TurnBudget budget; // a store that answers at once still lets the interface run
    for (qsizetype engine = 0; engine < writes.size() && !failure; ++engine) {
        auto pausing = budget.pause();
        co_await std::move(pausing);
        for (const auto &[key, value] : std::as_const(writes[engine])) {
            auto writing = bounded(m_secrets.write(key, value));
            const SecretResult done = co_await std::move(writing);
            // Put back should anything fail: one not answered may have been written too.
            undo.append(undoOf(key));
            if (!done.ok()) {
                failure = done;
                break;
            }
        }
        if (!failure && progress)
            progress(int(engine + 1), int(writes.size()));
    }
    for (const QString &key : std::as_const(removals)) {
        if (failure)
            break;
        auto removing = bounded(m_secrets.remove(key));
        const SecretResult done = co_await std::move(removing);
        if (!done.ok())
            failure = done;
        else
            undo.append(undoOf(key));
    }
    if (failure) {
        db.rollback();
        auto undoing = undoSecrets(std::move(undo));
        co_await std::move(undoing);
        co_return secretError(*failure);
    }
    auto committing = commitOrUndo(db, std::move(undo));
    if (const Result<void> committed = co_await std::move(committing); !committed)
        co_return committed.error();
    co_return inserted;
}

QCoro::Task<Result<int>> PrivateEnginesDatabase::updateEngine(QString id,
                                                              PrivateEnginesCompanion row)
{
    // The secure-store items belong to the id: it is never rewritten here.
    row.id.reset();
    auto beginning = begin();
    Result<Session> session = co_await std::move(beginning);
    if (!session)
        co_return session.error();
    QSqlDatabase &db = session->db;

    const Columns columns = plainColumns(row);
    if (columns.isEmpty())
        co_return 0;
    QStringList assignments;
    QVariantList values;
    for (const auto &[name, value] : columns) {
        assignments << name + u" = ?"_s;
        values << value;
    }
    values << id;
    const Result<Written> written = writeInTransaction(
            db, u"UPDATE private_engines SET "_s + assignments.join(u", "_s) + u" WHERE id = ?"_s,
            values);
    if (!written)
        co_return written.error();
    const int changed = written->rows;

    QList<SecretChange> changes;
    for (const SecretColumn &secret : secretColumns()) {
        if (row.*secret.change) // a credential that is not given keeps its item
            changes.append({secret.name, *(row.*secret.change)});
    }
    if (changed == 0)
        changes.clear(); // no row: no item of that id is touched
    auto finishing = commitWithSecrets(id, std::move(changes));
    const Result<void> finished = co_await std::move(finishing);
    if (!finished)
        co_return finished.error();
    co_return changed;
}

QCoro::Task<Result<void>> PrivateEnginesDatabase::deleteEngine(QString id)
{
    auto beginning = begin();
    Result<Session> session = co_await std::move(beginning);
    if (!session)
        co_return session.error();
    QSqlDatabase &db = session->db;

    const Result<Written> written =
            writeInTransaction(db, u"DELETE FROM private_engines WHERE id = ?"_s, {id});
    if (!written)
        co_return written.error();
    QList<SecretChange> removals;
    for (const SecretColumn &secret : secretColumns())
        removals.append({secret.name, std::nullopt});
    auto finishing = commitWithSecrets(id, std::move(removals));
    const Result<void> finished = co_await std::move(finishing);
    co_return finished;
}

Engine PrivateEnginesDatabase::toEngineModel(const PrivateEngine &row)
{
    Engine engine;
    models::forEachEngineField([&row, &engine](const auto &field) {
        if constexpr (models::inEngine<decltype(field)> && models::inStore<decltype(field)>)
            models::fromColumn(row.*field.column.row, engine.*field.member);
    });
    // Not one to one: company and model come from their JSON columns, isAvailable follows
    // isActive, and no stored engine is built in.
    engine.company = decodeColumn<Company>(row.companyJson, u"解析公司信息失败: "_s);
    engine.model = decodeColumn<EngineModel>(row.modelJson, u"解析模型信息失败: "_s);
    engine.isAvailable = row.isActive;
    engine.isBuiltIn = false;
    return engine;
}

PrivateEnginesCompanion PrivateEnginesDatabase::fromEngineModel(const Engine &engine,
                                                                bool isBuiltInOverride) const
{
    // Encoding an ordered JSON map cannot fail: invalid UTF-8 is replaced, never thrown.
    const QDateTime now = m_clock.now();
    PrivateEnginesCompanion row;
    models::forEachEngineField([&row, &engine](const auto &field) {
        if constexpr (models::inEngine<decltype(field)> && models::inStore<decltype(field)>) {
            using Column = models::EngineColumnType<decltype(field)>;
            row.*field.column.change = Column(engine.*field.member);
        }
    });
    // Not one to one: company and model are kept as their id and JSON text, the override flag is
    // the caller's, and the times are now.
    row.companyId = engine.company ? std::optional<QString>(engine.company->id) : std::nullopt;
    row.companyJson = engine.company ? std::optional<QString>(json::dump(engine.company->toJson()))
                                     : std::nullopt;
    row.modelId = engine.model ? std::optional<QString>(engine.model->id) : std::nullopt;
    row.modelJson = engine.model ? std::optional<QString>(json::dump(engine.model->toJson()))
                                 : std::nullopt;
    row.isBuiltInOverride = isBuiltInOverride;
    row.createdAt = now;
    row.updatedAt = now;
    return row;
}
