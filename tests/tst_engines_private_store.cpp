#include "db/private_engines_database.h"
#include "support/fake_secret_store.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

Engine sampleEngine(const QString &id)
{
    Engine engine;
    engine.id = id;
    engine.name = u"Engine "_s + id;
    engine.type = u"openai"_s;
    engine.appId = u"app-"_s + id;
    engine.apiKey = u"sk-"_s + id;
    engine.secretKey = u"secret-"_s + id;
    engine.baseUrl = u"https://llm.example/v1/chat/completions"_s;
    Company company;
    company.id = u"c1"_s;
    company.companyCode = u"openai"_s;
    engine.company = company;
    EngineModel model;
    model.id = u"m1"_s;
    model.modelCode = u"gpt"_s;
    model.modelName = u"GPT"_s;
    model.supportPolishing = false;
    engine.model = model;
    return engine;
}

// Reads the file with a connection of its own, as any other program could.
QVariantList columnValues(const QString &path, const QString &sql)
{
    QVariantList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(sql);
            while (query.next()) {
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i);
            }
        }
    }
    QSqlDatabase::removeDatabase(u"inspect"_s);
    return values;
}

// A value unlike the member's default, so that a field a converter drops is seen.
void setSample(QString &value, const QString &key)
{
    value = u"v-"_s + key;
}
void setSample(std::optional<QString> &value, const QString &key)
{
    value = u"v-"_s + key;
}
void setSample(bool &value, const QString &)
{
    value = !value;
}
void setSample(std::optional<bool> &value, const QString &)
{
    value = true;
}
void setSample(qint64 &value, const QString &)
{
    value += 7;
}
void setSample(std::optional<Company> &value, const QString &key)
{
    value = Company();
    value->id = u"v-"_s + key;
    value->companyCode = u"code"_s;
}
void setSample(std::optional<EngineModel> &value, const QString &key)
{
    value = EngineModel();
    value->id = u"v-"_s + key;
    value->modelCode = u"code"_s;
}

// Nested records compare by their JSON form (a model's == looks at its id only).
template <typename T>
bool sameValue(const T &a, const T &b)
{
    if constexpr (requires { a->toJson(); })
        return (a ? a->toJson() : Json()) == (b ? b->toJson() : Json());
    else
        return a == b;
}

// Every Engine member of the field table, each set to a sample value.
Engine everyFieldSet()
{
    Engine engine;
    models::forEachEngineField([&engine](const auto &field) {
        if constexpr (models::inEngine<decltype(field)>)
            setSample(engine.*field.member, QString::fromLatin1(field.key));
    });
    return engine;
}

// The keys of the fields that differ between two engines, among those `wanted` picks.
template <typename Wanted>
QStringList differingFields(const Engine &a, const Engine &b, Wanted wanted)
{
    QStringList keys;
    models::forEachEngineField([&](const auto &field) {
        if constexpr (models::inEngine<decltype(field)>) {
            if (wanted(field) && !sameValue(a.*field.member, b.*field.member))
                keys << QString::fromLatin1(field.key);
        }
    });
    return keys;
}

} // namespace

class TestPrivateEnginesStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeSecretStore> m_store;
    ManualClock m_clock;
    std::unique_ptr<PrivateEnginesDatabase> m_db;

    QString path() const { return m_dir.filePath(u"private_engines.db"_s); }

    Result<qint64> insert(const Engine &engine, bool isOverride = false)
    {
        return QCoro::waitFor(m_db->insertEngine(m_db->fromEngineModel(engine, isOverride)));
    }
    QList<PrivateEngine> all()
    {
        Result<QList<PrivateEngine>> rows = QCoro::waitFor(m_db->getAllEngines());
        if (!rows)
            qWarning() << rows.error().message;
        return rows ? *rows : QList<PrivateEngine>();
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(path());
        m_store = std::make_unique<FakeSecretStore>();
        m_clock.set(QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, 900)));
        m_db = std::make_unique<PrivateEnginesDatabase>(*m_store, path(), m_clock);
    }
    void cleanup()
    {
        m_db.reset();
        intervals::setScale(1.0);
    }

    void newFileGetsTableIndexesAndVersion()
    {
        QVERIFY(all().isEmpty());
        QCOMPARE(columnValues(path(), u"PRAGMA user_version"_s), QVariantList{1});
        QCOMPARE(columnValues(path(),
                              u"SELECT name FROM sqlite_master WHERE type = 'index' AND "
                              u"name LIKE 'idx_%' ORDER BY name"_s),
                 QVariantList({u"idx_company_model"_s, u"idx_is_built_in_override"_s}));
    }

    // A file the schema step cannot use leaves the store closed: once the file is usable, a later
    // call creates the table instead of running against a file without it.
    void failedSchemaStepIsTriedAgain()
    {
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(4096, 'x')), 4096);
        }
        const Result<QList<PrivateEngine>> refused = QCoro::waitFor(m_db->getAllEngines());
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, ErrorKind::Storage);

        QVERIFY(QFile::resize(path(), 0)); // in place: now an empty SQLite file
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        QCOMPARE(all().size(), 1);
        QCOMPARE(columnValues(path(), u"PRAGMA user_version"_s), QVariantList{1});
    }

    void credentialsLiveInTheSecureStoreOnly()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        QCOMPARE(columnValues(path(),
                              u"SELECT app_id IS NULL, api_key IS NULL, secret_key IS NULL "
                              u"FROM private_engines"_s),
                 QVariantList({1, 1, 1}));
        QCOMPARE(m_store->items().value(u"engine/e1/api_key"_s), u"sk-e1"_s);

        const QList<PrivateEngine> rows = all();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].apiKey, std::optional<QString>(u"sk-e1"_s));
        QCOMPARE(rows[0].appId, std::optional<QString>(u"app-e1"_s));
        QCOMPARE(rows[0].secretKey, std::optional<QString>(u"secret-e1"_s));

        QVERIFY(QCoro::waitFor(m_db->deleteEngine(u"e1"_s)));
        QVERIFY(all().isEmpty());
        QVERIFY(m_store->items().isEmpty());
    }

    // Calls of one insert: read + write per credential. A failure at any of them leaves
    // neither a row nor an item behind: what was written is taken back.
    void failingSecureStoreLeavesNoRow_data()
    {
        QTest::addColumn<int>("successfulCalls");
        for (int calls : {0, 1, 2, 3, 5})
            QTest::newRow(qPrintable(u"after %1 calls"_s.arg(calls))) << calls;
    }
    void failingSecureStoreLeavesNoRow()
    {
        QFETCH(int, successfulCalls);
        m_store->failOnceAfter(successfulCalls);
        const Result<qint64> inserted = insert(sampleEngine(u"e1"_s));
        QVERIFY(!inserted);
        QCOMPARE(inserted.error().kind, ErrorKind::Storage);
        QVERIFY(all().isEmpty());
        QVERIFY(m_store->items().isEmpty());
        QCOMPARE(columnValues(path(), u"SELECT COUNT(*) FROM private_engines"_s), QVariantList{0});
    }

    // Many rows go in with one read of the secure store for all their items and a write per
    // credential only; the list comes back with one read as well. A row the table refuses is left
    // out alone, and a leftover item of an inserted id is removed.
    void manyRowsTakeOneStoreRead()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        QVERIFY(QCoro::waitFor(m_store->write(u"engine/e3/app_id"_s, u"leftover"_s)).ok());
        Engine third = sampleEngine(u"e3"_s);
        third.appId = u""_s;
        PrivateEnginesCompanion nameless = m_db->fromEngineModel(sampleEngine(u"e4"_s), false);
        nameless.name.reset();
        const int before = m_store->calls();
        const Result<QList<bool>> inserted = QCoro::waitFor(
                m_db->insertEngines({m_db->fromEngineModel(sampleEngine(u"e2"_s), false),
                                     m_db->fromEngineModel(sampleEngine(u"e1"_s), false),
                                     m_db->fromEngineModel(third, false), nameless}));
        QVERIFY(inserted);
        QCOMPARE(*inserted, (QList<bool>{true, false, true, false}));
        // One read; three writes for e2, two writes and one removal for e3.
        QCOMPARE(m_store->calls() - before, 1 + 3 + 3);
        QVERIFY(!m_store->items().contains(u"engine/e3/app_id"_s));
        QCOMPARE(m_store->items().value(u"engine/e3/secret_key"_s), u"secret-e3"_s);

        const int listed = m_store->calls();
        const QList<PrivateEngine> rows = all();
        QCOMPARE(m_store->calls() - listed, 1);
        QStringList ids;
        for (const PrivateEngine &row : rows)
            ids.append(row.id + u'|' + row.apiKey.value_or(u"-"_s) + u'|'
                       + row.appId.value_or(u"-"_s));
        ids.sort();
        QCOMPARE(ids, (QStringList{u"e1|sk-e1|app-e1"_s, u"e2|sk-e2|app-e2"_s, u"e3|sk-e3|"_s}));
    }

    // A failure of the secure store anywhere in a batch leaves no row of it and puts back every
    // item it changed.
    void failingStoreLeavesNoRowOfABatch_data()
    {
        QTest::addColumn<int>("successfulCalls");
        for (int calls : {0, 1, 4})
            QTest::newRow(qPrintable(u"after %1 calls"_s.arg(calls))) << calls;
    }
    void failingStoreLeavesNoRowOfABatch()
    {
        QFETCH(int, successfulCalls);
        QVERIFY(QCoro::waitFor(m_store->write(u"engine/e1/api_key"_s, u"old"_s)).ok());
        m_store->failOnceAfter(successfulCalls);
        const Result<QList<bool>> inserted = QCoro::waitFor(
                m_db->insertEngines({m_db->fromEngineModel(sampleEngine(u"e1"_s), false),
                                     m_db->fromEngineModel(sampleEngine(u"e2"_s), false)}));
        QVERIFY(!inserted);
        QCOMPARE(inserted.error().kind, ErrorKind::Storage);
        QCOMPARE(columnValues(path(), u"SELECT COUNT(*) FROM private_engines"_s), QVariantList{0});
        QCOMPARE(m_store->items(), (QHash<QString, QString>{{u"engine/e1/api_key"_s, u"old"_s}}));
    }

    // A long batch lets the interface run between its rows (here after each millisecond of
    // them: enough rows that even a fast machine takes several); a deletion asked for meanwhile
    // waits for the batch's end, so it finds the row that the batch adds last.
    void longBatchLetsTheInterfaceRun()
    {
        constexpr int kRows = 300;
        const QString last = u"e"_s + QString::number(kRows - 1);
        intervals::setScale(0.001);
        QList<PrivateEnginesCompanion> rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(m_db->fromEngineModel(sampleEngine(u"e"_s + QString::number(i)), false));
        bool batchDone = false;
        int turnsMeanwhile = 0;
        std::optional<QCoro::Task<Result<void>>> deleting;
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            if (batchDone)
                return;
            if (turnsMeanwhile++ == 0)
                deleting.emplace(m_db->deleteEngine(last));
        });
        turns.start();
        const Result<QList<bool>> inserted = QCoro::waitFor(m_db->insertEngines(rows));
        batchDone = true;
        QVERIFY(inserted);
        QCOMPARE(*inserted, QList<bool>(kRows, true));
        QVERIFY2(turnsMeanwhile > 1, qPrintable(QString::number(turnsMeanwhile)));
        QVERIFY(deleting);
        QVERIFY(QCoro::waitFor(std::move(*deleting)));
        QCOMPARE(columnValues(path(), u"SELECT COUNT(*) FROM private_engines"_s),
                 QVariantList{kRows - 1});
        QVERIFY(!m_store->items().contains(u"engine/"_s + last + u"/api_key"_s));
        QCOMPARE(m_store->items().value(u"engine/e18/api_key"_s), u"sk-e18"_s);
    }

    // The time limit is for an item that never answers, not for a long list: a batch whose
    // items together take far longer than one call may goes in whole.
    void slowStoreStillTakesALongBatch()
    {
        intervals::setScale(0.001); // a call may take 30 ms
        m_store->setDelay(std::chrono::milliseconds(5));
        QList<PrivateEnginesCompanion> rows;
        for (int i = 0; i < 10; ++i)
            rows.append(m_db->fromEngineModel(sampleEngine(u"e"_s + QString::number(i)), false));
        const Result<QList<bool>> inserted = QCoro::waitFor(m_db->insertEngines(rows));
        QVERIFY2(inserted, inserted ? "" : qPrintable(inserted.error().message));
        QCOMPARE(*inserted, QList<bool>(10, true));
        QCOMPARE(m_store->items().size(), 30);
        QCOMPARE(m_store->items().value(u"engine/e9/secret_key"_s), u"secret-e9"_s);
    }

    // A store that reads item by item (KWallet, a locked collection) gives a long list in as long
    // as its items take together: the bound is each item's, and an item that never answers, or
    // a store that cannot be read, fails the list with the store's error, never "not found".
    void listReadItemByItemIsBoundedPerItem_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error"); // "" when the list comes whole
        QTest::newRow("slow items") << int(FakeSecretStore::Mode::Normal) << QString();
        QTest::newRow("an item never answers")
                << int(FakeSecretStore::Mode::Hang) << u"secure store: timed out"_s;
        QTest::newRow("store fails")
                << int(FakeSecretStore::Mode::Fail) << u"secure store: store failed"_s;
    }
    void listReadItemByItemIsBoundedPerItem()
    {
        QFETCH(int, mode);
        QFETCH(QString, error);
        QList<PrivateEnginesCompanion> rows;
        for (int i = 0; i < 10; ++i)
            rows.append(m_db->fromEngineModel(sampleEngine(u"e"_s + QString::number(i)), false));
        QVERIFY(QCoro::waitFor(m_db->insertEngines(rows)));
        m_store->setReadsAtOnce(false);
        m_store->setDelay(std::chrono::milliseconds(5));
        m_store->setMode(FakeSecretStore::Mode(mode));
        intervals::setScale(0.001); // a call may take 30 ms; the 30 items together take longer
        const Result<QList<PrivateEngine>> read = QCoro::waitFor(m_db->getAllEngines());
        if (!error.isEmpty()) {
            QVERIFY(!read);
            QCOMPARE(read.error().message, error);
            return;
        }
        QVERIFY2(read, read ? "" : qPrintable(read.error().message));
        QCOMPARE(read->size(), 10);
        for (const PrivateEngine &row : *read)
            QCOMPARE(row.secretKey, std::optional<QString>(u"secret-"_s + row.id));
    }

    // A batch tells each inserted engine whose items are written, in order, up to all of them.
    void batchTellsItsProgress()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        QList<std::pair<int, int>> told;
        const Result<QList<bool>> inserted = QCoro::waitFor(
                m_db->insertEngines({m_db->fromEngineModel(sampleEngine(u"e1"_s), false),
                                     m_db->fromEngineModel(sampleEngine(u"e2"_s), false),
                                     m_db->fromEngineModel(sampleEngine(u"e3"_s), false)},
                                    [&told](int done, int total) {
                                        told.append({done, total});
                                    }));
        QVERIFY(inserted);
        QCOMPARE(told, (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
    }

    void hangingSecureStoreTimesOut()
    {
        intervals::setScale(0.001);
        m_store->setMode(FakeSecretStore::Mode::Hang);
        QVERIFY(!insert(sampleEngine(u"e1"_s)));
        QCOMPARE(columnValues(path(), u"SELECT COUNT(*) FROM private_engines"_s), QVariantList{0});
    }

    void duplicateIdIsRefusedAndTouchesNoItem()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        Engine other = sampleEngine(u"e1"_s);
        other.name = u"Other"_s;
        other.apiKey = u"sk-other"_s;
        QVERIFY(!insert(other));
        const QList<PrivateEngine> rows = all();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, u"Engine e1"_s);
        QCOMPARE(rows[0].apiKey, std::optional<QString>(u"sk-e1"_s));
    }

    void requiredColumnsMustBePresent()
    {
        PrivateEnginesCompanion row = m_db->fromEngineModel(sampleEngine(u"e1"_s), false);
        row.createdAt.reset();
        QVERIFY(!QCoro::waitFor(m_db->insertEngine(row)));
        QCOMPARE(m_store->calls(), 0);
    }

    void updateChangesOnlyGivenColumns()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        PrivateEnginesCompanion change;
        change.name = u"Renamed"_s;
        change.secretKey = std::optional<QString>(u"new-secret"_s);
        change.updatedAt = m_clock.now().addSecs(60);
        QCOMPARE(QCoro::waitFor(m_db->updateEngine(u"e1"_s, change)).value_or(-1), 1);

        const PrivateEngine row = all().value(0);
        QCOMPARE(row.name, u"Renamed"_s);
        QCOMPARE(row.apiKey, std::optional<QString>(u"sk-e1"_s)); // not given: kept
        QCOMPARE(row.secretKey, std::optional<QString>(u"new-secret"_s));
        QCOMPARE(columnValues(path(), u"SELECT secret_key IS NULL FROM private_engines"_s),
                 QVariantList{1});

        QCOMPARE(QCoro::waitFor(m_db->updateEngine(u"nobody"_s, change)).value_or(-1), 0);
    }

    void failedUpdateLeavesRowAndItems()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        PrivateEnginesCompanion change;
        change.name = u"Renamed"_s;
        change.appId = std::optional<QString>(u"new-app"_s);
        change.apiKey = std::optional<QString>(u"sk-new"_s);
        m_store->failOnceAfter(3); // the app id is replaced, the API key's write fails
        QVERIFY(!QCoro::waitFor(m_db->updateEngine(u"e1"_s, change)));
        const PrivateEngine row = all().value(0);
        QCOMPARE(row.name, u"Engine e1"_s);
        QCOMPARE(row.appId, std::optional<QString>(u"app-e1"_s));
        QCOMPARE(row.apiKey, std::optional<QString>(u"sk-e1"_s));
    }

    void failedDeleteKeepsEverything()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        m_store->failOnceAfter(2);
        QVERIFY(!QCoro::waitFor(m_db->deleteEngine(u"e1"_s)));
        QCOMPARE(all().value(0).appId, std::optional<QString>(u"app-e1"_s));
    }

    void oldFileWithKeysInColumnsIsStillRead()
    {
        QVERIFY(all().isEmpty()); // creates the file
        QVERIFY(columnValues(path(),
                             u"INSERT INTO private_engines (id, name, api_key, created_at, "
                             u"updated_at) VALUES ('old', 'Old', 'sk-column', 1, 1)"_s)
                        .isEmpty());
        const PrivateEngine row = all().value(0);
        QCOMPARE(row.apiKey, std::optional<QString>(u"sk-column"_s));
        QVERIFY(!row.appId);
    }

    void rowsComeNewestFirstInWholeSeconds()
    {
        QVERIFY(insert(sampleEngine(u"old"_s)));
        m_clock.advance(5000);
        QVERIFY(insert(sampleEngine(u"new"_s), true));
        const QList<PrivateEngine> rows = all();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].id, u"new"_s);
        QVERIFY(rows[0].isBuiltInOverride); // the flag given, not the engine's own
        QVERIFY(!rows[1].isBuiltInOverride);
        QCOMPARE(rows[1].createdAt, QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0)));
    }

    void rowMapsBackToTheEngine()
    {
        QVERIFY(insert(sampleEngine(u"e1"_s)));
        const Engine engine = PrivateEnginesDatabase::toEngineModel(all().value(0));
        QCOMPARE(engine.apiKey, std::optional<QString>(u"sk-e1"_s));
        QCOMPARE(engine.company->companyCode, u"openai"_s);
        QVERIFY(!engine.model->supportPolishing);
        QCOMPARE(engine.isBuiltIn, std::optional<bool>(false));
        QCOMPARE(engine.icon, QString());
    }

    // The schema text is kept apart from the field table; a column added to one only fails here.
    void schemaHasTheTableColumnsInOrder()
    {
        QVERIFY(all().isEmpty());
        QVariantList names;
        for (const QString &name : models::engineColumnNames())
            names << name;
        QCOMPARE(columnValues(path(), u"SELECT name FROM pragma_table_info('private_engines')"_s),
                 names);
    }

    // Driven by the table: a field its converters lose, in either direction, is named.
    void everyFieldSurvivesTheRecordAndTheStore()
    {
        const Engine engine = everyFieldSet();

        const Json record = engine.toJson();
        QStringList written;
        for (const auto &[key, value] : record.items())
            written << QString::fromStdString(key);
        QStringList flagged;
        models::forEachEngineField([&flagged](const auto &field) {
            if (field.flags & models::RecordWrite)
                flagged << QString::fromLatin1(field.key);
        });
        written.sort();
        flagged.sort();
        QCOMPARE(written, flagged);

        const Result<Engine> read = Engine::fromJson(record);
        QVERIFY(read);
        const auto readAndWritten = [](const auto &field) {
            return (field.flags & models::Record) == models::Record;
        };
        const QStringList lostInRecord = differingFields(engine, *read, readAndWritten);
        QVERIFY2(lostInRecord.isEmpty(), qPrintable(lostInRecord.join(u", "_s)));

        // Company and model are stored through their JSON columns.
        const auto stored = [](const auto &field) {
            const std::string_view key = field.key;
            return models::inStore<decltype(field)> || key == "company" || key == "model";
        };
        QVERIFY(insert(engine, engine.isBuiltInOverride));
        const Engine back = PrivateEnginesDatabase::toEngineModel(all().value(0));
        const QStringList lostInStore = differingFields(engine, back, stored);
        QVERIFY2(lostInStore.isEmpty(), qPrintable(lostInStore.join(u", "_s)));
    }

    void unreadableJsonDropsOnlyThatPart()
    {
        PrivateEngine row;
        row.id = u"e"_s;
        row.name = u"E"_s;
        row.companyJson = u"{not json"_s;
        row.modelJson = u""_s;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^解析公司信息失败: "_s));
        const Engine engine = PrivateEnginesDatabase::toEngineModel(row);
        QVERIFY(!engine.company);
        QVERIFY(!engine.model);
        QCOMPARE(engine.icon, QString());
    }
};

TAVOLUNE_TEST(TestPrivateEnginesStore)
#include "tst_engines_private_store.moc"
