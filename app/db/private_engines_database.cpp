#include "db/private_engines_database.h"

#include "core/app_paths.h"
#include "core/with_timeout.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <qcorosignal.h>

#include <array>

using namespace Qt::StringLiterals;

// Lets the store's operations run one at a time: a write keeps its transaction open while it
// waits for the secure store, and nothing else may see or touch the table meanwhile.
class PrivateEnginesLock final : public QObject
{
    Q_OBJECT

public:
    QCoro::Task<> acquire()
    {
        while (m_held)
            co_await qCoro(this, &PrivateEnginesLock::released);
        m_held = true;
    }
    // Waiters resume from the event loop, never inside the releasing coroutine.
    void release()
    {
        m_held = false;
        QMetaObject::invokeMethod(this, &PrivateEnginesLock::released, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void released();

private:
    bool m_held = false;
};

namespace {

class LockGuard
{
public:
    explicit LockGuard(PrivateEnginesLock &lock)
        : m_lock(lock)
    {}
    ~LockGuard() { m_lock.release(); }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;

private:
    PrivateEnginesLock &m_lock;
};

const QString kTable = u"private_engines"_s;
const QString kAppId = u"app_id"_s;
const QString kApiKey = u"api_key"_s;
const QString kSecretKey = u"secret_key"_s;

const std::array<QString, 21> kColumns = {
        u"id"_s,
        u"name"_s,
        u"description"_s,
        u"icon"_s,
        u"type"_s,
        u"version"_s,
        u"is_active"_s,
        u"custom_model"_s,
        u"support_image_recognition"_s,
        u"support_learning_mode"_s,
        u"base_url"_s,
        kAppId,
        kApiKey,
        kSecretKey,
        u"company_id"_s,
        u"company_json"_s,
        u"model_id"_s,
        u"model_json"_s,
        u"is_built_in_override"_s,
        u"created_at"_s,
        u"updated_at"_s,
};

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
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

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
    add(out, kColumns[0], row.id);
    add(out, kColumns[1], row.name);
    add(out, kColumns[2], row.description);
    add(out, kColumns[3], row.icon);
    add(out, kColumns[4], row.type);
    add(out, kColumns[5], row.version);
    add(out, kColumns[6], row.isActive);
    add(out, kColumns[7], row.customModel);
    add(out, kColumns[8], row.supportImageRecognition);
    add(out, kColumns[9], row.supportLearningMode);
    add(out, kColumns[10], row.baseUrl);
    addCredential(out, kAppId, row.appId);
    addCredential(out, kApiKey, row.apiKey);
    addCredential(out, kSecretKey, row.secretKey);
    add(out, kColumns[14], row.companyId);
    add(out, kColumns[15], row.companyJson);
    add(out, kColumns[16], row.modelId);
    add(out, kColumns[17], row.modelJson);
    add(out, kColumns[18], row.isBuiltInOverride);
    add(out, kColumns[19], row.createdAt);
    add(out, kColumns[20], row.updatedAt);
    return out;
}

std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}
std::optional<bool> optionalFlag(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<bool>(value.toLongLong() != 0);
}

PrivateEngine rowFrom(const QSqlQuery &query)
{
    PrivateEngine row;
    row.id = query.value(0).toString();
    row.name = query.value(1).toString();
    row.description = optionalText(query.value(2));
    row.icon = optionalText(query.value(3));
    row.type = query.value(4).toString();
    row.version = query.value(5).toLongLong();
    row.isActive = query.value(6).toLongLong() != 0;
    row.customModel = optionalText(query.value(7));
    row.supportImageRecognition = optionalFlag(query.value(8));
    row.supportLearningMode = optionalFlag(query.value(9));
    row.baseUrl = optionalText(query.value(10));
    row.appId = optionalText(query.value(11));
    row.apiKey = optionalText(query.value(12));
    row.secretKey = optionalText(query.value(13));
    row.companyId = optionalText(query.value(14));
    row.companyJson = optionalText(query.value(15));
    row.modelId = optionalText(query.value(16));
    row.modelJson = optionalText(query.value(17));
    row.isBuiltInOverride = query.value(18).toLongLong() != 0;
    row.createdAt = QDateTime::fromSecsSinceEpoch(query.value(19).toLongLong());
    row.updatedAt = QDateTime::fromSecsSinceEpoch(query.value(20).toLongLong());
    return row;
}

Error storageError(const QSqlError &error)
{
    return Error{ErrorKind::Storage, error.text(), 0};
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

// Creates the table of a new file; a file made before is left as it is.
Result<void> createSchema(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return storageError(query.lastError());
    if (query.value(0).toInt() != 0)
        return {}; // created before: there are no migration steps
    // A new file: the table, then the two indexes, then schema version 1, all or nothing.
    if (!db.transaction())
        return storageError(db.lastError());
    for (const QString &statement :
         {QString::fromLatin1(kCreateTable),
          u"CREATE INDEX IF NOT EXISTS idx_is_built_in_override ON private_engines(is_built_in_override)"_s,
          u"CREATE INDEX IF NOT EXISTS idx_company_model ON private_engines(company_id, model_id)"_s,
          u"PRAGMA user_version = 1"_s}) {
        if (!query.exec(statement)) {
            const Error error = storageError(query.lastError());
            db.rollback();
            return error;
        }
    }
    if (!db.commit())
        return storageError(db.lastError());
    return {};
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
    std::unique_ptr<LockGuard> turn;
    QSqlDatabase db;
};

size_t qHash(const PrivateEngine &row, size_t seed)
{
    const auto text = [](const std::optional<QString> &value) {
        return value ? u'1' + *value : u"0"_s;
    };
    const auto flag = [](const std::optional<bool> &value) {
        return value ? int(*value) : -1;
    };
    return qHashMulti(seed, row.id, row.name, text(row.description), text(row.icon), row.type,
                      row.version, row.isActive, text(row.customModel),
                      flag(row.supportImageRecognition), flag(row.supportLearningMode),
                      text(row.baseUrl), text(row.appId), text(row.apiKey), text(row.secretKey),
                      text(row.companyId), text(row.companyJson), text(row.modelId),
                      text(row.modelJson), row.isBuiltInOverride, row.createdAt.toSecsSinceEpoch(),
                      row.updatedAt.toSecsSinceEpoch());
}

PrivateEnginesDatabase::PrivateEnginesDatabase(SecretStore &secrets, QString filePath, Clock &clock)
    : m_secrets(secrets)
    , m_filePath(std::move(filePath))
    , m_connectionName(u"private_engines:"_s + m_filePath)
    , m_clock(clock)
    , m_lock(std::make_unique<PrivateEnginesLock>())
{}

PrivateEnginesDatabase::~PrivateEnginesDatabase()
{
    if (m_open) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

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
    if (m_open)
        return {};
    Result<void> ready;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
        db.setDatabaseName(m_filePath);
        ready = db.open() ? createSchema(db) : Result<void>(storageError(db.lastError()));
        if (!ready)
            db.close();
    }
    // Only a file with its table counts as open; otherwise the next call starts over.
    if (!ready)
        QSqlDatabase::removeDatabase(m_connectionName);
    m_open = bool(ready);
    return ready;
}

QCoro::Task<Result<PrivateEnginesDatabase::Session>> PrivateEnginesDatabase::begin()
{
    auto locking = m_lock->acquire();
    co_await std::move(locking);
    auto turn = std::make_unique<LockGuard>(*m_lock);
    if (Result<void> opened = open(); !opened)
        co_return opened.error();
    co_return Session{std::move(turn), QSqlDatabase::database(m_connectionName, false)};
}

QCoro::Task<SecretResult> PrivateEnginesDatabase::bounded(QCoro::Task<SecretResult> call)
{
    auto waiting = core::withTimeout(std::move(call), intervals::scaled(kSecretTimeout));
    std::optional<SecretResult> done = co_await std::move(waiting);
    if (!done)
        co_return SecretResult{SecretResult::Status::Failed, {}, u"timed out"_s};
    co_return std::move(*done);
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
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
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
    if (!db.commit()) {
        const Error error = storageError(db.lastError());
        db.rollback();
        auto undoing = undoSecrets(std::move(undo));
        co_await std::move(undoing);
        co_return error;
    }
    co_return {};
}

QCoro::Task<Result<std::optional<QString>>>
PrivateEnginesDatabase::readCredential(QString engineId, QString column,
                                       std::optional<QString> stored)
{
    auto reading = bounded(m_secrets.read(secretKeyName(engineId, column)));
    const SecretResult item = co_await std::move(reading);
    switch (item.status) {
    case SecretResult::Status::Ok:
        co_return std::optional<QString>(item.value);
    case SecretResult::Status::NotFound:
        co_return stored; // an older file may still hold the value in its column
    case SecretResult::Status::Failed:
        break;
    }
    co_return secretError(item);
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
        if (!query.exec(u"SELECT "_s + QStringList(kColumns.begin(), kColumns.end()).join(u", "_s)
                        + u" FROM private_engines ORDER BY created_at DESC"_s))
            co_return storageError(query.lastError());
        while (query.next())
            rows.append(rowFrom(query));
    }
    for (PrivateEngine &row : rows) {
        for (auto [column, field] :
             {std::pair{kAppId, &PrivateEngine::appId}, std::pair{kApiKey, &PrivateEngine::apiKey},
              std::pair{kSecretKey, &PrivateEngine::secretKey}}) {
            auto reading = readCredential(row.id, column, row.*field);
            Result<std::optional<QString>> value = co_await std::move(reading);
            if (!value)
                co_return value.error();
            row.*field = std::move(value).value();
        }
    }
    co_return rows;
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
    QList<SecretChange> changes{{kAppId, credential(row.appId)},
                                {kApiKey, credential(row.apiKey)},
                                {kSecretKey, credential(row.secretKey)}};
    auto finishing = commitWithSecrets(*row.id, std::move(changes));
    const Result<void> finished = co_await std::move(finishing);
    if (!finished)
        co_return finished.error();
    co_return written->insertId;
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
    for (auto [column, value] : {std::pair{kAppId, &row.appId}, std::pair{kApiKey, &row.apiKey},
                                 std::pair{kSecretKey, &row.secretKey}}) {
        if (*value) // a credential that is not given keeps its item
            changes.append({column, **value});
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
    QList<SecretChange> removals{
            {kAppId, std::nullopt}, {kApiKey, std::nullopt}, {kSecretKey, std::nullopt}};
    auto finishing = commitWithSecrets(id, std::move(removals));
    const Result<void> finished = co_await std::move(finishing);
    co_return finished;
}

Engine PrivateEnginesDatabase::toEngineModel(const PrivateEngine &row)
{
    Engine engine;
    engine.company = decodeColumn<Company>(row.companyJson, u"解析公司信息失败: "_s);
    engine.model = decodeColumn<EngineModel>(row.modelJson, u"解析模型信息失败: "_s);
    engine.id = row.id;
    engine.name = row.name;
    engine.description = row.description;
    engine.type = row.type;
    engine.version = row.version;
    engine.customModel = row.customModel;
    engine.supportImageRecognition = row.supportImageRecognition;
    engine.baseUrl = row.baseUrl;
    engine.appId = row.appId;
    engine.apiKey = row.apiKey;
    engine.secretKey = row.secretKey;
    engine.supportLearningMode = row.supportLearningMode;
    engine.isAvailable = row.isActive;
    engine.isActive = row.isActive;
    engine.icon = row.icon.value_or(QString());
    engine.isBuiltIn = false;
    engine.isBuiltInOverride = row.isBuiltInOverride;
    return engine;
}

PrivateEnginesCompanion PrivateEnginesDatabase::fromEngineModel(const Engine &engine,
                                                                bool isBuiltInOverride) const
{
    // Encoding an ordered JSON map cannot fail: invalid UTF-8 is replaced, never thrown.
    const QDateTime now = m_clock.now();
    PrivateEnginesCompanion row;
    row.id = engine.id;
    row.name = engine.name;
    row.description = engine.description;
    row.icon = std::optional<QString>(engine.icon);
    row.type = engine.type;
    row.version = engine.version;
    row.isActive = engine.isActive;
    row.customModel = engine.customModel;
    row.supportImageRecognition = engine.supportImageRecognition;
    row.supportLearningMode = engine.supportLearningMode;
    row.baseUrl = engine.baseUrl;
    row.appId = engine.appId;
    row.apiKey = engine.apiKey;
    row.secretKey = engine.secretKey;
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

#include "private_engines_database.moc"
