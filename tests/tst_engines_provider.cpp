/*
 * Runs the engines provider over a fake service, a settings store and a private store file, and
 * checks the merged engine list, the saved switches and what remains when the store cannot be
 * read. A test builds an EnginesFixture, requires ready(), then scripts replies or creates engines
 * and waits for the provider. The settings box is shared by the whole process, so it is closed and
 * its directory emptied before each fixture opens it, and closed again after each test. Switch
 * states may settle after a call has returned, which is why many checks retry.
 */
#include "core/app_paths.h"
#include "db/db.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "providers/engines_provider.h"
#include "providers/user_info_provider.h"
#include "services/encryption_service.h"
#include "services/engine_service.h"
#include "support/fake_secret_store.h"
#include "support/manual_clock.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = FakeService::Reply;

namespace {

// The fake service, a settings store on a fresh box, a private store on a fresh file and the
// engines state holder over them.
struct EnginesFixture : ServiceFixture
{
    // The members take one another as arguments, so this list follows their order of declaration,
    // which is the order they are built in.
    EnginesFixture()
        : settings(secrets)
        , store(*storeSecrets, dir.filePath(u"private_engines.db"_s), clock)
        , engineService(client)
        , provider(engineService, store, settings, clock)
    {
        // A box still open from earlier has to be closed before its files are removed, and both
        // must happen before init() opens it afresh.
        BaseDb::closeBoxForTesting();
        QDir(app_paths::documentsDirectory()).removeRecursively();
        // The settings are opened only if the box was. A constructor cannot end the test, so the
        // outcome is kept for ready().
        boxOpen = bool(QCoro::waitFor(Db::instance().init()))
                && bool(QCoro::waitFor(settings.init()));
    }
    // Hides the base's ready() and adds the box to it. Check it before anything else in a test.
    bool ready() const { return ServiceFixture::ready() && boxOpen; }

    // The stored JSON under a settings key. A failed read and a key never written both give
    // nullopt.
    std::optional<Json> stored(const char *key) const
    {
        const Result<std::optional<Json>> value = settings.readJsonText(QString::fromLatin1(key));
        return value ? *value : std::nullopt;
    }
    // Ids in the provider's own order, so comparing them checks the sorting too.
    QStringList ids() const
    {
        QStringList list;
        for (const Engine &engine : provider.engines())
            list << engine.id;
        return list;
    }
    // Runs the event loop until the fetch is complete; switch states may still follow.
    void fetch() { QCoro::waitFor(provider.fetchEngines()); }
    // A user's engine in the store; its id.
    std::optional<QString> addPlainEngine()
    {
        // Not an override and without company or model, so it is listed beside the service's
        // engines and its switch starts off.
        NewLocalEngine plain;
        plain.name = u"Plain"_s;
        plain.apiKey = u"sk"_s;
        return QCoro::waitFor(provider.createLocalEngine(plain));
    }

    // Shared with the settings only; the private store has a secret store of its own.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    // Kept apart so that a test can make the private store's secrets fail while the settings go on
    // working. It must outlive the store, which uses it by reference.
    std::unique_ptr<FakeSecretStore> storeSecrets = std::make_unique<FakeSecretStore>();
    QTemporaryDir dir;
    ManualClock clock;
    // This and the members below use the ones above them, so keep the order: they are built
    // downwards and destroyed upwards.
    SettingDb settings;
    PrivateEnginesDatabase store;
    EngineService engineService;
    EnginesProvider provider;
    // Set by the constructor once both the box and the settings have opened.
    bool boxOpen = false;
};

// An engine created with this company and no type or address of its own gets the code as its type
// and the URL as its base URL, as overridesReplaceAndOrder checks.
Company aiCompany()
{
    Company company;
    company.id = u"c-ai"_s;
    company.companyCode = u"openai"_s;
    company.baseUrl = u"https://company.example/v1"_s;
    return company;
}

// Together with aiCompany() this lets an override take the place of the service's GPT engine.
EngineModel gptModel()
{
    EngineModel model;
    model.id = u"m-gpt"_s;
    model.modelCode = u"gpt-4o"_s;
    model.modelName = u"GPT-4o"_s;
    return model;
}

} // namespace

class TestEnginesProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this after each test and each data row, when the test's fixture is already gone.
    void cleanup() { BaseDb::closeBoxForTesting(); }

    void serviceEnginesArriveDecrypted()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        // Asks the service class directly, without the provider, so that only fetching and
        // decrypting are under test.
        const QList<Engine> engines = QCoro::waitFor(f.engineService.getEngines());
        QCOMPARE(engines.size(), 2);
        // The fake's standard list has GPT first and Baidu second, which the indexes rely on.
        QCOMPARE(engines[0].apiKey, std::optional<QString>(u"sk-fake-gpt"_s));
        QCOMPARE(engines[1].appId, std::optional<QString>(u"2024-app"_s));
        QCOMPARE(engines[1].secretKey, std::optional<QString>(u"baidu-secret"_s));
        QCOMPARE(f.service.hits(u"/engines/list"_s), 1);
    }

    void badEngineListsGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Whether a debug line is expected along with the empty result.
        QTest::addColumn<bool>("printed");
        // An answer that is no list at all is dropped silently, unlike a list with a bad element.
        QTest::newRow("an object") << QByteArray(R"({"id":"e","name":"E"})") << false;
        // The first element is sound: one bad element costs the whole list, not just itself.
        QTest::newRow("version as text")
                << QByteArray(R"([{"id":"a","name":"A"},{"id":"e","name":"E","version":"1"}])")
                << true;
        QTest::newRow("isBuiltIn as text")
                << QByteArray(R"([{"id":"e","name":"E","isBuiltIn":"true"}])") << true;
        // A credential that cannot be decrypted also loses the sound engine before it.
        QTest::newRow("undecryptable key")
                << QByteArray(R"([{"id":"a","name":"A"},{"id":"e","name":"E","apiKey":"00:zz"}])")
                << true;
        QTest::newRow("element not a map") << QByteArray(R"([1])") << true;
    }
    void badEngineListsGiveNothing()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, printed);
        EnginesFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/engines/list"_s, Reply::envelope(*json::parse(data)));
        // Announced only for rows that print, because QTest fails a test whose expected line never
        // comes.
        if (printed)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error getting engines: "_s));
        QVERIFY(QCoro::waitFor(f.engineService.getEngines()).isEmpty());
    }

    void decryptedCredentialMustBeText()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        // Both values decrypt without error but hold something other than text: a number here, a
        // null below.
        const QString number = *EncryptionService::encryptUserInfo(Json(42));
        const QString null = *EncryptionService::encryptUserInfo(Json(nullptr));
        f.service.script(u"/engines/list"_s,
                         Reply::envelope(Json::array({Json{{"id", "e"},
                                                           {"name", "E"},
                                                           {"appId", ""},
                                                           {"secretKey", null.toStdString()}}})));
        QList<Engine> engines = QCoro::waitFor(f.engineService.getEngines());
        QCOMPARE(engines.size(), 1);
        QCOMPARE(engines[0].appId, std::optional<QString>(u""_s)); // "" is kept
        QVERIFY(!engines[0].secretKey); // a JSON null gives none

        // The new reply has the number as a credential. Unlike the null, it makes the whole list
        // fail.
        f.service.script(u"/engines/list"_s,
                         Reply::envelope(Json::array({Json{
                                 {"id", "e"}, {"name", "E"}, {"apiKey", number.toStdString()}}})));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error getting engines: "_s));
        QVERIFY(QCoro::waitFor(f.engineService.getEngines()).isEmpty());
    }

    void overridesReplaceAndOrder()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        NewLocalEngine override;
        override.name = u"My GPT"_s;
        override.company = aiCompany();
        override.model = gptModel();
        override.apiKey = u"sk-mine"_s;
        // Marks this engine as a replacement for a built-in one instead of an additional engine.
        override.isBuiltInOverride = true;
        const std::optional<QString> overrideId =
                QCoro::waitFor(f.provider.createLocalEngine(override));
        QVERIFY(overrideId);
        // Moves the manual clock by hand so that the two engines are not created at the same
        // moment.
        f.clock.advance(2000);
        NewLocalEngine plain;
        plain.name = u"Plain"_s;
        plain.customModel = u"llama"_s;
        const std::optional<QString> plainId = QCoro::waitFor(f.provider.createLocalEngine(plain));
        QVERIFY(plainId);
        f.fetch();

        // The override takes the built-in GPT's place; built-in and overrides come first.
        QCOMPARE(f.ids(), QStringList({u"builtin-baidu"_s, *overrideId, *plainId}));
        // Three switches for three listed engines: the replaced GPT has none. They may arrive
        // after the list, hence the retry.
        QTRY_COMPARE(f.provider.localEngineStates().size(), 3);
        const QMap<QString, bool> states = f.provider.localEngineStates();
        // By default built-in engines and overrides are on and a user's plain engine is off, which
        // leaves two available below.
        QVERIFY(states.value(u"builtin-baidu"_s) && states.value(*overrideId));
        QVERIFY(!states.value(*plainId));
        QCOMPARE(f.provider.availableEngines().size(), 2);
        // Default switch states are not written.
        QVERIFY(!f.stored("kEngineStatesKey"));

        const Engine mine = *f.provider.getEngine(*overrideId);
        QCOMPARE(mine.apiKey, std::optional<QString>(u"sk-mine"_s));
        // The new engine was given neither type nor base URL; both come from its company.
        QCOMPARE(mine.type, u"openai"_s);
        QCOMPARE(mine.baseUrl, std::optional<QString>(u"https://company.example/v1"_s));
        QVERIFY(!f.provider.getEngine(u"nobody"_s));

        QCOMPARE(f.provider.availableEnginesWithPolishing().size(), 2); // GPT model, custom model
    }

    void storedStatesAreMergedAndSaved()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        // Saved before the fetch, so the provider finds one switch that differs from its default
        // and one for an engine that does not exist.
        QCoro::waitFor(
                f.settings.saveEngineStates({{u"builtin-baidu"_s, false}, {u"deleted"_s, true}}));
        QCoro::waitFor(f.settings.saveEngineCollapsedStates({{u"builtin-gpt"_s, u"2"_s}}));
        f.fetch();
        // The merge keeps the stored false for Baidu, adds the default true for GPT and drops
        // "deleted".
        QTRY_COMPARE(f.provider.localEngineStates(),
                     (QMap<QString, bool>{{u"builtin-baidu"_s, false}, {u"builtin-gpt"_s, true}}));
        // The merged states differ from the stored ones, so they are written back.
        QTRY_COMPARE(json::dump(f.stored("kEngineStatesKey").value_or(Json())),
                     u"{\"builtin-baidu\":false,\"builtin-gpt\":true}"_s);
        // Only GPT is still switched on.
        QCOMPARE(f.provider.availableEngines().size(), 1);
        QVERIFY(f.provider.availableEnginesWithCollapsedStates().isEmpty()); // GPT is mode "2"

        const Engine gpt = *f.provider.getEngine(u"builtin-gpt"_s);
        // Mode "3" also turns the engine's switch off.
        f.provider.updateLocalEngineCollapsedStates(gpt, u"3"_s);
        QVERIFY(!f.provider.localEngineStates().value(u"builtin-gpt"_s));
        // Leaving mode "3" does not turn the switch on again; that remains a separate choice.
        f.provider.updateLocalEngineCollapsedStates(gpt, u"1"_s);
        QVERIFY(!f.provider.localEngineStates().value(u"builtin-gpt"_s)); // still off
        // Only the last mode counts. The writes finish later, so this and the next check wait for
        // them.
        QTRY_COMPARE(json::dump(f.stored("kEngineCollapsedKey").value_or(Json())),
                     u"{\"builtin-gpt\":\"1\"}"_s);
        QTRY_COMPARE(json::dump(f.stored("kEngineStatesKey").value_or(Json())),
                     u"{\"builtin-baidu\":false,\"builtin-gpt\":false}"_s);
    }

    // A store that cannot be read (a locked keyring here) is told apart from the list: the
    // engines read before stay listed and their switches are not dropped.
    void failingStoreKeepsTheList()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        const std::optional<QString> id = f.addPlainEngine();
        QVERIFY(id);
        QTRY_COMPARE(f.provider.localEngineStates().size(), 3);
        // A plain engine starts off, so turning it on gives a value that a reset to defaults would
        // visibly lose.
        f.provider.updateLocalEngineStates(*f.provider.getEngine(*id), true);
        const QStringList before = f.ids();
        QCOMPARE(before.size(), 3);
        // Affects the private store alone; the settings with the switches stay readable.
        f.storeSecrets->setMode(FakeSecretStore::Mode::Fail);
        // Created after the setup, so it counts only the signals of the fetch below.
        QSignalSpy changed(&f.provider, &EnginesProvider::changed);
        f.fetch();
        // The service answered, so the list itself has no error; the store's trouble is reported
        // separately.
        QVERIFY(!f.provider.hasError());
        QVERIFY(f.provider.storeError().contains(u"secure store"_s));
        QCOMPARE(f.ids(), before);
        QVERIFY(changed.count() >= 1);
        QVERIFY(!f.provider.isLoading());
        // value() gives false for a missing key too, so this covers both a dropped switch and a
        // reset one.
        QVERIFY(f.provider.localEngineStates().value(*id));

        // A retry tells why.
        QCoro::waitFor(f.provider.retryFetchEngines());
        // Exactly one toast, so the plain fetch before the retry showed none.
        QCOMPARE(f.notifier.toasts, QStringList{u"加载翻译引擎失败: "_s + f.provider.storeError()});

        // Once the store can be read again, the next fetch clears the error and gives the same
        // list.
        f.storeSecrets->setMode(FakeSecretStore::Mode::Normal);
        f.fetch();
        QVERIFY(f.provider.storeError().isEmpty());
        QCOMPARE(f.ids(), before);
    }

    // A switch turned on while the box's writer is still busy with an earlier write: the check
    // after the next fetch reads the switch as saved, not the value the box held before.
    void aSwitchSavedWhileTheBoxIsBusyStaysOn()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        const std::optional<QString> id = f.addPlainEngine();
        QVERIFY(id);
        QTRY_COMPARE(f.provider.localEngineStates().size(), 3);
        QVERIFY(!f.provider.localEngineStates().value(*id));

        // Starts without permits, so acquire() blocks until the release below.
        QSemaphore letGo;
        auto holding =
                f.settings.update(u"held-by-the-test"_s, [&letGo](std::optional<Json> current) {
                    // Keeps the box's writer waiting inside this update, so the switch saved next
                    // has to queue behind it. The value itself is returned unchanged.
                    letGo.acquire();
                    return Result<std::optional<Json>>(current);
                });
        f.provider.updateLocalEngineStates(*f.provider.getEngine(*id), true);
        f.fetch();
        // Only noted here and checked after the release: a failing QVERIFY would leave the test at
        // once, with the writer still blocked on a semaphore that is about to be destroyed.
        const bool onAfterTheCheck = f.provider.localEngineStates().value(*id);
        letGo.release();
        // Only its end matters: a hold past the box's time limit reads as timed out.
        const Result<void> held = QCoro::waitFor(std::move(holding));
        Q_UNUSED(held);
        QVERIFY(onAfterTheCheck);
        // With the writer free again, the switch must also reach the box. A missing key reads as
        // false, so the check keeps retrying until it is written.
        QTRY_VERIFY(f.stored("kEngineStatesKey")
                            .value_or(Json::object())
                            .value(id->toStdString(), false));
    }

    // A damaged store file hides neither the service's engines nor itself, and stays as it was.
    void damagedStoreFileShowsTheServiceEngines()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        // "mine" stands for an engine whose record is in the unreadable file; GPT is off so that
        // its stored switch can be told from the default.
        QCoro::waitFor(f.settings.saveEngineStates({{u"builtin-gpt"_s, false}, {u"mine"_s, true}}));
        // The text is 16 bytes long, so 256 copies make a file of 4096 bytes.
        const QByteArray damaged = QByteArray("not a database, ").repeated(256);
        QFile file(f.dir.filePath(u"private_engines.db"_s));
        // WriteOnly truncates, so nothing but these bytes is left in the file.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        f.fetch();
        // The service's engines appear in the service's order, with nothing from the store.
        QCOMPARE(f.ids(), QStringList({u"builtin-gpt"_s, u"builtin-baidu"_s}));
        QVERIFY(!f.provider.hasError());
        QVERIFY(!f.provider.storeError().isEmpty());
        // The switch of the engine that cannot be read is kept for when it can be again.
        QTRY_COMPARE(json::dump(f.stored("kEngineStatesKey").value_or(Json())),
                     u"{\"builtin-baidu\":true,\"builtin-gpt\":false,\"mine\":true}"_s);
        NewLocalEngine plain;
        plain.name = u"Plain"_s;
        // The variant that returns the reason, so the caller can show why nothing was created.
        const Result<QString> created = QCoro::waitFor(f.provider.tryCreateLocalEngine(plain));
        QVERIFY(!created);
        QVERIFY(!created.error().message.isEmpty());

        // Read after both the fetch and the refused create: neither may have repaired, replaced or
        // extended the file.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }

    void retryWithAnEmptyListShowsNoEmptyToast()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        // An empty list is a valid answer, not a failure, so the retry has nothing to announce.
        f.service.script(u"/engines/list"_s, Reply::envelope(Json::array()));
        QCoro::waitFor(f.provider.retryFetchEngines());
        QVERIFY(f.ids().isEmpty());
        QVERIFY(!f.provider.hasError());
        QCOMPARE(f.notifier.toasts, QStringList());
    }

    void updateAndDeleteReload()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        NewLocalEngine plain;
        plain.name = u"Plain"_s;
        plain.apiKey = u"sk-1"_s;
        const QString id = *QCoro::waitFor(f.provider.createLocalEngine(plain));
        // Only the name is set; fields left unset in the changes keep their stored values.
        LocalEngineChanges changes;
        changes.name = u"Renamed"_s;
        QVERIFY(QCoro::waitFor(f.provider.updateLocalEngine(id, changes)));
        const Engine renamed = *f.provider.getEngine(id);
        QCOMPARE(renamed.name, u"Renamed"_s);
        QCOMPARE(renamed.apiKey, std::optional<QString>(u"sk-1"_s)); // not given: kept
        // Updating an id that does not exist still reports success.
        QVERIFY(QCoro::waitFor(f.provider.updateLocalEngine(u"nobody"_s, changes)));
        QVERIFY(QCoro::waitFor(f.provider.deleteLocalEngine(id)));
        // No fetch is called here: the update and the delete reload the list before they return.
        QVERIFY(!f.provider.getEngine(id));
    }

    void aSaveDuringAFetchReloadsOnceMore()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        // The first list arrives late, so the save below lands while it is on its way.
        Reply slow = Reply::envelope(Json::array());
        // Holds back the start of the reply, which leaves time for the save to happen in between.
        slow.chunks.first().delayMs = 300;
        f.service.script(u"/engines/list"_s, slow);
        // The call starts the fetch at once; the task is kept so that it can be awaited at the
        // end.
        QCoro::Task<> first = f.provider.fetchEngines();
        // Waits until the service has seen the request, so the save surely comes after it.
        QTRY_COMPARE(f.service.hits(u"/engines/list"_s), 1);
        QVERIFY(f.provider.isLoading());

        NewLocalEngine plain;
        plain.name = u"Plain"_s;
        plain.apiKey = u"sk-1"_s;
        const std::optional<QString> id = QCoro::waitFor(f.provider.createLocalEngine(plain));
        QVERIFY(id);
        QVERIFY(f.ids().contains(*id)); // the create resumes once the list holds the new engine
        // One request for the slow fetch and one for the reload after the save, with no further
        // ones.
        QCOMPARE(f.service.hits(u"/engines/list"_s), 2);
        QVERIFY(!f.provider.isLoading());
        // The first fetch must have ended before the fixture it works on is destroyed.
        QCoro::waitFor(std::move(first));
    }

    void signInFetchesTheList()
    {
        EnginesFixture f;
        QVERIFY(f.ready());
        // Declared after the fixture, so it is destroyed before the client and settings it was
        // given.
        UserInfoProvider account(f.client, f.settings);
        account.setEnginesProvider(&f.provider);
        // Connecting the two providers must not fetch anything; only signing in does.
        QCOMPARE(f.service.hits(u"/engines/list"_s), 0);
        QCoro::waitFor(account.autoLogin());
        QVERIFY(account.isLoggedIn());
        // The sign-in may return before the fetch has reached the service, so the checks retry.
        QTRY_VERIFY(f.service.hits(u"/engines/list"_s) >= 1);
        QTRY_COMPARE(f.ids(), QStringList({u"builtin-gpt"_s, u"builtin-baidu"_s}));

        // Lets the first fetch finish, so that the count taken next is steady and the refresh adds
        // exactly one.
        QTRY_VERIFY(!f.provider.isLoading());
        const int before = f.service.hits(u"/engines/list"_s);
        QVERIFY(QCoro::waitFor(account.refreshUserInfo()));
        QTRY_COMPARE(f.service.hits(u"/engines/list"_s), before + 1);
        QTRY_VERIFY(!f.provider.isLoading()); // the fetch has ended before the fixture goes
    }
};

TAVOLUNE_TEST(TestEnginesProvider)
#include "tst_engines_provider.moc"
