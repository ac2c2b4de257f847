#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "db/sqlite_file.h"
#include "host_api/secret_store.h"
#include "models/engine_fields.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The row (PrivateEngine) and the write record (PrivateEnginesCompanion) are declared beside the
// engine field table that maps them.

namespace core {
class TurnLock;
}

// The store of user-defined engines: the SQLite file "private_engines.db" (one named connection,
// opened at the first query) and, for the credentials, one secure-store item per engine and
// credential column ("engine/<id>/<column>"). A write succeeds only when the row and its items are
// both written; otherwise neither changes. Operations run one at a time, in call order.
// One instance, owned by the engines state holder and alive until exit. UI thread only.
class PrivateEnginesDatabase
{
public:
    // A secure-store call that takes longer fails the operation (a locked keyring may never answer):
    // each item's read or write, or one read of many items where the store reads them at once.
    static constexpr std::chrono::milliseconds kSecretTimeout = std::chrono::seconds(30);

    explicit PrivateEnginesDatabase(SecretStore &secrets, QString filePath = defaultFilePath(),
                                    Clock &clock = Clock::system());
    ~PrivateEnginesDatabase();
    PrivateEnginesDatabase(const PrivateEnginesDatabase &) = delete;
    PrivateEnginesDatabase &operator=(const PrivateEnginesDatabase &) = delete;

    static QString defaultFilePath();
    // The secure-store item of one credential column of an engine.
    static QString secretKeyName(const QString &engineId, const QString &column);

    // Every row, newest first, with its credentials.
    QCoro::Task<Result<QList<PrivateEngine>>> getAllEngines();
    // The ids of every row; reads no credential.
    QCoro::Task<Result<QSet<QString>>> engineIds();
    // A plain INSERT: fails for an existing id, a missing id/name/created_at/updated_at or a value
    // a constraint refuses. Gives the new row's number.
    QCoro::Task<Result<qint64>> insertEngine(PrivateEnginesCompanion row);
    // Many INSERTs in one transaction, with one read of the secure store for all their items:
    // what one insert does per row, without its per-row round trips and disk syncs. Gives, per
    // row, whether it was inserted (a row insertEngine would refuse is left out alone). A
    // failure of the secure store or of the commit leaves out every row and every item.
    // `progress` hears of each inserted row whose items are written (done of total).
    QCoro::Task<Result<QList<bool>>>
    insertEngines(QList<PrivateEnginesCompanion> rows,
                  std::function<void(int done, int total)> progress = {});
    // Writes the present columns of the row with that id; gives the number of changed rows.
    QCoro::Task<Result<int>> updateEngine(QString id, PrivateEnginesCompanion row);
    // Deletes the row and the engine's secure-store items.
    QCoro::Task<Result<void>> deleteEngine(QString id);

    static Engine toEngineModel(const PrivateEngine &row);
    // Every column present; created_at and updated_at are now.
    PrivateEnginesCompanion fromEngineModel(const Engine &engine, bool isBuiltInOverride) const;

private:
    struct SecretChange;
    struct SecretUndo;
    struct Session;

    Result<void> open();
    // Waits for the store's turn and opens the file; the turn is held while the session lives.
    QCoro::Task<Result<Session>> begin();
    // Applies the item changes; on failure puts back what it changed. The undo list serves a
    // later failure of the row's commit.
    QCoro::Task<Result<QList<SecretUndo>>> applySecrets(QString engineId,
                                                        QList<SecretChange> changes);
    QCoro::Task<> undoSecrets(QList<SecretUndo> undo);
    // Commits the open transaction; on failure rolls it back and puts the items back.
    QCoro::Task<Result<void>> commitOrUndo(QSqlDatabase db, QList<SecretUndo> undo);
    // Writes the items, then commits the open transaction; rolls back whatever fails.
    QCoro::Task<Result<void>> commitWithSecrets(QString engineId, QList<SecretChange> changes);
    QCoro::Task<SecretResult> bounded(QCoro::Task<SecretResult> call);
    // The items of `keys`: in one call where the store reads so, that call bounded; otherwise
    // one at a time, each bounded on its own. The first failure fails the whole.
    QCoro::Task<Result<QHash<QString, SecretResult>>> readSecrets(QStringList keys);

    SecretStore &m_secrets;
    SqliteFile m_file;
    Clock &m_clock;
    // One operation at a time: a write keeps its transaction open while it waits for the secure
    // store, and nothing else may see or touch the table meanwhile.
    std::unique_ptr<core::TurnLock> m_lock;
};
