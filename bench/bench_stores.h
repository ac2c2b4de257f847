#pragma once

// Filling a benchmark's SQLite store with many rows before anything is timed.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

namespace bench {

// Inserts `rows` rows into the file at `path` with `statement`, bind(insert, i) binding the
// values of row i. Through a connection of its own and in one transaction: so many single
// inserts would each wait for the disk.
inline void fillTable(const QString &path, const QString &statement, int rows,
                      const std::function<void(QSqlQuery &, int)> &bind)
{
    const QString connection = QStringLiteral("fill");
    {
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        side.setDatabaseName(path);
        side.open();
        side.transaction();
        QSqlQuery insert(side);
        insert.prepare(statement);
        for (int i = 0; i < rows; ++i) {
            bind(insert, i);
            insert.exec();
        }
        side.commit();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace bench
