#include "core/json.h"
#include "core/result.h"

#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderedKeysAndFloatForm()
    {
        Json value = Json::object();
        value["size"] = Json{{"width", 800.0}, {"height", 600.0}};
        value["a"] = 1;
        QCOMPARE(json::dump(value), u"{\"size\":{\"width\":800.0,\"height\":600.0},\"a\":1}"_s);
    }

    void parseNeverThrows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("object") << QByteArray(R"({"a":1})") << true;
        QTest::newRow("cut off") << QByteArray(R"({"a":)") << false;
        QTest::newRow("two documents") << QByteArray("{} {}") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void parseNeverThrows()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(json::parse(text).has_value(), valid);
    }

    void typedReadsRejectOtherTypes()
    {
        const Json value = *json::parse(QByteArray(R"({"s":"x","b":true,"i":3,"d":1.5})"));
        QCOMPARE(json::string(value, "s"), std::optional<QString>(u"x"_s));
        QVERIFY(!json::string(value, "b"));
        QVERIFY(!json::boolean(value, "s"));
        QCOMPARE(json::integer(value, "i"), std::optional<qint64>(3));
        QVERIFY(!json::integer(value, "d"));
        QCOMPARE(json::number(value, "i"), std::optional<double>(3.0));
        QVERIFY(!json::string(value, "missing"));
    }

    void invalidUtf8IsReplacedOnDump()
    {
        Json value = std::string("\xff");
        QCOMPARE(json::dump(value), u"\"\uFFFD\""_s);
    }

    void variantRoundTrip()
    {
        const QVariantMap map{{u"n"_s, QVariant()}, {u"b"_s, true}, {u"i"_s, 7},
                              {u"s"_s, u"文本"_s}, {u"l"_s, QVariantList{1, u"x"_s}}};
        const QVariant back = json::toVariant(json::fromVariant(map));
        const QVariantMap result = back.toMap();
        QCOMPARE(result.value(u"s"_s).toString(), u"文本"_s);
        QCOMPARE(result.value(u"i"_s).toLongLong(), 7);
        QCOMPARE(result.value(u"b"_s).toBool(), true);
        QVERIFY(result.value(u"n"_s).isNull());
        QCOMPARE(result.value(u"l"_s).toList().size(), 2);
    }

    void resultCarriesValueOrError()
    {
        Result<int> ok = 5;
        QVERIFY(ok);
        QCOMPARE(*ok, 5);
        Result<int> bad = fail(ErrorKind::Parse, u"not JSON"_s);
        QVERIFY(!bad);
        QCOMPARE(bad.error().kind, ErrorKind::Parse);
        QCOMPARE(bad.value_or(9), 9);
        Result<void> done;
        QVERIFY(done);
    }
};
TAVOLUNE_TEST(TestJson)

#include "tst_core_json.moc"
