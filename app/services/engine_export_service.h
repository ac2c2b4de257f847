#pragma once

#include "core/clock.h"
#include "core/result.h"

#include <QByteArray>
#include <QString>
#include <qcorotask.h>

#include <functional>
#include <optional>

class FileDialogs;
class PrivateEnginesDatabase;

// Export and import of the user-defined engines: a "1.0" JSON file whose credentials are encrypted
// field by field under a password (PBKDF2-HMAC-SHA-256, AES-256-CBC). Holds no state of its own.
// An operation may outlive the service (a page closed during an import): it keeps only the store,
// the dialogs and the clock, which live until exit. UI thread only; the key derivations of both
// run on core::workPool(), never on Qt's global pool, which painting needs. Passwords and
// credentials are never printed.
class EngineExportService
{
public:
    static constexpr int kKeyIterations = 10000;
    static constexpr int kSaltBytes = 16;
    // The largest file an import reads, and the most engines it takes from one file: far above a
    // real export (about 2 KiB per engine), and a bound on the key derivations a file can ask for.
    static constexpr qint64 kMaxImportBytes = 4 * 1024 * 1024;
    static constexpr int kMaxImportEngines = 1000;

    enum class ExportOutcome {
        Written,
        NothingToExport,
        Cancelled,
        Failed
    };
    struct ExportResult
    {
        ExportOutcome outcome = ExportOutcome::Failed;
        QString path; // the written file, for Written
        QString error; // what went wrong, for Failed
    };
    struct ImportResult
    {
        int added = -1; // the engines inserted; -1 when the file as a whole is unusable
        int alreadyStored = 0; // engines left out because their id is stored already
        int failed = 0; // engines left out for anything else (a wrong password, a bad field)
        // The file is over kMaxImportBytes or kMaxImportEngines: nothing was read from it.
        bool tooLarge = false;
        QString error; // the store could not be read or written: nothing was inserted
    };

    // How far an import is: its engines checked and decrypted, then stored with their
    // credentials (the secure store takes most of a long import's time).
    struct ImportProgress
    {
        enum class Stage {
            Decrypting,
            Storing
        };
        Stage stage = Stage::Decrypting;
        int done = 0;
        int total = 0;
    };
    using ImportProgressCallback = std::function<void(const ImportProgress &)>;

    // `refreshEngines` reloads the engine list after an import that added engines.
    EngineExportService(PrivateEnginesDatabase &store, FileDialogs &dialogs,
                        std::function<QCoro::Task<>()> refreshEngines,
                        Clock &clock = Clock::system());

    // Whether the store holds an engine to export; asked before the password.
    QCoro::Task<Result<bool>> hasEngines();
    QCoro::Task<ExportResult> exportEngines(QString password);
    // Every engine of the file is inserted whole or left out; a stored one is never touched, and
    // one whose fields break the limits of models/engine_limits.h is left out. The file is read,
    // and the credentials decrypted, off the UI thread. `progress` hears how far it is, on the UI
    // thread; it is called until the import ends, so it must outlive it.
    QCoro::Task<ImportResult> importEngines(QString path, QString password,
                                            ImportProgressCallback progress = {});
    // One ".json" file from the open dialog; none when cancelled.
    QCoro::Task<std::optional<QString>> pickJsonFile();

    // "salt:iv:ciphertext" in lower-case hex; fails with "加密失败: " and the cause.
    static Result<QString> encryptField(const QString &plain, const QString &password);
    // Fails with "解密失败: ", the cause and " (可能是密码错误)".
    static Result<QString> decryptField(const QString &cipher, const QString &password);
    // PBKDF2-HMAC-SHA-256 of the password's UTF-8 bytes, 10000 iterations, 32 bytes; empty if the
    // derivation fails.
    static QByteArray deriveKey(const QString &password, const QByteArray &salt);

private:
    QCoro::Task<Result<QString>> buildExportText(QString password);

    PrivateEnginesDatabase &m_store;
    FileDialogs &m_dialogs;
    std::function<QCoro::Task<>()> m_refreshEngines;
    Clock &m_clock;
};
