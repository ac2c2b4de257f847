/*
 * Drives the engine export service from end to end against real database files in a temporary
 * folder, with a fake secure store, a manual clock and file dialogs answered by the test. The
 * typical path adds engines to a source database, exports them to a JSON file encrypted under a
 * password, optionally edits that file, and imports it into a target database whose rows are then
 * compared. Lower-level tests check the key derivation, the encrypted text format and the padding
 * by themselves. Databases and dialog state are rebuilt before each test, while the folder and the
 * clock carry over.
 */
#include "db/private_engines_database.h"
#include "host_api/file_dialogs.h"
#include "i18n/translation_lookup.h"
#include "services/cipher_bytes.h"
#include "services/engine_export_service.h"
#include "support/fake_secret_store.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// Answers the dialogs with whatever the test set, and counts them.
class FakeFileDialogs final : public FileDialogs
{
public:
    // Shared by the open and the save dialog. Left empty, it plays the user cancelling; a path
    // plays the user choosing that file.
    QString answer;
    // Counts open and save dialogs together, so a value of 0 proves that the service returned
    // before asking the user anything.
    int shown = 0;
    QString lastSuggestedName;
    QString lastTitle;

    // There is nothing to await here, and QCoro tasks start running as soon as they are called, so
    // the answer is ready when the call returns.
    QCoro::Task<QString> openFile(QString, QString) override
    {
        ++shown;
        co_return answer;
    }
    // Keeps the title and suggested name before answering, so a test can inspect them even when
    // the answer means cancelled.
    QCoro::Task<QString> saveFile(QString title, QString suggestedName, QString) override
    {
        ++shown;
        lastTitle = title;
        lastSuggestedName = suggestedName;
        co_return answer;
    }
};

// Builds an engine whose two credentials are the caller's choice; std::nullopt means the engine
// has none. The company is always set, which lets exportFileForm() dereference it to work out the
// expected companyJson.
Engine engineWith(const QString &id, std::optional<QString> appId, std::optional<QString> apiKey)
{
    Engine engine;
    engine.id = id;
    engine.name = u"Engine "_s + id;
    engine.appId = std::move(appId);
    engine.apiKey = std::move(apiKey);
    engine.description = u"描述"_s;
    Company company;
    company.id = u"c"_s;
    company.companyType = u"baidu"_s;
    engine.company = company;
    return engine;
}

// Text that does not parse gives a null Json instead of an error, so a broken file shows up in the
// comparisons that follow.
Json readJson(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return json::parse(file.readAll()).value_or(Json());
}

// Truncates first, because the folder outlives a single test and a shorter text must not leave the
// tail of an older file behind.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
}

// Mixes Chinese and ASCII so that the encoding matters: 6 characters, but 10 bytes in UTF-8. The
// first row of pbkdf2KnownAnswer_data() uses the same text, which ties that vector to the other
// tests.
const QString kPassword = u"密码pass"_s;

// The co_return is what makes this a coroutine; it yields a task that has already finished, for
// callbacks that must return one.
QCoro::Task<> noWork()
{
    co_return;
}

// Counts the reloads of the engine list; an ordinary function returning the task it starts.
std::function<QCoro::Task<>()> countingRefresh(int &counter)
{
    // Holds the counter by reference, so the counter must outlive the service that keeps this
    // callback. The count goes up when the callback is called, not when its task is awaited.
    return [&counter] {
        ++counter;
        return noWork();
    };
}

} // namespace

// Qt Test runs the private slots as tests, calling init() and cleanup() around each of them and
// around each data row. A slot whose name ends in _data supplies the rows for the slot named
// without that ending. The source and target databases play two installations between which an
// export file is carried.
class TestEngineExport : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run. Only the two database files are removed between tests; files
    // such as export.json stay until they are overwritten, so a test must not assume that they are
    // absent.
    QTemporaryDir m_dir;
    // Not reset by init(), so its time keeps growing from test to test. Expected times are
    // therefore worked out from the clock's current value, not from a fixed date.
    ManualClock m_clock;
    std::unique_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<FakeSecretStore> m_targetSecrets;
    std::unique_ptr<PrivateEnginesDatabase> m_source;
    std::unique_ptr<PrivateEnginesDatabase> m_target;
    FakeFileDialogs m_dialogs;
    // Raised by the refresh callback of each service made by service(). Tests read it to tell
    // whether an import had the engine list reloaded.
    int m_refreshes = 0;

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Builds a new service on the given database. The dialogs, clock and refresh counter belong to
    // the fixture, so a source service and a target service in one test share them.
    EngineExportService service(PrivateEnginesDatabase &store)
    {
        return EngineExportService(store, m_dialogs, countingRefresh(m_refreshes), m_clock);
    }
    // A failed QVERIFY2 returns from this helper and not from the calling test: the failure is
    // recorded, but the test goes on.
    void add(PrivateEnginesDatabase &store, const Engine &engine)
    {
        // The bool operand of the message below keeps error() from being called on a successful
        // result, which has no error to give.
        const Result<qint64> inserted =
                QCoro::waitFor(store.insertEngine(store.fromEngineModel(engine, false)));
        QVERIFY2(inserted, inserted ? "" : qPrintable(inserted.error().message));
    }
    // Exports the source under kPassword to export.json, replacing the dialog answer set before.
    // The path comes back only when the outcome is Written; otherwise the result is an empty
    // string, which callers can check before reading the file.
    QString exportSource()
    {
        m_dialogs.answer = file(u"export.json"_s);
        auto exporter = service(*m_source);
        const auto result = QCoro::waitFor(exporter.exportEngines(kPassword));
        return result.outcome == EngineExportService::ExportOutcome::Written ? result.path
                                                                             : QString();
    }
    // A failed read comes back as an empty list, so a comparison with expected rows fails instead
    // of reading a missing value.
    QList<PrivateEngine> rowsOf(PrivateEnginesDatabase &store)
    {
        return QCoro::waitFor(store.getAllEngines()).value_or(QList<PrivateEngine>());
    }

