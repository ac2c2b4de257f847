#include "db/sqlite_file.h"

#include "db/private_file.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

using namespace Qt::StringLiterals;

namespace sqlite {

Error storageError(const QSqlError &error)
{
    // SQLite's own words when it has any; Qt's (such as "Unable to fetch row") only add the step
    // that failed.
    const QString message =
            error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return Error{ErrorKind::Storage, message, 0, error.nativeErrorCode().toInt()};
}

QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(u""_s) : QVariant(value);
}

bool prepareAndRun(QSqlQuery &query, const QString &statement, const QList<QVariant> &values)
{
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace sqlite

namespace {

// Runs `statements` in one transaction; nothing stays of a failed run.
Result<void> runAll(QSqlDatabase &db, const QStringList &statements)
{
    if (statements.isEmpty())
        return {};
    if (!db.transaction())
        return sqlite::storageError(db.lastError());
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            const Error error = sqlite::storageError(query.lastError());
            query.finish();
            db.rollback();
            return error;
        }
    }
    if (!db.commit()) {
        const Error error = sqlite::storageError(db.lastError());
        db.rollback();
        return error;
    }
    return {};
}

} // namespace

SqliteFile::SqliteFile(const QString &name, QString filePath)
    : m_filePath(std::move(filePath))
{
    static std::atomic<int> serial = 0;
    m_connectionName = name + u':' + m_filePath + u':' + QString::number(++serial);
}

SqliteFile::~SqliteFile()
{
    close();
}

void SqliteFile::close()
{
    if (!m_open)
        return;
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_open = false;
}

void SqliteFile::setBusyTimeout(std::chrono::milliseconds wait)
{
    m_busyTimeout = wait;
    if (!m_open)
        return;
    QSqlQuery query(database());
    query.exec(u"PRAGMA busy_timeout = "_s + QString::number(wait.count()));
}

QSqlDatabase SqliteFile::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

Result<void> SqliteFile::open(const QStringList &schema, const QStringList &always)
{
    if (m_open)
        return {};
    Result<void> ready;
    {
        // Made private before SQLite opens it: its journals take the file's mode.
        private_file::keepPrivate(m_filePath);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
        db.setDatabaseName(m_filePath);
        if (m_busyTimeout)
            db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s
                                 + QString::number(m_busyTimeout->count()));
        if (!db.open()) {
            ready = sqlite::storageError(db.lastError());
        } else {
            QSqlQuery query(db);
            if (!query.exec(u"PRAGMA user_version"_s) || !query.next()) {
                ready = sqlite::storageError(query.lastError());
            } else {
                QStringList statements = query.value(0).toInt() == 0 ? schema : QStringList();
                statements += always;
                query.finish();
                ready = runAll(db, statements);
            }
        }
        if (!ready)
            db.close();
    }
    if (!ready)
        QSqlDatabase::removeDatabase(m_connectionName);
    m_open = bool(ready);
    return ready;
}
