#pragma once

#include "core/result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <optional>

class QSqlError;
class QSqlQuery;

namespace sqlite {

Error storageError(const QSqlError &error);

// A null QString binds as SQL NULL; a present empty text must stay an empty text.
QVariant text(const QString &value);

// Prepares `statement`, binds `values` in order and runs it.
bool prepareAndRun(QSqlQuery &query, const QString &statement, const QList<QVariant> &values);

} // namespace sqlite

// One SQLite file behind its own Qt SQL connection, opened on first use. Several holders may
// reach the same file (tests, the clipboard history's writer); each keeps its own connection.
// Used on one thread only, the one that opens it (Qt SQL's rule).
class SqliteFile
{
public:
    SqliteFile(const QString &name, QString filePath);
    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    // Opens the file. A new file (schema version 0) gets `schema`, then `always` runs, all in one
    // transaction, all or nothing; a file of another version is used as it is (there are no
    // upgrade steps). A failure leaves it closed, so the next call starts over.
    Result<void> open(const QStringList &schema, const QStringList &always = {});
    void close();
    // How long a statement waits for another program's lock before it fails as busy (Qt's own
    // wait, 5 s, when never set); applies at once and to every later opening.
    void setBusyTimeout(std::chrono::milliseconds wait);
    bool isOpen() const { return m_open; }

    // The open connection.
    QSqlDatabase database() const;
    const QString &filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QString m_connectionName;
    bool m_open = false;
    std::optional<std::chrono::milliseconds> m_busyTimeout;
};
