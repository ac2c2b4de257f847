/*
 * Checks how engines, models and companies are read from JSON and written back, and the rules laid
 * over the plain fields: defaults, refused types, equality, and the choice of model name and icon.
 * JSON texts are parsed first and then given to fromJson, whose Result must hold a value before it
 * is dereferenced. The tests share no state and need neither a database nor a keyring.
 */
#include "models/engine.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Gives the keys in the order the object holds them, so comparing with a list checks order as well
// as names. The expected lists are not alphabetical: Json has to keep insertion order.
QStringList keysOf(const Json &map)
{
    QStringList keys;
    // Explicit iterators, because a range-for over a JSON object yields the values without their
    // keys.
    for (auto it = map.begin(); it != map.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}
} // namespace

class TestEngineModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void engineDefaults()
    {
        const Result<Engine> engine = Engine::fromJson(testsupport::parsedJson(
                R"({"id":"e1","name":"E","isAvailable":false,"customModel":""})"));
        QVERIFY(engine);
        QVERIFY(engine->isActive);
        QVERIFY(engine->isAvailable); // "isAvailable" in the input changes nothing
        // The input has this key, yet the optional must come out unset.
        QVERIFY(!engine->customModel);
        QCOMPARE(engine->type, QString());
        QCOMPARE(engine->version, qint64(0));
        QCOMPARE(engine->icon, QString());
        // These three are optionals, so the test is for absence: an isBuiltIn that held false
        // would fail it.
        QVERIFY(!engine->model && !engine->company && !engine->isBuiltIn);

        const Result<Engine> inactive = Engine::fromJson(
                testsupport::parsedJson(R"({"id":"e1","name":"E","isActive":false})"));
        QVERIFY(inactive);
        // isAvailable follows isActive. Here isActive false makes both false, while above a
        // missing isActive gave true for both, in spite of the "isAvailable":false in that input.
        QVERIFY(!inactive->isActive && !inactive->isAvailable);
    }

    void wrongTypesFail_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each row breaks one thing and leaves the rest valid, so a failure can only come from the
        // part its name gives.
        QTest::newRow("version as text") << QByteArray(R"({"id":"e","name":"E","version":"1"})");
        QTest::newRow("isBuiltIn as text")
                << QByteArray(R"({"id":"e","name":"E","isBuiltIn":"true"})");
        // A fraction must be refused, not cut down to 1.
        QTest::newRow("version as float") << QByteArray(R"({"id":"e","name":"E","version":1.5})");
        QTest::newRow("missing id") << QByteArray(R"({"name":"E"})");
        QTest::newRow("null name") << QByteArray(R"({"id":"e","name":null})");
        QTest::newRow("apiKey as number") << QByteArray(R"({"id":"e","name":"E","apiKey":5})");
        QTest::newRow("company not an object")
                << QByteArray(R"({"id":"e","name":"E","company":"x"})");
        // A number is an error here, whereas a null companyType is accepted and read as "ai".
        QTest::newRow("company type not a text")
                << QByteArray(R"({"id":"e","name":"E","company":{"companyType":1}})");
        QTest::newRow("model without code")
                << QByteArray(R"({"id":"e","name":"E","model":{"id":"m","modelName":"M"}})");
        // The compiler joins the two raw strings into one text. The company inside the model lacks
        // only its status, and that error two levels down must still fail the whole engine.
        QTest::newRow("model company without status") << QByteArray(
                R"({"id":"e","name":"E","model":{"id":"m","modelCode":"c","modelName":"M",)"
                R"("company":{"id":"c","companyCode":"x","companyName":"X","allowUserCreate":true}}})");
        QTest::newRow("not an object") << QByteArray(R"(["id"])");
    }
    void wrongTypesFail()
    {
        QFETCH(QByteArray, text);
        // Dereferenced unchecked because the rows are all well-formed JSON; the refusal has to
        // come from fromJson, not from the parser.
        const Result<Engine> engine = Engine::fromJson(*json::parse(text));
        QVERIFY(!engine);
        QCOMPARE(engine.error().kind, ErrorKind::Parse);
    }

    void companyDefaultsToAi()
    {
        const Result<Company> company =
                Company::fromJson(testsupport::parsedJson(R"({"companyType":null})"));
        QVERIFY(company);
        QCOMPARE(company->companyType, u"ai"_s);
        // The input had a single key, but toJson writes all six, including those with nothing to
        // say.
        QCOMPARE(keysOf(company->toJson()),
                 QStringList({u"id"_s, u"companyCode"_s, u"companyName"_s, u"baseUrl"_s, u"icon"_s,
                              u"companyType"_s}));
    }

    void engineJsonHasFifteenKeysWithoutSecrets()
    {
        Engine engine = *Engine::fromJson(testsupport::parsedJson(
                R"({"id":"e","name":"E","apiKey":"sk-1","appId":"a","secretKey":"s",)"
                R"("company":{"id":"c","companyType":"baidu"}})"));
        // Set so that it would show if toJson wrote it; the expected list has no key for it.
        engine.isBuiltInOverride = true;
        const Json map = engine.toJson();
        QCOMPARE(keysOf(map),
                 QStringList({u"id"_s, u"name"_s, u"description"_s, u"isAvailable"_s, u"type"_s,
                              u"version"_s, u"isActive"_s, u"icon"_s, u"model"_s, u"company"_s,
                              u"isBuiltIn"_s, u"customModel"_s, u"supportImageRecognition"_s,
                              u"baseUrl"_s, u"supportLearningMode"_s}));
        // An unset model is written as null, so its key does not disappear.
        QVERIFY(map["model"].is_null());
        QCOMPARE(json::toQString(map["company"]["companyType"]), u"baidu"_s);
        // Searches the whole text, so a credential under some other key or in a nested record is
        // found as well.
        QVERIFY(!json::dump(map).contains(u"sk-1"_s));

        // A stored copy that still holds credentials is read with them.
        Json withKey = map;
        withKey["apiKey"] = "sk-2";
        QCOMPARE(Engine::fromJson(withKey)->apiKey, std::optional<QString>(u"sk-2"_s));
    }

    void modelRoundTripKeepsEveryField()
    {
        // The flags are the opposite of their defaults, so a dropped field cannot pass by falling
        // back. extraParams is a text that itself contains JSON and must stay a text.
        const Json source = testsupport::parsedJson(
                R"({"id":"m","modelCode":"gpt","modelName":"GPT","description":"d","icon":"i",)"
                R"("supportStream":false,"supportLearningMode":false,"supportPolishing":false,)"
                R"("supportImageRecognition":true,"status":3,"company":{"id":"c","companyCode":"x",)"
                R"("companyName":"X","baseUrl":"https://x","icon":null,"allowUserCreate":true,"status":1},)"
                R"("outputPrice":20,"inputPrice":10,"extraParams":"{\"t\":1}","isRecommended":true})");
        const Result<EngineModel> model = EngineModel::fromJson(source);
        QVERIFY(model);
        QVERIFY(!model->supportPolishing);
        // Compares text, so the keys in source must stand in the order toJson writes them, and the
        // company's null icon must be written back as null.
        QCOMPARE(json::dump(model->toJson()), json::dump(source));
        QCOMPARE(json::dump(EngineModel::fromJson(model->toJson())->toJson()), json::dump(source));
    }

    void modelDefaults()
    {
        const Result<EngineModel> model = EngineModel::fromJson(
                testsupport::parsedJson(R"({"id":"m","modelCode":"c","modelName":"M"})"));
        QVERIFY(model);
        QVERIFY(model->supportPolishing && model->supportStream && model->supportLearningMode);
        QVERIFY(!model->supportImageRecognition && !model->isRecommended);
        // Three keys went in and fifteen come out, as unset fields are written too. The size_t
        // matches the type of size(), since QCOMPARE wants the same type on both sides.
        QCOMPARE(model->toJson().size(), size_t(15));
    }

    void modelsAndCompaniesEqualById()
    {
        EngineModel a;
        a.id = u"m"_s;
        a.modelName = u"A"_s;
        EngineModel b;
        b.id = u"m"_s;
        b.modelName = u"B"_s;
        // The names differ and only the ids agree, so == cannot tell whether a record's contents
        // have changed.
        QVERIFY(a == b);
        // Values that compare equal must hash equally, or QHash and QSet would keep both.
        QCOMPARE(qHash(a), qHash(b));
        b.id = u"n"_s;
        QVERIFY(!(a == b));
        EngineCompany c;
        c.id = u"x"_s;
        c.companyName = u"X"_s;
        EngineCompany d = c;
        d.companyName = u"Y"_s;
        QVERIFY(c == d);
    }

    // The model name a history entry keeps: the user's own model first, as the engine list shows.
    void modelNameShown_data()
    {
        QTest::addColumn<QString>("listed"); // the listed model's name; empty: none
        QTest::addColumn<QString>("custom"); // the user's model; null: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("listed model") << u"GPT-4o"_s << QString() << u"GPT-4o"_s;
        QTest::newRow("custom engine") << QString() << u"deepseek-chat"_s << u"deepseek-chat"_s;
        // The spaces around the user's text are trimmed: " my-model " is shown as "my-model".
        QTest::newRow("custom over listed") << u"GPT-4o"_s << u" my-model "_s << u"my-model"_s;
        // Only spaces remain nothing after trimming, so the listed name is used although a custom
        // model is set.
        QTest::newRow("blank custom") << u"GPT-4o"_s << u"  "_s << u"GPT-4o"_s;
        QTest::newRow("neither") << QString() << QString() << u"unknown"_s;
    }
    void modelNameShown()
    {
        QFETCH(QString, listed);
        QFETCH(QString, custom);
        QFETCH(QString, shown);
        Engine engine;
        // Set so that the "neither" row proves that the engine's own name is not used in place of
        // "unknown".
        engine.name = u"Engine"_s;
        if (!listed.isEmpty()) {
            engine.model.emplace();
            engine.model->modelName = listed;
        }
        // Tests for null, not for empty, so that the blank row still reaches the engine as a set
        // value.
        if (!custom.isNull())
            engine.customModel = custom;
        QCOMPARE(models::shownModelName(engine), shown);
    }

    void iconUrl()
    {
        Engine engine;
        QVERIFY(!models::getEngineIconUrl(engine));
        // A company without an icon must give no URL, just like no company at all.
        engine.company = Company{};
        QVERIFY(!models::getEngineIconUrl(engine));
        engine.company->icon = u"https://c/icon.png"_s;
        QCOMPARE(models::getEngineIconUrl(engine), std::optional<QString>(u"https://c/icon.png"_s));
        // The company's icon is still set, so this shows that the engine's own icon goes first.
        engine.icon = u"https://e/icon.png"_s;
        QCOMPARE(models::getEngineIconUrl(engine), std::optional<QString>(u"https://e/icon.png"_s));
    }
};

TAVOLUNE_TEST(TestEngineModels)
#include "tst_engines_models.moc"
