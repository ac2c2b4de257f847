#include "services/engine_export_service.h"

#include "core/thread_work.h"
#include "db/private_engines_database.h"
#include "host_api/file_dialogs.h"
#include "i18n/translation_lookup.h"
#include "models/engine_fields.h"
#include "models/engine_limits.h"
#include "services/cipher_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <qcorofuture.h>
#include <qcorosignal.h>

#include <openssl/evp.h>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

const QString kVersion = u"1.0"_s;

QString isoLocal(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s);
}

Result<QString> encryptedIfSet(const std::optional<QString> &value, const QString &password)
{
    if (!value || value->isEmpty())
        return QString();
    return EngineExportService::encryptField(*value, password);
}

// The plain exported columns in table order; the credentials follow, encrypted.
Json engineObject(const PrivateEngine &row)
{
    Json object = Json::object();
    models::forEachEngineField([&row, &object](const auto &field) {
        if constexpr (models::inStore<decltype(field)>) {
            if ((field.flags & models::Exported) == 0 || (field.flags & models::Secret) != 0)
                return;
            if constexpr (std::is_same_v<models::EngineColumnType<decltype(field)>, QDateTime>)
                object[field.key] = json::str(isoLocal(row.*field.column.row));
            else
                object[field.key] = models::fieldJson(row.*field.column.row);
        }
    });
    return object;
}

// A credential column as the export file carries it.
struct ExportedSecret
{
    std::string key; // "encrypted<Key>"
    std::optional<QString> PrivateEngine::*row;
    std::optional<std::optional<QString>> PrivateEnginesCompanion::*change;
};

QList<ExportedSecret> exportedSecrets()
{
    QList<ExportedSecret> secrets;
    models::forEachEngineField([&secrets](const auto &field) {
        if constexpr (models::inStore<decltype(field)>) {
            if constexpr (std::is_same_v<models::EngineColumnType<decltype(field)>,
                                         std::optional<QString>>) {
                if ((field.flags & models::Exported) != 0 && (field.flags & models::Secret) != 0)
                    secrets.append({models::encryptedKey(field.key), field.column.row,
                                    field.column.change});
            }
        }
    });
    return secrets;
}

// A credential of an export element: absent or null gives none; anything else must decrypt.
Result<std::optional<QString>> decryptedCredential(models::JsonFields &fields, const char *key,
                                                   const QString &password)
{
    const std::optional<QString> cipher = fields.optionalText(key);
    if (!fields.ok())
        return fields.error();
    if (!cipher)
        return std::optional<QString>();
    Result<QString> plain = EngineExportService::decryptField(*cipher, password);
    if (!plain)
        return plain.error();
    return std::optional<QString>(std::move(plain).value());
}

Result<QDateTime> importedTime(models::JsonFields &fields, const char *key, const QDateTime &now)
{
    const std::optional<QString> text = fields.optionalText(key);
    if (!fields.ok())
        return fields.error();
    if (!text)
        return now;
    const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        return fail(ErrorKind::Parse, u"Invalid date: "_s + QString::fromLatin1(key));
    return time;
}

