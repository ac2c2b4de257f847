#include "db/private_engines_database.h"
#include "plugins/keychain_secret_store.h"
#include "support/test_registry.h"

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
        PrivateEnginesDatabase store(keyring, path);

        Engine engine;
        engine.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        engine.name = u"Keyring engine"_s;
        engine.apiKey = u"sk-keyring-测试"_s;
        engine.appId = u""_s; // no secret: no item
        const Result<qint64> inserted =
                QCoro::waitFor(store.insertEngine(store.fromEngineModel(engine, false)));
        QVERIFY2(inserted, inserted ? "" : qPrintable(inserted.error().message));

        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"keyring-inspect"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(u"SELECT api_key IS NULL, app_id FROM private_engines"_s));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 1);
            QCOMPARE(query.value(1).toString(), u""_s);
        }
        QSqlDatabase::removeDatabase(u"keyring-inspect"_s);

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
        QCOMPARE(gone.status, SecretResult::Status::NotFound);
    }
};

TAVOLUNE_TEST(TestEnginesKeyring)
#include "tst_engines_keyring.moc"
