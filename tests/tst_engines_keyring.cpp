/*
 * Puts PrivateEnginesDatabase on top of KeychainSecretStore and follows credentials through both,
 * looking at the SQLite file, at the keyring items and at the rows the store gives back.
 * Asynchronous calls are run to their end with QCoro::waitFor, so the steps happen strictly in the
 * order written. Service names carry a fresh UUID and database files lie in a temporary directory,
 * so runs do not meet. Keyring items outlive the process, which is why the tests also delete what
 * they wrote.
 */
#include "db/private_engines_database.h"
#include "plugins/keychain_secret_store.h"
#include "support/test_registry.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

// The private engines store over the desktop's real keyring (the test session's own).
class TestEnginesKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void credentialsGoToTheKeyringAndAway()
    {
        QTemporaryDir dir;
        // A service name of its own: nothing of a real installation is touched.
        KeychainSecretStore keyring(u"tavolune-test-"_s
                                    + QUuid::createUuid().toString(QUuid::Id128));
        const QString path = dir.filePath(u"private_engines.db"_s);
        // Declared after dir and keyring, so it is destroyed before the directory is deleted and
        // before the keyring object goes.
        PrivateEnginesDatabase store(keyring, path);

        Engine engine;
        engine.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        engine.name = u"Keyring engine"_s;
        // Non-ASCII characters in the key show that the text survives its encoding on the way into
        // the keyring and back.
        engine.apiKey = u"sk-keyring-测试"_s;
        engine.appId = u""_s; // no secret: no item
        const Result<qint64> inserted =
                QCoro::waitFor(store.insertEngine(store.fromEngineModel(engine, false)));
        // The conditional keeps error() from being called on a result that holds a value.
        QVERIFY2(inserted, inserted ? "" : qPrintable(inserted.error().message));

        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"keyring-inspect"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // SQLite itself evaluates IS NULL, because toString() gives an empty text for a NULL
            // column too. The expected 1 means that the API key never reached the file.
            QVERIFY(query.exec(u"SELECT api_key IS NULL, app_id FROM private_engines"_s));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 1);
            QCOMPARE(query.value(1).toString(), u""_s);
        }
        // The block above has ended db and query by now; removing a connection that is still in
        // use makes Qt warn and breaks its queries.
        QSqlDatabase::removeDatabase(u"keyring-inspect"_s);

        // Reads past the database class, straight from the keyring, so the item's name is checked
        // as well as its text.
        const SecretResult item = QCoro::waitFor(
                keyring.read(PrivateEnginesDatabase::secretKeyName(engine.id, u"api_key"_s)));
        QVERIFY2(item.ok(), qPrintable(item.error));
        QCOMPARE(item.value, u"sk-keyring-测试"_s);

        const Result<QList<PrivateEngine>> rows = QCoro::waitFor(store.getAllEngines());
        QVERIFY(rows);
        QCOMPARE(rows->size(), 1);
        QCOMPARE(rows->first().apiKey, std::optional<QString>(u"sk-keyring-测试"_s));
        QCOMPARE(rows->first().appId, std::optional<QString>(u""_s));

        QVERIFY(QCoro::waitFor(store.deleteEngine(engine.id)));
        const SecretResult gone = QCoro::waitFor(
                keyring.read(PrivateEnginesDatabase::secretKeyName(engine.id, u"api_key"_s)));
        // The exact status matters: a read that failed for another reason would not show that the
        // item is gone.
        QCOMPARE(gone.status, SecretResult::Status::NotFound);
    }

    // The whole list in one go from the Secret Service gives what QtKeychain reads item by
    // item: the same keys, the same texts, nothing of another service.
    void manyItemsReadInOneGo()
    {
        const QString service = u"tavolune-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
        KeychainSecretStore keyring(service);
        // This name begins with the first service's name, so a lookup that matched by prefix would
        // bring in its item too.
        KeychainSecretStore other(service + u"-other"_s);
        const QHash<QString, QString> written{{u"engine/a/api_key"_s, u"sk-密钥-1"_s},
                                              {u"engine/a/app_id"_s, u"app \"quoted\""_s},
                                              {u"engine/b/secret_key"_s, u"s"_s}};
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QVERIFY(QCoro::waitFor(keyring.write(it.key(), it.value())).ok());
        QVERIFY(QCoro::waitFor(other.write(u"engine/c/api_key"_s, u"elsewhere"_s)).ok());
        // A failing QVERIFY or QCOMPARE returns from the function at once, so the removal sits in
        // a guard. It runs before keyring and other are destroyed, as they were declared earlier.
        const auto cleanUp = qScopeGuard([&] {
            for (const QString &key : written.keys())
                QCoro::waitFor(keyring.remove(key));
            QCoro::waitFor(other.remove(u"engine/c/api_key"_s));
        });

        const std::optional<QHash<QString, QString>> all = QCoro::waitFor(keyring.readEveryItem());
        QVERIFY(all);
        QCOMPARE(*all, written);

        // One key that was written, one that was not, and one that exists only under the other
        // service. A key without an item still gets an entry, with NotFound, hence three results
        // for three keys.
        const std::optional<QHash<QString, SecretResult>> atOnce =
                QCoro::waitFor(keyring.readAtOnce(
                        {u"engine/a/api_key"_s, u"engine/b/api_key"_s, u"engine/c/api_key"_s}));
        QVERIFY(atOnce);
        const QHash<QString, SecretResult> &read = *atOnce;
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.value(u"engine/a/api_key"_s).value, u"sk-密钥-1"_s);
        QVERIFY(read.value(u"engine/a/api_key"_s).ok());
        QCOMPARE(read.value(u"engine/b/api_key"_s).status, SecretResult::Status::NotFound);
        QCOMPARE(read.value(u"engine/c/api_key"_s).status, SecretResult::Status::NotFound);
    }

    // Where QtKeychain keeps its items is its own choice: a Secret Service that holds none of
    // them, or other texts (KWallet beside a running gnome-keyring, an old backend's leftovers),
    // is not believed, and the credentials read as QtKeychain has them, never as "not found".
    void serviceOfAnotherStoreIsNotBelieved_data()
    {
        QTest::addColumn<bool>("otherTexts"); // else the service holds none of them
        QTest::newRow("holds none") << false;
        QTest::newRow("other texts") << true;
    }
    void serviceOfAnotherStoreIsNotBelieved()
    {
        QFETCH(bool, otherTexts);
        QTemporaryDir dir;
        // The second argument supplies the listing for the read in one go, while writes and single
        // reads still use the real keyring.
        KeychainSecretStore keyring(u"tavolune-test-"_s
                                            + QUuid::createUuid().toString(QUuid::Id128),
                                    otherTexts ? &serviceWithOtherTexts : &serviceWithNoItem);
        PrivateEnginesDatabase store(keyring, dir.filePath(u"private_engines.db"_s));
        Engine engine;
        engine.id = u"elsewhere"_s;
        engine.name = u"Elsewhere"_s;
        engine.apiKey = u"sk-kept-by-qtkeychain"_s;
        QVERIFY(QCoro::waitFor(store.insertEngine(store.fromEngineModel(engine, false))));
        const auto cleanUp =
                qScopeGuard([&] { (void)QCoro::waitFor(store.deleteEngine(engine.id)); });

        const QString key = PrivateEnginesDatabase::secretKeyName(engine.id, u"api_key"_s);
        // An empty optional refuses the whole answer; a hash with NotFound for this key would make
        // the credential look deleted.
        QVERIFY(!QCoro::waitFor(keyring.readAtOnce({key})));
        const Result<QList<PrivateEngine>> rows = QCoro::waitFor(store.getAllEngines());
        QVERIFY2(rows, rows ? "" : qPrintable(rows.error().message));
        QCOMPARE(rows->size(), 1);
        // The list falls back to the keyring's own item, so "sk-stale" must not appear here.
        QCOMPARE(rows->first().apiKey, std::optional<QString>(u"sk-kept-by-qtkeychain"_s));
    }

private:
    static QCoro::Task<std::optional<QHash<QString, QString>>> serviceWithNoItem(QString)
    {
        // A hash that is present but empty says that the service answered and holds nothing, which
        // differs from std::nullopt.
        co_return QHash<QString, QString>();
    }
    static QCoro::Task<std::optional<QHash<QString, QString>>> serviceWithOtherTexts(QString)
    {
        // The key must equal secretKeyName() for the id "elsewhere" used in the test, so the two
        // change together; only then do the texts contradict each other.
        co_return QHash<QString, QString>{{u"engine/elsewhere/api_key"_s, u"sk-stale"_s}};
    }
};

// The class is defined in a .cpp file, so its moc output is included below, once the class is
// complete.
TAVOLUNE_TEST(TestEnginesKeyring)
#include "tst_engines_keyring.moc"