private Q_SLOTS:
    void init()
    {
        // The files go before the databases are constructed, so that each test starts with no
        // rows. By then cleanup() has destroyed the databases of the previous test.
        QFile::remove(file(u"source.db"_s));
        QFile::remove(file(u"target.db"_s));
        m_secrets = std::make_unique<FakeSecretStore>();
        m_source =
                std::make_unique<PrivateEnginesDatabase>(*m_secrets, file(u"source.db"_s), m_clock);
        // Another installation: its own file and its own secure store.
        m_targetSecrets = std::make_unique<FakeSecretStore>();
        m_target = std::make_unique<PrivateEnginesDatabase>(*m_targetSecrets, file(u"target.db"_s),
                                                            m_clock);
        // A fresh object clears the answer, the count and the recorded texts together; a test that
        // sets no answer therefore gets a cancelled dialog.
        m_dialogs = FakeFileDialogs();
        m_refreshes = 0;
    }
    void cleanup()
    {
        // The databases go before the secret stores they use, which stay alive until the next
        // init() replaces them. Replacing a store while a database still referred to it would
        // leave that database with a dangling reference.
        m_source.reset();
        m_target.reset();
    }

    void pbkdf2KnownAnswer_data()
    {
        // Computed with Python's hashlib.pbkdf2_hmac("sha256", password, salt, 10000, 32).
        QTest::addColumn<QString>("password");
        // The salt reaches deriveKey() as raw bytes. The first row decodes it from hex, while the
        // second uses the four letters of "salt" directly.
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("utf-8 password")
                << u"密码pass"_s << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                << QByteArray::fromHex(
                           "476a019999791ccda57efc3cc72bd6d2a4ef7088e31c21a0572bbdbfb87f2411");
        QTest::newRow("ascii") << u"password"_s << QByteArray("salt")
                               << QByteArray::fromHex("5ec02b91a4b59c6f59dd5fbe4ca649ece4fa8568cdb"
                                                      "8ba36cf41426e8805522b");
    }
    // Comparing against keys computed by another implementation pins the hash, the iteration
    // count, the key length and the password's encoding. A change to one of them would break files
    // already exported, even if encrypting and decrypting here still agreed with each other.
    void pbkdf2KnownAnswer()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, key);
        QCOMPARE(EngineExportService::deriveKey(password, salt).toHex(), key.toHex());
    }

    // Three hex parts joined by colons: salt, IV and cipher text. The plain text takes 13 bytes in
    // UTF-8 (3 + 6 + 4), so padding adds 3 bytes and the cipher text is a single block, 32 hex
    // digits. A round trip alone would not notice a change of format made on both sides.
    void decryptsAFieldMadeElsewhere()
    {
        // Key from the vector above; cipher text from `openssl enc -aes-256-cbc -K <key> -iv <iv>`.
        const QString cipher = u"000102030405060708090a0b0c0d0e0f:101112131415161718191a1b1c1d1e1f:"
                               u"2c16d1e0cb80dfed307d6c5e8888e8b4"_s;
        const Result<QString> plain = EngineExportService::decryptField(cipher, kPassword);
        QVERIFY(plain);
        QCOMPARE(*plain, u"sk-测试-123"_s);
    }

    // The same text and password must give different results, because each call draws a new salt
    // and IV. Both results still decrypt, since each carries its own salt and IV in front of the
    // cipher text.
    void encryptionIsFreshEveryTime()
    {
        const QString first = *EngineExportService::encryptField(u"sk-1"_s, kPassword);
        const QString second = *EngineExportService::encryptField(u"sk-1"_s, kPassword);
        QVERIFY(first != second);
        // Lowercase hex only: 32 digits for the 16-byte salt, 32 for the 16-byte IV, then one or
        // more whole cipher blocks of 32 digits each.
        const QRegularExpression form(u"^[0-9a-f]{32}:[0-9a-f]{32}:([0-9a-f]{32})+$"_s);
        QVERIFY(form.match(first).hasMatch());
        // Characters 0 to 31 are the salt, 32 is the colon, and 33 to 64 are the IV.
        QVERIFY(first.left(32) != first.mid(33, 32)); // salt and IV are separate draws
        QCOMPARE(*EngineExportService::decryptField(first, kPassword), u"sk-1"_s);
        QCOMPARE(*EngineExportService::decryptField(second, kPassword), u"sk-1"_s);
    }

    void decryptionFailures_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cause");
        // A valid text from which the rows below are derived, so that each row has a single thing
        // wrong with it.
        const QString good =
                *EngineExportService::encryptField(u"sk-long-enough-value"_s, kPassword);
        // One colon gives two parts where salt, IV and cipher text need three.
        QTest::newRow("one colon") << u"00:11"_s << kPassword << u"Invalid encrypted data format"_s;
        // Dropping the last digit leaves an odd number of hex digits, which cannot be turned into
        // whole bytes.
        QTest::newRow("odd hex") << good.chopped(1) << kPassword << u"Invalid hex string"_s;
        // The first 66 characters are salt, colon, IV and colon (32 + 1 + 32 + 1). The 30 digits
        // put after them make 15 bytes, one short of a block, so the hex is valid and the length
        // is what gets refused.
        QTest::newRow("15 bytes") << good.left(66) + u"00112233445566778899aabbccddee"_s
                                  << kPassword << u"multiple of 16"_s;
        QTest::newRow("wrong password") << good << u"wrong!"_s << u""_s;
    }
    // The message is built in three parts: a fixed opening, the cause, and a closing hint that the
    // password may be wrong. The opening and the hint are checked for each row, so they must
    // surround format errors as well as password errors.
    void decryptionFailures()
    {
        QFETCH(QString, cipher);
        QFETCH(QString, password);
        QFETCH(QString, cause);
        const Result<QString> plain = EngineExportService::decryptField(cipher, password);
        QVERIFY(!plain);
        QVERIFY(plain.error().message.startsWith(u"解密失败: "_s));
        QVERIFY(plain.error().message.endsWith(u" (可能是密码错误)"_s));
        QVERIFY(plain.error().message.contains(cause));
    }

    // Input that already fills a block still gains a full one: 16 bytes become 32, the last 16 of
    // them holding the value 16. Without that block, removal could not tell padding from data.
    // Removal takes the pad length from the last byte, so 0 and 17 are both out of range for a
    // 16-byte block, and empty data has no last byte to read.
    void pkcs7Padding()
    {
        const QByteArray padded = services::addPkcs7Padding(QByteArray(16, 'a'));
        QCOMPARE(padded.size(), 32);
        QCOMPARE(padded.right(16), QByteArray(16, '\x10'));
        QCOMPARE(*services::removePkcs7Padding(padded), QByteArray(16, 'a'));
        QCOMPARE(services::removePkcs7Padding(QByteArray(15, 'a') + '\0').error().message,
                 u"Invalid padding"_s);
        QCOMPARE(services::removePkcs7Padding(QByteArray(15, 'a') + '\x11').error().message,
                 u"Invalid padding"_s);
        QCOMPARE(services::removePkcs7Padding({}).error().message, u"Empty data"_s);
    }

    // Walks one exporter through its outcomes in turn. The order matters: the store starts empty,
    // then gains an engine that the later steps need, and the secret store is set to fail last.
    void exportTellsItsOutcomesApart()
    {
        auto exporter = service(*m_source);
        auto result = QCoro::waitFor(exporter.exportEngines(kPassword));
        QCOMPARE(result.outcome, EngineExportService::ExportOutcome::NothingToExport);
        // With no engines the service returns before it opens a dialog, so the user is not asked
        // for a place to save nothing.
        QCOMPARE(m_dialogs.shown, 0);

        add(*m_source, engineWith(u"e1"_s, u"app"_s, u"sk-1"_s));
        m_dialogs.answer.clear();
        result = QCoro::waitFor(exporter.exportEngines(kPassword));
        QCOMPARE(result.outcome, EngineExportService::ExportOutcome::Cancelled);
        // The manual clock stands still during the call, so the time in the suggested name can be
        // compared exactly.
        QCOMPARE(m_dialogs.lastSuggestedName, u"engines_%1.json"_s.arg(m_clock.nowMs()));
        QCOMPARE(m_dialogs.lastTitle, u"选择保存位置"_s);
        // In English the dialog's title is too.
        testsupport::setLocale(u"en_US"_s);
        // Restores the locale when the test ends, including when a failed comparison returns
        // early; otherwise later tests that expect Chinese texts would run in English.
        const auto chinese = qScopeGuard([] { testsupport::setLocale(u"zh_CN"_s); });
        (void)QCoro::waitFor(exporter.exportEngines(kPassword));
        QCOMPARE(m_dialogs.lastTitle, localizedText(u"save_as"_s));

        // The folder does not exist, so the file cannot be opened for writing. That must be
        // reported as Failed and kept apart from Cancelled.
        m_dialogs.answer = file(u"missing-folder/export.json"_s);
        result = QCoro::waitFor(exporter.exportEngines(kPassword));
        QCOMPARE(result.outcome, EngineExportService::ExportOutcome::Failed);

        // The engine was stored while the secret store still worked. Now its credentials cannot be
        // read, and the export must fail rather than write a file that lacks them.
        m_secrets->setMode(FakeSecretStore::Mode::Fail);
        m_dialogs.answer = file(u"export.json"_s);
        result = QCoro::waitFor(exporter.exportEngines(kPassword));
        QCOMPARE(result.outcome, EngineExportService::ExportOutcome::Failed);
    }

    void exportFileForm()
    {
        add(*m_source, engineWith(u"old"_s, u""_s, std::nullopt));
        // Gives the two engines distinct creation times, 2 seconds apart, so that newest first is
        // a definite order.
        m_clock.advance(2000);
        add(*m_source, engineWith(u"new"_s, u"app-id"_s, u"sk-secret"_s));
        const QString path = exportSource();
        QVERIFY(!path.isEmpty());

        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // The raw bytes are checked before parsing, because the parsed document no longer shows
        // the indentation, and because the credentials must not appear in plain text anywhere in
        // the file.
        const QByteArray text = raw.readAll();
        QVERIFY(text.startsWith("{\n  \"version\": \"1.0\",\n  \"exportTime\": \""));
        QVERIFY(!text.contains("sk-secret") && !text.contains("app-id"));

        const Json document = readJson(path);
        QCOMPARE(document["enginesCount"].get<int>(), 2);
        QCOMPARE(document["engines"].size(), size_t(2));
        const Json &newest = document["engines"][0];
        QCOMPARE(json::toQString(newest["id"]), u"new"_s);
        // A credential the engine lacks has its key left out altogether. That differs from
        // customModel, which is written as null when unset.
        QVERIFY(newest.contains("encryptedAppId") && newest.contains("encryptedApiKey"));
        QVERIFY(!newest.contains("encryptedSecretKey"));
        const Json &oldest = document["engines"][1];
        QVERIFY(!oldest.contains("encryptedAppId") && !oldest.contains("encryptedApiKey"));
        QVERIFY(oldest["customModel"].is_null());
        // The older engine was added 2000 ms before the clock's present time. The final .000 is
        // literal text in the format, so the expected value has whole seconds.
        QCOMPARE(json::toQString(oldest["createdAt"]),
                 m_clock.now().addMSecs(-2000).toString(u"yyyy-MM-dd'T'HH:mm:ss.000"_s));
        QCOMPARE(json::toQString(oldest["companyJson"]),
                 json::dump(engineWith(u"old"_s, {}, {}).company->toJson()));
    }

    // The file holds the engines' settings: it is the user's own, also when it replaces another.
    void exportFileIsTheUsersOwn()
    {
        add(*m_source, engineWith(u"e1"_s, u"app"_s, u"sk-1"_s));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                | QFileDevice::ExeOther;
        // The older file can be read by group and others. Writing into it while keeping its
        // permissions would pass them on to the export, so the service has to tighten them.
        writeText(file(u"export.json"_s), "an older file");
        QVERIFY(QFile::setPermissions(file(u"export.json"_s),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Round 0 replaces the older file; round 1 removes it first, so that the export creates a
        // new one. The two cases can get their permissions in different ways, hence both are
        // checked.
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                QFile::remove(file(u"export.json"_s));
            const QString path = exportSource();
            QVERIFY(!path.isEmpty());
            const QFileDevice::Permissions permissions = QFile::permissions(path);
            QCOMPARE(permissions & others, QFileDevice::Permissions());
            QVERIFY(permissions & QFileDevice::ReadOwner);
            QVERIFY(permissions & QFileDevice::WriteOwner);
        }
    }

    void exportThenImportGivesTheSameEngines()
    {
        add(*m_source, engineWith(u"e1"_s, u"app-1"_s, u"sk-1"_s));
        m_clock.advance(1000);
        add(*m_source, engineWith(u"e2"_s, std::nullopt, u"sk-2"_s));
        const QString path = exportSource();

        auto importer = service(*m_target);
        QCOMPARE(QCoro::waitFor(importer.importEngines(path, kPassword)).added, 2);
        QCOMPARE(m_refreshes, 1);
        // Compares whole row lists, so the order of the rows counts as well as their contents.
        QCOMPARE(rowsOf(*m_target), rowsOf(*m_source));

        // Every id exists now: nothing is inserted, the list is not reloaded, and the result
        // tells why. Stored engines are left as they are, even under another password.
        const QList<PrivateEngine> before = rowsOf(*m_target);
        const int storeCalls = m_targetSecrets->calls();
        const auto again = QCoro::waitFor(importer.importEngines(path, u"another password"_s));
        // No further call to the secure store, and no failure below despite the other password:
        // engines already stored are set aside by id without their credentials being needed.
        QCOMPARE(m_targetSecrets->calls(), storeCalls);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.alreadyStored, 2);
        QCOMPARE(again.failed, 0);
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(rowsOf(*m_target), before);
    }

    // An import of many engines writes them together: one read of the target's secure store and
    // one write per credential, whatever the count; a store failing midway leaves none of them.
    void manyEnginesImportTogether()
    {
        // Each engine has an API key and no app id, which makes exactly one credential per engine
        // and lets the call count below be worked out.
        for (int i = 0; i < 40; ++i)
            add(*m_source, engineWith(u"e%1"_s.arg(i), std::nullopt, u"sk-%1"_s.arg(i)));
        const QString path = exportSource();
        QVERIFY(!path.isEmpty());
        auto importer = service(*m_target);

        // The failure strikes partway through the 40 credentials, when some have already been
        // written. It happens once, so the second import can use the same store.
        m_targetSecrets->failOnceAfter(20);
        const auto failed = QCoro::waitFor(importer.importEngines(path, kPassword));
        QCOMPARE(failed.added, 0);
        QCOMPARE(failed.failed, 40);
        QVERIFY2(failed.error.contains(u"secure store"_s), qPrintable(failed.error));
        QVERIFY(rowsOf(*m_target).isEmpty());
        // The database rows and the secrets already written must both be undone; a leftover secret
        // would belong to no engine.
        QVERIFY(m_targetSecrets->items().isEmpty());

        const int before = m_targetSecrets->calls();
        const auto imported = QCoro::waitFor(importer.importEngines(path, kPassword));
        QCOMPARE(imported.added, 40);
        // One read plus 40 writes makes 41 calls. Reading the store again for each engine would
        // exceed that.
        QCOMPARE(m_targetSecrets->calls() - before, 1 + 40);
        QCOMPARE(rowsOf(*m_target), rowsOf(*m_source));
    }

    // An engine without credentials has nothing to decrypt, so the password does not matter to it.
    // The other engine is left out whole instead of being stored without its key.
    void wrongPasswordImportsOnlyEnginesWithoutCredentials()
    {
        add(*m_source, engineWith(u"keyed"_s, u"app"_s, u"sk"_s));
        add(*m_source, engineWith(u"plain"_s, std::nullopt, std::nullopt));
        const QString path = exportSource();

        auto importer = service(*m_target);
        const auto imported = QCoro::waitFor(importer.importEngines(path, u"not the password"_s));
        QCOMPARE(imported.added, 1);
        QCOMPARE(imported.failed, 1);
        const QList<PrivateEngine> rows = rowsOf(*m_target);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id, u"plain"_s);
    }

    // A count of -1 means that the file as a whole cannot be used, whereas 0 means that a usable
    // file added nothing. The version must be the string "1.0": the number 1.0 is refused, and so
    // is "1.1".
    void unusableFilesGiveMinusOne_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("engines");
        QTest::newRow("truncated")
                << QByteArray("{\"version\":\"1.0\",\"engines\":[{\"id\":\"a\",\"na");
        QTest::newRow("a list") << QByteArray(R"([{"version":"1.0"}])");
        QTest::newRow("version 1.1")
                << QByteArray(R"({"version":"1.1","engines":[{"id":"a","name":"A"}]})");
        QTest::newRow("version number")
                << QByteArray(R"({"version":1.0,"engines":[{"id":"a","name":"A"}]})");
        QTest::newRow("no version") << QByteArray(R"({"engines":[{"id":"a","name":"A"}]})");
        QTest::newRow("no engines") << QByteArray(R"({"version":"1.0","engines":[]})");
        QTest::newRow("engines not a list") << QByteArray(R"({"version":"1.0","engines":{}})");
    }
    void unusableFilesGiveMinusOne()
    {
        QFETCH(QByteArray, text);
        writeText(file(u"bad.json"_s), text);
        auto importer = service(*m_target);
        QCOMPARE(QCoro::waitFor(importer.importEngines(file(u"bad.json"_s), kPassword)).added, -1);
        QCOMPARE(QCoro::waitFor(importer.importEngines(file(u"absent.json"_s), kPassword)).added,
                 -1);
        // Neither the unusable file nor the absent one may cause the engine list to be reloaded.
        QCOMPARE(m_refreshes, 0);
    }

    // The key derivations of an export and an import never take Qt's global pool, which painting
    // needs (a drop shadow's blur waits for its threads): both end while every thread of it is
    // held, and the import tells how far it is, stage by stage, up to all of its engines.
    void keyWorkLeavesTheGlobalPool()
    {
        for (int i = 0; i < 6; ++i)
            add(*m_source, engineWith(u"e"_s + QString::number(i), u"app"_s, u"sk"_s));
        QThreadPool &global = *QThreadPool::globalInstance();
        // Starts with no permits, so each task that acquires one blocks its thread until the guard
        // below releases them. Declared before the guard, it is destroyed after it.
        QSemaphore gate;
        // Frees the held threads even when a check returns early, then waits for them. Without the
        // wait, a task could still be using the semaphore after it is gone.
        const auto release = qScopeGuard([&] {
            gate.release(global.maxThreadCount());
            global.waitForDone();
        });
        // One blocking task per allowed thread fills the pool, so work queued there later could
        // not start before the release.
        for (int i = 0; i < global.maxThreadCount(); ++i)
            global.start([&gate] { gate.acquire(); });

        m_dialogs.answer = file(u"export.json"_s);
        auto exporter = service(*m_source);
        std::optional<EngineExportService::ExportResult> exported;
        // Connected instead of waited for, so the check below can keep the event loop running and
        // give up after 60 seconds. Waiting on the task directly would hang if the work needed the
        // held pool.
        QCoro::connect(exporter.exportEngines(kPassword), this,
                       [&exported](const EngineExportService::ExportResult &result) {
                           exported = result;
                       });
        QTRY_VERIFY_WITH_TIMEOUT(exported, 60000);
        QCOMPARE(exported->outcome, EngineExportService::ExportOutcome::Written);

        auto importer = service(*m_target);
        QList<std::tuple<int, int, int>> told; // stage, done, total
        std::optional<EngineExportService::ImportResult> imported;
        QCoro::connect(
                importer.importEngines(
                        exported->path, kPassword,
                        [&told](const auto &progress) {
                            told.append({int(progress.stage), progress.done, progress.total});
                        }),
                this, [&imported](const auto &result) { imported = result; });
        QTRY_VERIFY_WITH_TIMEOUT(imported, 60000);
        QCOMPARE(imported->added, 6);
        const int decrypting = int(EngineExportService::ImportProgress::Stage::Decrypting);
        const int storing = int(EngineExportService::ImportProgress::Stage::Storing);
        // The three tuples checked below differ from each other, so fewer reports than three could
        // not hold them all.
        QVERIFY(told.size() >= 3);
        QCOMPARE(told.first(), std::make_tuple(decrypting, 0, 6));
        QVERIFY(told.contains(std::make_tuple(decrypting, 6, 6)));
        QCOMPARE(told.last(), std::make_tuple(storing, 6, 6));
        // Tuples compare the stage first, then the number done. A move from (decrypting, 6, 6) to
        // (storing, 0, 6) therefore counts as forward, although the number done falls back to 0.
        for (qsizetype i = 1; i < told.size(); ++i) // stage by stage, never backwards
            QVERIFY(told[i] >= told[i - 1]);
    }

    // A file far above any export is not read at all; a store that cannot be read is told.
    void importRefusals()
    {
        add(*m_source, engineWith(u"e1"_s, u"app-1"_s, u"sk-1"_s));
        const QString path = exportSource();
        QFile exported(path);
        QVERIFY(exported.open(QIODevice::Append));
        // Trailing spaces are valid JSON whitespace, so the document still parses and its size is
        // the sole reason to refuse it. The export's own text puts the total above the limit.
        exported.write(QByteArray(EngineExportService::kMaxImportBytes, ' '));
        exported.close();
        auto importer = service(*m_target);
        auto result = QCoro::waitFor(importer.importEngines(path, kPassword));
        QVERIFY(result.tooLarge);
        QCOMPARE(result.added, -1);
        QVERIFY(rowsOf(*m_target).isEmpty());

        // One engine more than a file may hold is refused before any is looked at; at the limit
        // each is (here each lacks its name, so none is taken).
        Json many = readJson(path);
        const Json engine = many["engines"][0];
        many["engines"] = Json::array();
        // The <= makes one engine more than the limit. Distinct ids keep the copies from being
        // counted as duplicates.
        for (int i = 0; i <= EngineExportService::kMaxImportEngines; ++i) {
            Json copy = engine;
            copy["id"] = "e" + std::to_string(i);
            copy.erase("name");
            many["engines"].push_back(copy);
        }
        writeText(file(u"many.json"_s), json::dumpUtf8(many));
        result = QCoro::waitFor(importer.importEngines(file(u"many.json"_s), kPassword));
        QVERIFY(result.tooLarge);
        // No failures are counted, which shows that the whole list was refused before its elements
        // were examined.
        QCOMPARE(result.failed, 0);
        // Removing the last element brings the count exactly to the limit; now each engine is
        // examined and fails for its missing name.
        many["engines"].erase(many["engines"].size() - 1);
        writeText(file(u"many.json"_s), json::dumpUtf8(many));
        result = QCoro::waitFor(importer.importEngines(file(u"many.json"_s), kPassword));
        QVERIFY(!result.tooLarge);
        QCOMPARE(result.failed, EngineExportService::kMaxImportEngines);

        // Cuts off exactly the spaces appended above, giving back the original export. The failure
        // that follows can then come from the database alone.
        QVERIFY(exported.resize(exported.size() - EngineExportService::kMaxImportBytes));
        // The database is closed before its file is overwritten with text, and then opened again
        // on that text. A new service is needed as well, since the earlier importer was made for
        // the database destroyed here.
        m_target.reset();
        writeText(file(u"target.db"_s), QByteArray("not a database, ").repeated(64));
        m_target = std::make_unique<PrivateEnginesDatabase>(*m_targetSecrets, file(u"target.db"_s),
                                                            m_clock);
        const int refreshes = m_refreshes;
        auto broken = service(*m_target);
        result = QCoro::waitFor(broken.importEngines(path, kPassword));
        QVERIFY(!result.tooLarge);
        QCOMPARE(result.added, -1);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(m_refreshes, refreshes);
    }

    // Mixes good and bad elements in one file, each bad one a copy of a good engine with a single
    // change. The seven elements must add up as 2 added, 1 already stored and 4 failed, so a bad
    // element neither stops the import nor disappears from the counts.
    void badElementsAreSkippedWhole()
    {
        add(*m_source, engineWith(u"e1"_s, u"app-1"_s, u"sk-1"_s));
        Json document = readJson(exportSource());
        Json good = document["engines"][0];

        Json engines = Json::array();
        Json badDate = good;
        badDate["id"] = "bad-date";
        badDate["createdAt"] = "yesterday";
        Json noDate = good;
        noDate["id"] = "no-date";
        // A missing date is accepted and replaced by the time of import, unlike the unreadable
        // date above, which rejects its element.
        noDate.erase("createdAt");
        Json editedKey = good;
        editedKey["id"] = "edited";
        std::string cipher = editedKey["encryptedApiKey"].get<std::string>();
        // Picks a digit that differs from the present one. The text keeps its length and is still
        // valid hex, so the damage lies in the cipher text and not in the form.
        cipher.back() = cipher.back() == '0' ? '1' : '0';
        editedKey["encryptedApiKey"] = cipher;
        Json wrongType = good;
        wrongType["id"] = "wrong-type";
        wrongType["isActive"] = "yes";
        engines.push_back(good);
        engines.push_back(badDate);
        engines.push_back(noDate);
        engines.push_back(good); // the same id twice
        engines.push_back(editedKey);
        engines.push_back(wrongType);
        engines.push_back("not an object");
        document["engines"] = engines;
        writeText(file(u"edited.json"_s), QByteArray::fromStdString(document.dump(2)));

        // Moves the import a minute past the time of creation, so that the date given to the
        // undated engine cannot be mistaken for the exported one.
        m_clock.advance(60000);
        auto importer = service(*m_target);
        const auto imported =
                QCoro::waitFor(importer.importEngines(file(u"edited.json"_s), kPassword));
        QCOMPARE(imported.added, 2);
        QCOMPARE(imported.alreadyStored, 1); // the same id twice
        QCOMPARE(imported.failed, 4);
        QStringList ids;
        QDateTime noDateCreated;
        for (const PrivateEngine &row : rowsOf(*m_target)) {
            ids << row.id;
            QCOMPARE(row.apiKey, std::optional<QString>(u"sk-1"_s));
            if (row.id == u"no-date"_s)
                noDateCreated = row.createdAt;
        }
        ids.sort();
        QCOMPARE(ids, QStringList({u"e1"_s, u"no-date"_s}));
        QCOMPARE(noDateCreated.toSecsSinceEpoch(), m_clock.now().toSecsSinceEpoch());
    }

    // A file may come from anyone: an element whose texts are longer than the form allows or
    // whose id, icon or addresses have another form is left out whole; at the limits it is taken.
    void importKeepsTheLimits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text
        QTest::addColumn<bool>("taken");
        // Turns a plain string into quoted and escaped JSON text, which importKeepsTheLimits()
        // parses back. For companyJson this means JSON inside a JSON string, as in the export
        // file.
        const auto text = [](const QString &value) {
            return QString::fromStdString(Json(value.toStdString()).dump());
        };
        // Each of these characters takes 3 bytes in UTF-8, so the name has 60 bytes and is still
        // taken: the limit of 20 counts characters, not bytes.
        QTest::newRow("20-character name") << u"name"_s << text(QString(20, QChar(0x540D))) << true;
        QTest::newRow("21-character name") << u"name"_s << text(QString(21, u'n')) << false;
        QTest::newRow("20,000-character name") << u"name"_s << text(QString(20000, u'n')) << false;
        QTest::newRow("uuid id") << u"id"_s << text(u"3f1e0c2a-9b7d-4e5f-8a6b-1c2d3e4f5a6b"_s)
                                 << true;
        QTest::newRow("id out of its folder") << u"id"_s << text(u"../../x"_s) << false;
        QTest::newRow("id with a slash") << u"id"_s << text(u"a/b"_s) << false;
        QTest::newRow("65-character id") << u"id"_s << text(QString(65, u'a')) << false;
        QTest::newRow("web icon") << u"icon"_s << text(u"https://cdn.example/i.png"_s) << true;
        QTest::newRow("file icon") << u"icon"_s << text(u"file:///etc/passwd"_s) << false;
        QTest::newRow("web base URL")
                << u"baseUrl"_s << text(u"http://127.0.0.1:11434/v1"_s) << true;
        QTest::newRow("script base URL") << u"baseUrl"_s << text(u"javascript:alert(1)"_s) << false;
        QTest::newRow("file base URL") << u"baseUrl"_s << text(u"file:///home"_s) << false;
        // The part before the repeated letter has 18 characters, and 18 + 2031 = 2049.
        QTest::newRow("2049-character base URL")
                << u"baseUrl"_s << text(u"https://x.example/"_s + QString(2031, u'p')) << false;
        QTest::newRow("80-character model") << u"customModel"_s << text(QString(80, u'm')) << true;
        QTest::newRow("81-character model") << u"customModel"_s << text(QString(81, u'm')) << false;
        QTest::newRow("company with a file address")
                << u"companyJson"_s
                << text(u"{\"id\":\"c\",\"baseUrl\":\"file:///etc\",\"icon\":\"\"}"_s) << false;
        // The text is valid JSON but holds a list, so parsing alone is not enough; the company
        // must be an object.
        QTest::newRow("company that is no map") << u"companyJson"_s << text(u"[1]"_s) << false;
        QTest::newRow("long description") << u"description"_s << text(QString(1001, u'd')) << false;
    }
    void importKeepsTheLimits()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        add(*m_source, engineWith(u"e1"_s, u"app-1"_s, u"sk-1"_s));
        Json document = readJson(exportSource());
        // Replaces one field of an otherwise valid export, so a refusal can be put down to that
        // field alone.
        document["engines"][0][key.toStdString()] = *json::parse(value);
        writeText(file(u"edited.json"_s), json::dumpUtf8(document));

        auto importer = service(*m_target);
        const auto imported =
                QCoro::waitFor(importer.importEngines(file(u"edited.json"_s), kPassword));
        QCOMPARE(imported.added, taken ? 1 : 0);
        QCOMPARE(imported.failed, taken ? 0 : 1);
        QCOMPARE(rowsOf(*m_target).size(), taken ? 1 : 0);
    }

    // A credential longer than any vendor's is left out like the other fields.
    void importRefusesOverlongKeys()
    {
        add(*m_source, engineWith(u"e1"_s, u"app-1"_s, QString(1024, u'k')));
        add(*m_source, engineWith(u"e2"_s, u"app-2"_s, QString(1025, u'k')));
        add(*m_source, engineWith(u"e3"_s, QString(81, u'a'), u"sk-3"_s));
        auto importer = service(*m_target);
        const auto imported = QCoro::waitFor(importer.importEngines(exportSource(), kPassword));
        QCOMPARE(imported.added, 1);
        QCOMPARE(imported.failed, 2);
        // Calling value(0) on an empty list gives a default row, so a failed import ends in a
        // failed comparison instead of an out-of-range access.
        QCOMPARE(rowsOf(*m_target).value(0).id, u"e1"_s);
    }

    // The dialog's empty answer becomes an empty optional, so callers need not compare paths with
    // an empty string. A chosen path comes back unchanged.
    void pickJsonFileGivesNoneWhenCancelled()
    {
        auto picker = service(*m_target);
        QVERIFY(!QCoro::waitFor(picker.pickJsonFile()));
        m_dialogs.answer = u"/somewhere/engines.json"_s;
        QCOMPARE(QCoro::waitFor(picker.pickJsonFile()),
                 std::optional<QString>(u"/somewhere/engines.json"_s));
    }
};

TAVOLUNE_TEST(TestEngineExport)
#include "tst_engines_export.moc"