// One element of "engines" as a complete row, credentials decrypted; fails on any bad field. The
// plain fields are read first: the costly decryption runs only for an element that may be stored.
Result<PrivateEnginesCompanion> importedRow(const Json &element, const QString &password,
                                            const QDateTime &now, const QSet<QString> &storedIds,
                                            bool &alreadyStored)
{
    models::JsonFields fields(element, "engine");
    PrivateEnginesCompanion row;
    models::forEachEngineField([&fields, &row](const auto &field) {
        if constexpr (models::inStore<decltype(field)>) {
            using Value = models::EngineColumnType<decltype(field)>;
            if constexpr (!std::is_same_v<Value, QDateTime>) { // the times are read last
                if ((field.flags & models::Exported) == 0 || (field.flags & models::Secret) != 0)
                    return;
                // An absent key takes the column's default.
                Value value = PrivateEngine().*field.column.row;
                models::readField(fields, field.key, (field.flags & models::Required) != 0, value);
                row.*field.column.change = std::move(value);
            }
        }
    });
    if (!fields.ok())
        return fields.error();
    std::optional<Error> badTime;
    models::forEachEngineField([&fields, &row, &now, &badTime](const auto &field) {
        if constexpr (models::inStore<decltype(field)>) {
            if constexpr (std::is_same_v<models::EngineColumnType<decltype(field)>, QDateTime>) {
                if (badTime || (field.flags & models::Exported) == 0)
                    return;
                Result<QDateTime> time = importedTime(fields, field.key, now);
                if (time)
                    row.*field.column.change = *time;
                else
                    badTime = time.error();
            }
        }
    });
    if (badTime)
        return *badTime;
    // A file may come from anyone: its texts are shown and its addresses requested.
    if (const std::optional<QString> fault = models::engineRowFault(row))
        return fail(ErrorKind::Parse, u"Field out of limits: "_s + *fault);
    if (row.id && storedIds.contains(*row.id)) {
        alreadyStored = true;
        return fail(ErrorKind::Storage, u"already stored"_s);
    }
    for (const ExportedSecret &secret : exportedSecrets()) {
        Result<std::optional<QString>> value =
                decryptedCredential(fields, secret.key.c_str(), password);
        if (!value)
            return value.error();
        row.*secret.change = *value;
    }
    if (const std::optional<QString> fault = models::engineRowFault(row))
        return fail(ErrorKind::Parse, u"Field out of limits: "_s + *fault);
    return row;
}

// One element of the file, made ready for the store.
struct PreparedEngine
{
    std::optional<PrivateEnginesCompanion> row; // none: the element is left out
    bool alreadyStored = false;
};

// The file's text checked, and its elements, each to be made ready on its own.
struct ImportFile
{
    bool usable = false;
    bool tooLarge = false;
    QList<Json> elements;
};

ImportFile readImportFile(const QByteArray &text)
{
    ImportFile file;
    const std::optional<Json> document = json::parse(text);
    if (!document || !document->is_object())
        return file;
    const auto version = document->find("version");
    if (version == document->end() || !version->is_string()
        || json::toQString(*version) != kVersion)
        return file;
    const auto engines = document->find("engines");
    if (engines == document->end() || !engines->is_array() || engines->empty())
        return file;
    if (engines->size() > size_t(EngineExportService::kMaxImportEngines)) {
        file.tooLarge = true;
        return file;
    }
    file.usable = true;
    file.elements = QList<Json>(engines->begin(), engines->end());
    return file;
}

// One engine of the export file, its credentials encrypted; each field has its own salt and IV.
Result<Json> exportedEngine(const PrivateEngine &row, const QList<ExportedSecret> &secrets,
                            const QString &password)
{
    Json object = engineObject(row);
    for (const ExportedSecret &secret : secrets) {
        Result<QString> cipher = encryptedIfSet(row.*secret.row, password);
        if (!cipher)
            return cipher.error();
        if (!cipher->isEmpty())
            object[secret.key] = json::str(*cipher);
    }
    return object;
}

// The export file's text. Every credential costs a key derivation, so this runs on worker
// threads: a long list never stalls the interface.
Result<QString> exportText(const QList<PrivateEngine> &rows, const QString &password,
                           const QDateTime &exportTime)
{
    const QList<ExportedSecret> secrets = exportedSecrets();
    const std::function<Result<Json>(const PrivateEngine &)> encrypt =
            [&secrets, &password](const PrivateEngine &row) {
                return exportedEngine(row, secrets, password);
            };
    const QList<Result<Json>> objects =
            QtConcurrent::blockingMapped(&core::workPool(), rows, encrypt);
    Json engines = Json::array();
    for (const Result<Json> &object : objects) {
        if (!object)
            return object.error();
        engines.push_back(object.value());
    }
    Json file = Json::object();
    file["version"] = json::str(kVersion);
    file["exportTime"] = json::str(isoLocal(exportTime));
    file["enginesCount"] = engines.size();
    file["engines"] = std::move(engines);
    return QString::fromStdString(file.dump(2, ' ', false, Json::error_handler_t::replace));
}

} // namespace

EngineExportService::EngineExportService(PrivateEnginesDatabase &store, FileDialogs &dialogs,
                                         std::function<QCoro::Task<>()> refreshEngines,
                                         Clock &clock)
    : m_store(store)
    , m_dialogs(dialogs)
    , m_refreshEngines(std::move(refreshEngines))
    , m_clock(clock)
{}

