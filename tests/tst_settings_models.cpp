/*
 * Pins down the settings value types by comparing their results with literal expectations: the
 * built-in feature table, JSON written and read back, refused JSON, and search addresses built
 * from a template. builtIn() hands the tests one feature of the default table, which serves as the
 * expected value, as the source of a JSON record and as the fallback given to Feature::fromJson.
 * The class has no fields, so its slots pass nothing to each other through it and do not depend on
 * their order.
 */
#include "features/default_features.h"
#include "models/app_info.h"
#include "models/feature.h"
#include "models/search_engine_config.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the default table anew on each call and returns a copy of the matching entry, so a test
// may keep it after the list is gone.
Feature builtIn(FeatureKey key)
{
    for (const Feature &feature : features::defaultFeatures(testsupport::identity)) {
        if (feature.key == key)
            return feature;
    }
    // An unknown key gives a default Feature rather than a failure here. Tests that dereference
    // windowConfig therefore rely on the key being in the table, which defaultFeatureTable checks.
    return {};
}

} // namespace

// Qt Test runs the private slots as test cases; a slot ending in _data fills the rows for the slot
// of the same name, which then runs once per row.
class TestSettingsModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Feature::toJson writes the key as a number and a hotkey writes its action as a name, so
    // reordering or renaming keys would change what stored records mean.
    void featureKeyIndexAndNamesAreFixed()
    {
        QCOMPARE(feature_key::index(FeatureKey::zephora), 0);
        QCOMPARE(feature_key::index(FeatureKey::quickSearch), 14);
        QCOMPARE(feature_key::name(FeatureKey::imageTextRecognition), u"imageTextRecognition"_s);
        QCOMPARE(feature_key::printed(FeatureKey::showWindow), u"FeatureKey.showWindow"_s);
        QCOMPARE(feature_key::fromIndex(12), FeatureKey::urlEncodeDecode);
        // The indices run from 0 to 14. The first number past each end must give an empty result,
        // not the nearest key.
        QVERIFY(!feature_key::fromIndex(15));
        QVERIFY(!feature_key::fromIndex(-1));
        QCOMPARE(feature_key::fromName(u"qrCodeTool"_s), FeatureKey::qrCodeTool);
        // Differs from the accepted name above by one capital: the lookup is case-sensitive.
        QVERIFY(!feature_key::fromName(u"QrCodeTool"_s));
    }

    // The table has an order of its own, apart from the key indices: showWindow comes first
    // although zephora has index 0.
    void defaultFeatureTable()
    {
        const QList<Feature> features = features::defaultFeatures(testsupport::identity);
        // QCOMPARE leaves the slot on a mismatch, so the loop below cannot read past the 15
        // entries of `order`.
        QCOMPARE(features.size(), 15);
        const QList<FeatureKey> order = {FeatureKey::showWindow,
                                         FeatureKey::zephora,
                                         FeatureKey::qrCodeTool,
                                         FeatureKey::urlEncodeDecode,
                                         FeatureKey::screenText,
                                         FeatureKey::clipboard,
                                         FeatureKey::polish,
                                         FeatureKey::explain,
                                         FeatureKey::screenshotTranslate,
                                         FeatureKey::imageTextRecognition,
                                         FeatureKey::jsonFormatter,
                                         FeatureKey::contentCompare,
                                         FeatureKey::imageCompress,
                                         FeatureKey::clipboardHistory,
                                         FeatureKey::quickSearch};
        // Collects the features that have a hotkey, in table order. Comparing the whole list
        // afterwards also catches a hotkey that was added, lost or moved.
        QStringList hotkeys;
        for (qsizetype i = 0; i < features.size(); ++i) {
            const Feature &feature = features.at(i);
            QCOMPARE(feature.key, order.at(i));
            QVERIFY(feature.isEnabled);
            QCOMPARE(feature.routePath, feature.routeName);
            if (feature.windowConfig) {
                QCOMPARE(feature.windowConfig->maximumSize, QSizeF(2000, 2000));
                QVERIFY(feature.windowConfig->centered);
                QVERIFY(!feature.windowConfig->screenRightSide);
            }
            if (feature.defaultHotKeys) {
                QCOMPARE(feature.defaultHotKeys->action, feature.key);
                QCOMPARE(feature.defaultHotKeys->modifiers, QStringList({u"control"_s, u"alt"_s}));
                // For showWindow this appends "showWindow=S"; the key of zephora is a space, hence
                // "zephora= " in the expected list.
                hotkeys << feature_key::name(feature.key) + u'=' + feature.defaultHotKeys->keyName;
            }
        }
        QCOMPARE(hotkeys,
                 QStringList({u"showWindow=S"_s, u"zephora= "_s, u"screenshotTranslate=T"_s,
                              u"imageTextRecognition=R"_s, u"clipboardHistory=H"_s,
                              u"quickSearch=P"_s}));

        const Feature qr = builtIn(FeatureKey::qrCodeTool);
        QCOMPARE(qr.windowConfig->size, QSizeF(1400, 800));
        QCOMPARE(qr.windowConfig->minimumSize, QSizeF(760, 460));
        QVERIFY(!qr.isAutoHide);
        QVERIFY(!qr.color);
        const Feature shot = builtIn(FeatureKey::screenshotTranslate);
        QCOMPARE(shot.windowConfig->size, QSizeF(420, 400));
        QVERIFY(shot.windowConfig->isTop);
        QCOMPARE(shot.menuBarName, u"image_translation"_s);
        QCOMPARE(shot.zephoraPriority, 40);
        QVERIFY(!builtIn(FeatureKey::imageCompress).windowConfig);
        // The two flags are separate: quickSearch has the support but starts with it turned off.
        QVERIFY(!builtIn(FeatureKey::quickSearch).isZephoraEnabled);
        QVERIFY(builtIn(FeatureKey::quickSearch).isSupportZephora);
        // Neither the name nor the route can be derived from the key: explain is named
        // word_explain and opens /polish.
        QCOMPARE(builtIn(FeatureKey::explain).name, u"word_explain"_s);
        QCOMPARE(builtIn(FeatureKey::explain).routeName, u"/polish"_s);
    }

    void featureJsonKeepsKeyOrderAndFloats()
    {
        // Compared as text, because comparing parsed values would miss a changed key order or 420
        // written in place of 420.0. The sizes are strings that themselves hold JSON, which is why
        // their quotes are escaped.
        const Feature feature = builtIn(FeatureKey::screenshotTranslate);
        const QString text = json::dump(feature.toJson());
        QCOMPARE(
                text,
                uR"({"key":7,"name":"screenshot_translate","description":"screenshot_translate_description",)"
                uR"("isEnabled":true,"isZephoraEnabled":true,"zephoraPriority":40,)"
                uR"("defaultHotKeys":{"action":"screenshotTranslate","keyName":"T","modifiers":["control","alt"]},)"
                uR"("isSupportZephora":true,"routePath":"/translate","routeName":"/translate",)"
                uR"("isShowInMenuBar":true,"zephoraRuleDescription":"screenshot_translate_zephora_rule_description",)"
                u"\"windowConfig\":{\"size\":\"{\\\"width\\\":420.0,\\\"height\\\":400.0}\","
                u"\"minimumSize\":\"{\\\"width\\\":420.0,\\\"height\\\":400.0}\","
                u"\"maximumSize\":\"{\\\"width\\\":2000.0,\\\"height\\\":2000.0}\","
                uR"("centered":true,"screenRightSide":false,"isTop":true},)"
                uR"("isAutoHide":true,"menuBarName":"image_translation"})"_s);

        // The feature is its own fallback here, so this shows that the written fields survive the
        // round trip; it tells nothing about fields the JSON leaves out, such as the icon.
        const Result<Feature> back = Feature::fromJson(feature.toJson(), feature);
        QVERIFY(back);
        QCOMPARE(json::dump(back->toJson()), text);
    }

    void featureFromStoredRecord()
    {
        // Stored values win; icon, colour and window configuration come from the built-in.
        const Feature base = builtIn(FeatureKey::clipboardHistory);
        const Json stored = testsupport::parsedJson(
                R"({"key":6,"name":"Mine","description":"d","isEnabled":false,"isZephoraEnabled":false,)"
                R"("zephoraPriority":77,"defaultHotKeys":null,"isSupportZephora":true,)"
                R"("routePath":"/x","routeName":"/x","zephoraRuleDescription":null,)"
                R"("windowConfig":{"isTop":false,"centered":false},"isAutoHide":false})");
        const Result<Feature> feature = Feature::fromJson(stored, base);
        QVERIFY(feature);
        QCOMPARE(feature->name, u"Mine"_s);
        QVERIFY(!feature->isEnabled);
        QCOMPARE(feature->zephoraPriority, 77);
        QCOMPARE(feature->routeName, u"/x"_s);
        // A stored null removes the hotkey; it does not bring back the built-in H.
        QVERIFY(!feature->defaultHotKeys);
        QVERIFY(!feature->isShowInMenuBar); // absent: shown exactly when it has a hotkey
        QVERIFY(!feature->menuBarName);
        // The record carries a windowConfig with its own flags and no sizes, yet the result equals
        // the built-in one: the stored object is not used.
        QCOMPARE(feature->windowConfig, base.windowConfig);
        QCOMPARE(feature->color, base.color);
        QCOMPARE(feature->icon, base.icon);

        // Changes the hotkey alone, so the menu bar flag can turn true for no other reason. An
        // empty modifier list is accepted.
        Json withHotkey = stored;
        withHotkey["defaultHotKeys"] = testsupport::parsedJson(
                R"({"action":"clipboardHistory","keyName":"H","modifiers":[]})");
        QVERIFY(Feature::fromJson(withHotkey, base)->isShowInMenuBar);
    }

    // Each row spoils one field of a valid record. `value` is JSON text, so a string keeps its
    // quotes; an empty value means that the field is removed.
    void featureFromJsonFailures_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("missing name") << QByteArray("name") << QByteArray();
        QTest::newRow("priority as text") << QByteArray("zephoraPriority") << QByteArray(R"("5")");
        QTest::newRow("key 15") << QByteArray("key") << QByteArray("15");
        QTest::newRow("missing isAutoHide") << QByteArray("isAutoHide") << QByteArray();
        QTest::newRow("route not a text") << QByteArray("routeName") << QByteArray("3");
        QTest::newRow("bad hotkey action")
                << QByteArray("defaultHotKeys")
                << QByteArray(R"({"action":"nope","keyName":"A","modifiers":[]})");
        // This field may be absent, but when present it must be a boolean: 1 is not taken as true.
        QTest::newRow("menu bar not a boolean") << QByteArray("isShowInMenuBar") << QByteArray("1");
    }
    void featureFromJsonFailures()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        const Feature base = builtIn(FeatureKey::polish);
        // Starting from a complete record leaves the changed field as the reason for the refusal.
        Json record = base.toJson();
        if (value.isEmpty())
            record.erase(key.toStdString());
        else
            record[key.toStdString()] = *json::parse(value);
        QVERIFY(!Feature::fromJson(record, base));
    }

    void copyWithReplacesTheFourTexts()
    {
        const Feature base = builtIn(FeatureKey::screenText);
        // The arguments are name, description, menu bar name and rule description. Passing nullopt
        // for the third leaves the copy without a menu bar name.
        const Feature copy = base.copyWith(u"n"_s, u"d"_s, std::nullopt, u"r"_s);
        QCOMPARE(copy.name, u"n"_s);
        QCOMPARE(copy.description, u"d"_s);
        QVERIFY(!copy.menuBarName);
        QCOMPARE(copy.zephoraRuleDescription, u"r"_s);
        QCOMPARE(copy.zephoraPriority, base.zephoraPriority);
        QCOMPARE(copy.windowConfig, base.windowConfig);
    }

    void hotkeySettingJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // Written in the key order and spacing that toJson produces, since the output is compared
        // with it byte for byte.
        QTest::newRow("valid") << QByteArray(
                R"({"action":"zephora","keyName":" ","modifiers":["control","alt"]})")
                               << true;
        QTest::newRow("unknown action")
                << QByteArray(R"({"action":"Zephora","keyName":"A","modifiers":[]})") << false;
        QTest::newRow("key name number")
                << QByteArray(R"({"action":"zephora","keyName":1,"modifiers":[]})") << false;
        QTest::newRow("modifier number")
                << QByteArray(R"({"action":"zephora","keyName":"A","modifiers":[1]})") << false;
        QTest::newRow("modifiers missing")
                << QByteArray(R"({"action":"zephora","keyName":"A"})") << false;
    }
    void hotkeySettingJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        // The text is parsed before fromJson sees it, so rows here must be well-formed JSON with
        // wrong content; broken JSON has no place in this table.
        const Result<HotkeySetting> setting = HotkeySetting::fromJson(*json::parse(text));
        QCOMPARE(setting.has_value(), valid);
        // The comparison above has ended the slot if the two disagree, so `setting` holds a value
        // whenever `valid` is true.
        if (valid)
            QCOMPARE(json::dumpUtf8(setting->toJson()), text);
    }

    void searchEngineConfigJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("custom")
                << u"{\"type\":1,\"name\":\"G\",\"urlTemplate\":\"https://g/?q=@(q)\"}"_s << true;
        QTest::newRow("type 2") << uR"({"type":2,"name":"G","urlTemplate":"u"})"_s << false;
        QTest::newRow("type as text") << uR"({"type":"0","name":"G","urlTemplate":"u"})"_s << false;
        QTest::newRow("no template") << uR"({"type":0,"name":"G"})"_s << false;
        // fromJsonString does its own parsing, so text that is not JSON must come back as a failed
        // result.
        QTest::newRow("not JSON") << u"{"_s << false;
    }
    void searchEngineConfigJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const Result<SearchEngineConfig> config = SearchEngineConfig::fromJsonString(text);
        QCOMPARE(config.has_value(), valid);
        if (valid) {
            QCOMPARE(config->toJsonString(), text);
            // These two checks fit the one valid row, whose type is 1; a valid row of another type
            // would need its expected type in the table.
            QCOMPARE(config->type, SearchEngineType::custom);
            QCOMPARE(printed(config->type), u"SearchEngineType.custom"_s);
        }
    }

    void searchEngineBuildUrl()
    {
        // The placeholder stands twice in the template, to show that every occurrence is replaced
        // and not just the first.
        const SearchEngineConfig twice{SearchEngineType::custom, u"x"_s,
                                       u"https://s/?a=@(q)&b=@(q)"_s};
        // A space becomes %20, not a plus sign.
        QCOMPARE(twice.buildUrl(u"a b"_s), u"https://s/?a=a%20b&b=a%20b"_s);
        // The marks up to the closing bracket stay as they are, while &, = and / are encoded, so
        // the searched text cannot start a new parameter. The last character becomes its three
        // UTF-8 bytes, E4 B8 AD.
        QCOMPARE(twice.buildUrl(u"-_.!~*'()&=/中"_s),
                 u"https://s/?a=-_.!~*'()%26%3D%2F%E4%B8%AD&b=-_.!~*'()%26%3D%2F%E4%B8%AD"_s);
        // Without a placeholder the template is returned unchanged and the searched text is
        // dropped.
        const SearchEngineConfig plain{SearchEngineType::custom, u"x"_s, u"https://s/"_s};
        QCOMPARE(plain.buildUrl(u"q"_s), u"https://s/"_s);
        const SearchEngineConfig preset = SearchEngineConfig::builtInPreset();
        QCOMPARE(preset.name, u"百度"_s);
        QVERIFY(preset.urlTemplate.contains(u"@(q)"_s));
        QCOMPARE(preset, SearchEngineConfig::builtInPreset());
        QVERIFY(!(preset == twice));
        // Equal values must have equal hashes, or lookups in QHash and QSet would miss them.
        QCOMPARE(qHash(preset), qHash(SearchEngineConfig::builtInPreset()));
    }

    void appInfoJson()
    {
        const Result<AppInfo> info = AppInfo::fromJson(testsupport::parsedJson(
                R"({"websiteUrl":"w.example","useClientDirectMode":false})"));
        QVERIFY(info);
        QCOMPARE(info->websiteUrl, u"w.example"_s);
        QVERIFY(!info->useClientDirectMode);
        QCOMPARE(json::dump(info->toJson()),
                 uR"({"websiteUrl":"w.example","useClientDirectMode":false})"_s);
        // Both fields are required: a missing flag fails the whole record, and so does a number
        // given as the address below.
        QVERIFY(!AppInfo::fromJson(testsupport::parsedJson(R"({"websiteUrl":"w.example"})")));
        QVERIFY(!AppInfo::fromJson(
                testsupport::parsedJson(R"({"websiteUrl":1,"useClientDirectMode":true})")));
    }
};
// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it;
// without that its meta-object code would be missing at link time.
TAVOLUNE_TEST(TestSettingsModels)

#include "tst_settings_models.moc"
