#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace testsupport {

// Runs statements on a SQLite file with a connection of its own, as another program could; the
// first column of the last statement's rows. Fails the test's expectations through `ok`.
inline QVariantList rawSql(const QString &path, const QStringList &statements, bool *ok = nullptr)
{
    QVariantList values;
    bool done = true;
    const QString name = QStringLiteral("raw-sql");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        done = db.open();
        if (done) {
            QSqlQuery query(db);
            for (const QString &statement : statements) {
                values.clear();
                if (!query.exec(statement)) {
                    qWarning().noquote() << statement << query.lastError().text();
                    done = false;
                    break;
                }
                while (query.next())
                    values << query.value(0);
            }
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (ok)
        *ok = done;
    return values;
}

// Every insert into the clipboard store fails as on a full disk (a trigger, as another program
// could add), or no longer does.
inline bool failClipboardInserts(const QString &path, bool fail)
{
    bool ok = false;
    rawSql(path,
           {fail ? QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON clipboard_items BEGIN "
                                  "SELECT RAISE(ABORT, 'database or disk is full'); END")
                 : QStringLiteral("DROP TRIGGER full")},
           &ok);
    return ok;
}

} // namespace testsupport