QCoro::Task<Result<QString>> EngineExportService::buildExportText(QString password)
{
    Clock &clock = m_clock; // this service may be gone after the await; the clock is not
    auto reading = m_store.getAllEngines();
    Result<QList<PrivateEngine>> rows = co_await std::move(reading);
    if (!rows)
        co_return rows.error();
    if (rows->isEmpty())
        co_return QString();
    auto work = [rows = std::move(rows).value(), password, time = clock.now()] {
        return exportText(rows, password, time);
    };
    auto building = core::runOnWorkPool(std::move(work));
    co_return co_await std::move(building);
}

QCoro::Task<Result<bool>> EngineExportService::hasEngines()
{
    auto listing = m_store.engineIds();
    const Result<QSet<QString>> ids = co_await std::move(listing);
    if (!ids)
        co_return ids.error();
    co_return !ids->isEmpty();
}

QCoro::Task<EngineExportService::ExportResult> EngineExportService::exportEngines(QString password)
{
    // This service may be gone after an await (its page closed); what it uses lives until exit.
    FileDialogs &dialogs = m_dialogs;
    Clock &clock = m_clock;
    auto building = buildExportText(password);
    const Result<QString> text = co_await std::move(building);
    if (!text)
        co_return ExportResult{ExportOutcome::Failed, {}, text.error().message};
    if (text->isEmpty())
        co_return ExportResult{ExportOutcome::NothingToExport, {}, {}};

    auto choosing = dialogs.saveFile(chineseOrLocalized(u"选择保存位置"_s, u"save_as"_s),
                                     u"engines_"_s + QString::number(clock.nowMs()) + u".json"_s,
                                     u"json"_s);
    const QString path = co_await std::move(choosing);
    if (path.isEmpty())
        co_return ExportResult{ExportOutcome::Cancelled, {}, {}};

    // Replaces a file that is there, and never leaves a half-written one. The file is the user's
    // own, like the rest of the application's data.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(text->toUtf8()) < 0 || !file.commit())
        co_return ExportResult{ExportOutcome::Failed, {}, file.errorString()};
    co_return ExportResult{ExportOutcome::Written, path, {}};
}

QCoro::Task<EngineExportService::ImportResult>
EngineExportService::importEngines(QString path, QString password, ImportProgressCallback progress)
{
    ImportResult result;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        co_return result;
    if (info.size() > kMaxImportBytes) {
        result.tooLarge = true;
        co_return result;
    }
    QByteArray text = file.read(kMaxImportBytes + 1);
    file.close();
    if (text.size() > kMaxImportBytes) { // it grew since it was looked at
        result.tooLarge = true;
        co_return result;
    }

    // This service may be gone after an await (its page closed); what it uses lives until exit.
    PrivateEnginesDatabase &store = m_store;
    Clock &clock = m_clock;
    const std::function<QCoro::Task<>()> refreshEngines = m_refreshEngines;
    const auto tell = [&progress](ImportProgress::Stage stage, int done, int total) {
        if (progress)
            progress(ImportProgress{stage, done, total});
    };
    auto listing = store.engineIds();
    const Result<QSet<QString>> stored = co_await std::move(listing);
    if (!stored) {
        result.error = stored.error().message;
        co_return result;
    }
    auto reading = core::runOnWorkPool([text = std::move(text)] { return readImportFile(text); });
    ImportFile checked = co_await std::move(reading);
    result.tooLarge = checked.tooLarge;
    if (!checked.usable)
        co_return result;

    // Each element costs key derivations: they run side by side, and each one done is told.
    const int total = int(checked.elements.size());
    tell(ImportProgress::Stage::Decrypting, 0, total);
    const std::function<PreparedEngine(const Json &)> prepare =
            [password, ids = *stored, now = clock.now()](const Json &element) {
                PreparedEngine engine;
                Result<PrivateEnginesCompanion> row =
                        importedRow(element, password, now, ids, engine.alreadyStored);
                if (row)
                    engine.row = std::move(row).value();
                return engine;
            };
    QFutureWatcher<PreparedEngine> preparing;
    QObject::connect(
            &preparing, &QFutureWatcherBase::progressValueChanged, &preparing,
            [&tell, total](int done) { tell(ImportProgress::Stage::Decrypting, done, total); });
    preparing.setFuture(
            QtConcurrent::mapped(&core::workPool(), std::move(checked.elements), prepare));
    auto prepared = qCoro(&preparing, &QFutureWatcherBase::finished);
    co_await std::move(prepared);
    QList<PreparedEngine> engines = preparing.future().results();

    result.added = 0;
    QSet<QString> storedIds = *stored;
    // The rows of the file's new engines, in its order, go in together: one transaction and one
    // read of the secure store for the lot, where one each cost a disk sync and round trips.
    QList<PrivateEnginesCompanion> rows;
    for (PreparedEngine &engine : engines) {
        if (engine.alreadyStored) {
            ++result.alreadyStored;
            continue;
        }
        if (!engine.row) {
            ++result.failed;
            continue;
        }
        const QString id = engine.row->id.value_or(QString());
        if (storedIds.contains(id)) { // the same id twice in one file
            ++result.alreadyStored;
            continue;
        }
        storedIds.insert(id);
        rows.append(std::move(*engine.row));
    }
    tell(ImportProgress::Stage::Storing, 0, int(rows.size()));
    const auto storing = [&tell](int done, int count) {
        tell(ImportProgress::Stage::Storing, done, count);
    };
    auto inserting = store.insertEngines(rows, storing);
    const Result<QList<bool>> inserted = co_await std::move(inserting);
    // A store that failed is said as such: neither the password nor the file is to blame.
    if (!inserted)
        result.error = inserted.error().message;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (inserted && inserted->at(i))
            ++result.added;
        else
            ++result.failed;
    }
    if (result.added > 0 && refreshEngines) {
        auto refreshing = refreshEngines();
        co_await std::move(refreshing);
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> EngineExportService::pickJsonFile()
{
    auto picking = m_dialogs.openFile(QString(), u"json"_s);
    const QString path = co_await std::move(picking);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QByteArray EngineExportService::deriveKey(const QString &password, const QByteArray &salt)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(services::kCipherKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()),
                          static_cast<int>(salt.size()), kKeyIterations, EVP_sha256(),
                          static_cast<int>(key.size()),
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        return {};
    return key;
}

Result<QString> EngineExportService::encryptField(const QString &plain, const QString &password)
{
    const QByteArray salt = services::randomBytes(kSaltBytes);
    const QByteArray key = salt.isEmpty() ? QByteArray() : deriveKey(password, salt);
    const QByteArray iv = services::randomBytes(services::kCipherBlockBytes);
    if (salt.isEmpty() || key.isEmpty() || iv.isEmpty())
        return fail(ErrorKind::Failed, u"加密失败: random source or key derivation failed"_s);
    const Result<QByteArray> cipher = services::encryptCbc(key, iv, plain.toUtf8());
    if (!cipher)
        return fail(ErrorKind::Failed, u"加密失败: "_s + cipher.error().message);
    return QString(services::bytesToHex(salt) + u':' + services::bytesToHex(iv) + u':'
                   + services::bytesToHex(*cipher));
}

Result<QString> EngineExportService::decryptField(const QString &cipher, const QString &password)
{
    const auto failed = [](const QString &cause) {
        return fail(ErrorKind::Parse, u"解密失败: "_s + cause + u" (可能是密码错误)"_s);
    };
    const QStringList parts = cipher.split(u':');
    if (parts.size() != 3)
        return failed(u"Invalid encrypted data format"_s);
    const Result<QByteArray> salt = services::hexToBytes(parts[0]);
    const Result<QByteArray> iv = services::hexToBytes(parts[1]);
    const Result<QByteArray> data = services::hexToBytes(parts[2]);
    if (!salt || !iv || !data)
        return failed(u"Invalid hex string"_s);
    const QByteArray key = deriveKey(password, *salt);
    if (key.isEmpty())
        return failed(u"key derivation failed"_s);
    Result<QString> text = services::decryptCbcText(key, *iv, *data);
    if (!text)
        return failed(text.error().message);
    return std::move(text).value();
}
