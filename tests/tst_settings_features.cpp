/*
 * Runs the feature manager and the hotkey and search-engine records against a settings database
 * opened anew before each test function and data row. A typical manager test seeds the stored list
 * or leaves it absent, awaits initFeatures(), then compares the manager's list with what can be
 * read back from the database. Saves started by the manager's operations finish later, so the
 * tests count its changed signal to know when stored data may be read. Log lines are captured
 * where they are the sign of which path was taken. The record tests work on the database functions
 * directly, with no manager involved.
 */
#include "db/setting_db.h"
#include "db/setting_db_records.h"
#include "features/feature_manager.h"
#include "support/fresh_box.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reduces a list to its keys, so one QCOMPARE checks order, missing entries and duplicates while
// ignoring names, switches and priorities.
QList<FeatureKey> keysOf(const QList<Feature> &features)
{
    QList<FeatureKey> keys;
    for (const Feature &feature : features)
        keys.append(feature.key);
    return keys;
}

// The built-in order, taken from the same function as the defaults themselves, so most
// expectations follow when a feature is added. The literal lists and the count of 15 in this file
// do not.
QList<FeatureKey> defaultOrder()
{
    return keysOf(features::defaultFeatures(testsupport::identity));
}

// Stores the given features as the saved list, bypassing the registry.
void store(const QList<Feature> &features)
{
    // waitFor() blocks until the save has finished, so the list is in place before a manager is
    // created.
    QCoro::waitFor(db::saveFeatureList(settingDb(), features));
}

// Reads the saved list through the record layer rather than a manager, which shows what was
// persisted and not what is merely held in memory. If no list comes back the result is empty,
// which fails a comparison with a non-empty order.
QList<Feature> storedList()
{
    const std::optional<QList<Feature>> stored = QCoro::waitFor(
            db::getFeatureList(settingDb(), [](FeatureKey key) -> std::optional<Feature> {
                // The returned optional holds its own copy of the feature, so it stays valid after
                // this temporary list is gone.
                for (const Feature &f : features::defaultFeatures(testsupport::identity)) {
                    if (f.key == key)
                        return f;
                }
                return std::nullopt;
            }));
    return stored.value_or(QList<Feature>());
}

} // namespace

// Tests of the feature manager. Each one builds its own manager on the shared settingDb(), so the
// state that carries over from a seeding step to the manager is the database content.
class TestFeatureManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a list saved
    // by one row is not the starting point of the next.
    void init() { QVERIFY(openFreshBox()); }

    void firstStartStoresTheDefaults()
    {
        // The capture has to exist before initFeatures() runs, since the messages checked below
        // are logged during that call.
        MessageCapture capture;
        FeatureManager manager(settingDb(), testsupport::identity);
        QSignalSpy changed(&manager, &FeatureManager::changed);
        QCoro::waitFor(manager.initFeatures());
        QCOMPARE(keysOf(manager.features()), defaultOrder());
        QCOMPARE(keysOf(storedList()), defaultOrder());
        // The spy was attached before the initialisation, so zero means that loading and saving
        // the defaults emits no changed signal.
        QCOMPARE(changed.count(), 0);
        QVERIFY(capture.lines().contains(u"未找到已保存的功能配置，使用默认配置"_s));
        QVERIFY(capture.lines().contains(u"默认配置已保存到数据库"_s));
        QVERIFY(capture.lines().contains(u"功能管理器初始化完成，最终共 15 个功能"_s));
    }

    void storedOrderAndValuesWinWithoutNewFeatures()
    {
        // The saved list differs from the defaults in order, name, switch and priority, while
        // holding the same 15 keys. With no key missing there is nothing to merge, and all of
        // these values must survive. After the reversal, user[0] is quickSearch and user[1] is
        // clipboardHistory, whose built-in priority is 5.
        QList<Feature> user = features::defaultFeatures(testsupport::identity);
        std::reverse(user.begin(), user.end());
        user[0].name = u"My search"_s;
        user[0].isEnabled = false;
        user[1].zephoraPriority = 1;
        store(user);
        // The serialised text from before the start is compared with the text after it, to show
        // that loading a complete list leaves the stored content as it was.
        const QString before = json::dump(*settingDb().readJsonText(u"feature-list"_s).value());

        MessageCapture capture;
        FeatureManager manager(settingDb(), testsupport::identity);
        QCoro::waitFor(manager.initFeatures());
        QCOMPARE(keysOf(manager.features()), keysOf(user));
        QCOMPARE(manager.features().at(0).name, u"My search"_s);
        QVERIFY(!manager.features().at(0).isEnabled);
        QCOMPARE(manager.features().at(1).zephoraPriority, 1);
        QVERIFY(capture.lines().contains(u"直接使用已保存的功能配置"_s));
        QCOMPARE(json::dump(*settingDb().readJsonText(u"feature-list"_s).value()), before);
    }

    // Each row gives a saved order that lacks some defaults, and the order expected once they are
    // merged in. Together the rows show the rule: a new feature goes after its default
    // predecessor, unless its default follower stands earlier, in which case it goes before that
    // follower.
    void newDefaultsAreMergedNextToTheirNeighbours_data()
    {
        using K = FeatureKey;
        QTest::addColumn<QList<FeatureKey>>("stored");
        QTest::addColumn<QList<FeatureKey>>("expected");
        // The default order: showWindow zephora qrCodeTool urlEncodeDecode screenText clipboard
        // polish explain screenshotTranslate imageTextRecognition jsonFormatter contentCompare
        // imageCompress clipboardHistory quickSearch.
        QList<FeatureKey> noPolish = defaultOrder();
        noPolish.removeAll(K::polish);
        QTest::newRow("after its predecessor") << noPolish << defaultOrder();

        // The predecessor now stands at the end and the follower is new too: polish goes after
        // clipboard; explain then finds polish after its follower and goes before that.
        QList<FeatureKey> moved = defaultOrder();
        moved.removeAll(K::polish);
        moved.removeAll(K::explain);
        moved.removeAll(K::clipboard);
        moved.append(K::clipboard);
        QList<FeatureKey> movedExpected = moved;
        movedExpected.append(K::polish);
        // The expected end result is showWindow zephora qrCodeTool urlEncodeDecode screenText
        // explain screenshotTranslate, the rest up to quickSearch, then clipboard polish. The
        // index is looked up after polish was appended, but an append at the end does not shift
        // it.
        movedExpected.insert(movedExpected.indexOf(K::screenshotTranslate), K::explain);
        QTest::newRow("after a moved predecessor") << moved << movedExpected;

        QList<FeatureKey> reversed = defaultOrder();
        std::reverse(reversed.begin(), reversed.end());
        reversed.removeAll(K::polish);
        // clipboard now follows explain: polish goes before its follower explain.
        QList<FeatureKey> reversedExpected = reversed;
        // The stored run is screenshotTranslate explain clipboard screenText, and the result is
        // screenshotTranslate polish explain clipboard screenText. Going after the predecessor
        // would have put polish between clipboard and screenText.
        reversedExpected.insert(reversedExpected.indexOf(K::explain), K::polish);
        QTest::newRow("before its follower") << reversed << reversedExpected;

        QList<FeatureKey> edges = defaultOrder();
        // These two have only one neighbour each in the default order: showWindow has no
        // predecessor and quickSearch no follower.
        edges.removeAll(K::showWindow);
        edges.removeAll(K::quickSearch);
        QTest::newRow("first and last") << edges << defaultOrder();

        // With a single saved feature, most new ones have no saved neighbour at all, so they must
        // be placed relative to new features merged before them. The outcome is the whole default
        // order, written out here in full.
        const QList<FeatureKey> lonely = {K::jsonFormatter};
        QTest::newRow("only one stored") << lonely
                                         << QList<FeatureKey>{K::showWindow,
                                                              K::zephora,
                                                              K::qrCodeTool,
                                                              K::urlEncodeDecode,
                                                              K::screenText,
                                                              K::clipboard,
                                                              K::polish,
                                                              K::explain,
                                                              K::screenshotTranslate,
                                                              K::imageTextRecognition,
                                                              K::jsonFormatter,
                                                              K::contentCompare,
                                                              K::imageCompress,
                                                              K::clipboardHistory,
                                                              K::quickSearch};
    }
    void newDefaultsAreMergedNextToTheirNeighbours()
    {
        QFETCH(QList<FeatureKey>, stored);
        QFETCH(QList<FeatureKey>, expected);
        const QList<Feature> defaults = features::defaultFeatures(testsupport::identity);
        QList<Feature> user;
        for (const FeatureKey key : stored) {
            // The iterator is dereferenced unchecked, which holds because the rows use only keys
            // found in the default list. A row with any other key would dereference cend().
            Feature feature = *std::find_if(defaults.cbegin(), defaults.cend(),
                                            [key](const Feature &f) { return f.key == key; });
            // Marks the saved copy. After the merge the prefix tells whether an entry came from
            // the saved list or was replaced by its default.
            feature.name = u"stored "_s + feature_key::name(key);
            user.append(feature);
        }
        store(user);

        MessageCapture capture;
        FeatureManager manager(settingDb(), testsupport::identity);
        QCoro::waitFor(manager.initFeatures());
        QCOMPARE(keysOf(manager.features()), expected);
        // The merged list must also have been written back by the time initFeatures() completes,
        // so the next start finds nothing new.
        QCOMPARE(keysOf(storedList()), expected);
        for (const Feature &feature : manager.features()) {
            if (stored.contains(feature.key))
                QCOMPARE(feature.name, u"stored "_s + feature_key::name(feature.key));
        }
        // Comparing with a one-element list demands exactly one such message. The number is the
        // count of merged features: the row without polish gives 15 - 14 = 1, the moved
        // predecessor 15 - 13 = 2 and the single stored feature 15 - 1 = 14.
        QCOMPARE(capture.startingWith(u"发现 "_s),
                 QStringList{u"发现 "_s + QString::number(expected.size() - stored.size())
                             + u" 个新功能需要合并"_s});
    }

    // The stored form is a JSON array of strings, each of which holds the JSON object of one
    // feature, hence the doubled escaping. The rows fail at different depths: a key value, an
    // entry with fields missing, a list with no entries, and text that does not parse.
    void unreadableStoredListIsReplacedByTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("key 15") << QByteArray("[\"{\\\"key\\\":15}\"]");
        QTest::newRow("required key missing")
                << QByteArray("[\"{\\\"key\\\":3,\\\"name\\\":\\\"x\\\"}\"]");
        QTest::newRow("empty list") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("[");
    }
    void unreadableStoredListIsReplacedByTheDefaults()
    {
        QFETCH(QByteArray, stored);
        // Writes the text straight to the database, because saveFeatureList() takes Feature values
        // and could not produce these contents.
        QVERIFY(QCoro::waitFor(
                settingDb().put(u"feature-list"_s, json::str(QString::fromUtf8(stored)))));
        FeatureManager manager(settingDb(), testsupport::identity);
        QCoro::waitFor(manager.initFeatures());
        QCOMPARE(keysOf(manager.features()), defaultOrder());
        // The fallback must reach the database too, not just the manager's memory.
        QCOMPARE(keysOf(storedList()), defaultOrder());
    }

    // Positions given to reorderFeatures() count only the reorderable features. Disabled ones and
    // zephora are skipped in the count and keep their absolute slots, while the others are dealt
    // out over the remaining slots.
    void reorderKeepsDisabledAndZephoraSlots_data()
    {
        QTest::addColumn<int>("from");
        // The target is an insertion point counted before the moved feature is taken out. Moving 0
        // to 3 therefore puts showWindow in front of the feature that was at 3, clipboard, giving
        // urlEncodeDecode screenText showWindow clipboard in the reorderable slots.
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<FeatureKey>>("firstSix");
        // Number of changed signals expected from the reorder alone: two for a real move, one at
        // once and one after its save, and none when the request is ignored.
        QTest::addColumn<int>("changes");
        using K = FeatureKey;
        // Working list starts: showWindow zephora qrCodeTool(disabled) urlEncodeDecode screenText
        // clipboard; reorderable: showWindow urlEncodeDecode screenText clipboard ...
        QTest::newRow("0 to 3") << 0 << 3 << QList<FeatureKey>{K::urlEncodeDecode, K::zephora,
                                                               K::qrCodeTool,      K::screenText,
                                                               K::showWindow,      K::clipboard}
                                << 2;
        // Moving towards the front needs no allowance for the removed entry: clipboard lands at 0
        // and the three before it each shift down by one reorderable slot.
        QTest::newRow("3 to 0") << 3 << 0 << QList<FeatureKey>{K::clipboard,       K::zephora,
                                                               K::qrCodeTool,      K::showWindow,
                                                               K::urlEncodeDecode, K::screenText}
                                << 2;
        // With zephora and the disabled qrCodeTool left out, 13 features are reorderable, so 99
        // lies beyond the end. The order stays the same and no signal follows.
        QTest::newRow("out of range")
                << 0 << 99 << QList<FeatureKey>{K::showWindow,      K::zephora,    K::qrCodeTool,
                                                K::urlEncodeDecode, K::screenText, K::clipboard}
                << 0;
    }
    void reorderKeepsDisabledAndZephoraSlots()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<FeatureKey>, firstSix);
        QFETCH(int, changes);
        FeatureManager manager(settingDb(), testsupport::identity);
        QCoro::waitFor(manager.initFeatures());
        QSignalSpy changed(&manager, &FeatureManager::changed);
        manager.toggleFeatureEnabled(FeatureKey::qrCodeTool, false);
        // Waits for both signals of the toggle, the immediate one and the one after its save.
        // Otherwise a late signal could be counted as part of the reorder.
        QTRY_COMPARE(changed.count(), 2);
        manager.reorderFeatures(from, to);
        // Checked before any waiting, because the list in memory changes within the call itself.
        QCOMPARE(keysOf(manager.features()).mid(0, 6), firstSix);
        QTRY_COMPARE(changed.count(), 2 + changes); // the save has finished
        QCOMPARE(keysOf(storedList()), keysOf(manager.features()));
    }

    void switchesSaveAndResetRestoresTheBuiltInValues()
    {
        FeatureManager manager(settingDb(), testsupport::identity);
        QCoro::waitFor(manager.initFeatures());
        QSignalSpy changed(&manager, &FeatureManager::changed);
        // Each call sets the opposite of the built-in value, or 3 instead of the built-in 30 for
        // the priority, so the reset further down has something to undo in all four fields.
        manager.toggleFeatureEnabled(FeatureKey::polish, false);
        manager.toggleMenuBarShowEnabled(FeatureKey::polish, true);
        manager.toggleZephoraEnabled(FeatureKey::polish, false);
        manager.updateZephoraPriority(FeatureKey::polish, 3);
        QCOMPARE(changed.count(), 4); // once by each operation at once
        QTRY_COMPARE(changed.count(), 8); // and once more when its save is done
        // A copy, so it keeps these values after the reset changes the manager's list.
        const Feature polish = *manager.getFeature(FeatureKey::polish);
        QVERIFY(!polish.isEnabled);
        QVERIFY(polish.isShowInMenuBar);
        QVERIFY(!polish.isZephoraEnabled);
        QCOMPARE(polish.zephoraPriority, 3);
        // Kept in a named variable because both iterators must come from the same list, and that
        // list must outlive the dereference.
        const QList<Feature> saved = storedList();
        const Feature stored = *std::find_if(saved.cbegin(), saved.cend(), [](const Feature &f) {
            return f.key == FeatureKey::polish;
        });
        QCOMPARE(stored.zephoraPriority, 3);
        QVERIFY(!stored.isEnabled);

        // The defaults were never touched, so a reset gives the built-in values.
        QCoro::waitFor(manager.resetToDefault());
        const Feature reset = *manager.getFeature(FeatureKey::polish);
        QVERIFY(reset.isEnabled);
        QVERIFY(!reset.isShowInMenuBar);
        QVERIFY(reset.isZephoraEnabled);
        QCOMPARE(reset.zephoraPriority, 30);
        QCOMPARE(keysOf(storedList()), defaultOrder());
        const QList<Feature> afterReset = storedList();
        QVERIFY(std::find_if(afterReset.cbegin(), afterReset.cend(), [](const Feature &f) {
                    return f.key == FeatureKey::polish;
                })->isEnabled);
    }

    void lookups()
    {
        FeatureManager manager(settingDb(), testsupport::identity);
        // Before the working list exists, some lookups fall back to the defaults.
        manager.initDefaultFeatures();
        // With only initDefaultFeatures() done, lookup by key and the auto-hide check already
        // answer from the defaults, whereas lookup by route still finds nothing.
        QVERIFY(manager.getFeature(FeatureKey::polish));
        QCOMPARE(manager.checkAutoHideFeature(u"/qr-code"_s), false);
        QVERIFY(!manager.getFeatureByRoute(u"/translate"_s));

        QCoro::waitFor(manager.initFeatures());
        QCOMPARE(manager.getPageKeyForRoute(u"/translate"_s), u"/translate"_s);
        QVERIFY(!manager.getPageKeyForRoute(u"/settings"_s));
        // An empty optional means that no feature has this route. It differs from false, which is
        // the answer for a known feature that does not auto-hide, such as /qr-code above.
        QCOMPARE(manager.checkAutoHideFeature(u"/settings"_s), std::nullopt);
        QCOMPARE(manager.checkAutoHideFeature(u"/translate"_s), true);
        QCOMPARE(manager.getWindowConfigForRoute(u"/translate"_s)->size, QSizeF(420, 600));
        // The result can be empty, so callers have to test it before reading a size.
        QVERIFY(!manager.getWindowConfigForRoute(u"/image-compress"_s));

        // The first feature of a route in the current order decides its window.
        const int screenText = int(keysOf(manager.features()).indexOf(FeatureKey::screenText)) - 1;
        QSignalSpy changed(&manager, &FeatureManager::changed);
        // The index in the full list was lowered by one because zephora stands before screenText
        // and is not counted. Here screenText is at 4 in the list and 3 among the reorderable, so
        // clipboard moves from 4 to 3. The adjustment holds only while no disabled feature
        // precedes screenText.
        manager.reorderFeatures(screenText + 1, screenText); // clipboard before screenText
        QTRY_COMPARE(changed.count(), 2);
        // screenText and clipboard share this route, so swapping them changes the feature found
        // and with it the window height, from 600 to 400.
        QCOMPARE(manager.getFeatureByRoute(u"/translate"_s)->key, FeatureKey::clipboard);
        QCOMPARE(manager.getWindowConfigForRoute(u"/translate"_s)->size, QSizeF(420, 400));

        QCOMPARE(keysOf(manager.getMenuBarFeatures()),
                 (QList<FeatureKey>{FeatureKey::showWindow, FeatureKey::zephora,
                                    FeatureKey::screenText, FeatureKey::screenshotTranslate,
                                    FeatureKey::imageTextRecognition, FeatureKey::clipboardHistory,
                                    FeatureKey::quickSearch}));
        // Sorted by priority; equal priorities (screenText, clipboardHistory at 5; polish and
        // explain at 30) keep the working-list order.
        const QList<FeatureKey> zephora = keysOf(manager.getZephoraFeatures());
        QCOMPARE(zephora.mid(0, 4),
                 (QList<FeatureKey>{FeatureKey::jsonFormatter, FeatureKey::screenText,
                                    FeatureKey::clipboardHistory, FeatureKey::qrCodeTool}));
        // indexOf() gives -1 for an absent key. As index 0 is already known to be jsonFormatter,
        // this equality also proves that both features are in the list.
        QVERIFY(zephora.indexOf(FeatureKey::polish) + 1 == zephora.indexOf(FeatureKey::explain));
        QVERIFY(!zephora.contains(FeatureKey::quickSearch));
    }

    // Switching the language must refresh the translated texts while the user's order and switches
    // stay as they are.
    void languageChangeRewritesOnlyTheTexts()
    {
        QString prefix;
        // The translator captures prefix by reference, so assigning to it later acts as a language
        // change without a new manager. prefix is declared first and so outlives the manager that
        // uses it.
        FeatureManager manager(settingDb(), [&prefix](const QString &key) { return prefix + key; });
        QCoro::waitFor(manager.initFeatures());
        QSignalSpy changed(&manager, &FeatureManager::changed);
        manager.toggleFeatureEnabled(FeatureKey::explain, false);
        manager.reorderFeatures(0, 2);
        // Two operations with two signals each, so both saves are done before the language
        // changes.
        QTRY_COMPARE(changed.count(), 4);
        const QList<FeatureKey> order = keysOf(manager.features());
        prefix = u"en:"_s;
        manager.resetFeaturesLanguage();
        QCOMPARE(keysOf(manager.features()), order);
        const Feature explain = *manager.getFeature(FeatureKey::explain);
        QCOMPARE(explain.name, u"en:word_explain"_s);
        QCOMPARE(explain.zephoraRuleDescription, u"en:explain_zephora_rule_description"_s);
        QVERIFY(!explain.isEnabled);
        QCOMPARE(manager.getFeature(FeatureKey::screenText)->menuBarName,
                 u"en:input_translation"_s);
        // A feature without a menu bar name must still have none afterwards, rather than gain a
        // text made from an empty key.
        QVERIFY(!manager.getFeature(FeatureKey::polish)->menuBarName);
    }
};
TAVOLUNE_TEST(TestFeatureManager)

class TestSettingRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openFreshBox()); }

    // An absent setting gives an empty optional, and a single unusable entry makes the whole read
    // fail instead of returning a shortened list.
    void hotkeysRoundTripAndFailWhole()
    {
        QVERIFY(!QCoro::waitFor(db::getHotKeySetting(settingDb())));
        const QList<HotkeySetting> settings = {
                {FeatureKey::zephora, u" "_s, {u"control"_s, u"alt"_s}},
                {FeatureKey::polish, u"Q"_s, {}}};
        QCoro::waitFor(db::saveHotKeySetting(settingDb(), settings));
        // Pins the stored text itself, since a round trip alone would not notice a format change
        // that breaks settings already saved. Each entry is a JSON object inside a string, and the
        // action is written as the feature's name.
        QCOMPARE(
                json::toQString(*settingDb().get(u"hotkey-setting"_s).value()),
                u"[\"{\\\"action\\\":\\\"zephora\\\",\\\"keyName\\\":\\\" \\\",\\\"modifiers\\\":[\\\"control\\\",\\\"alt\\\"]}\",\"{\\\"action\\\":\\\"polish\\\",\\\"keyName\\\":\\\"Q\\\",\\\"modifiers\\\":[]}\"]"_s);
        QCOMPARE(QCoro::waitFor(db::getHotKeySetting(settingDb())), settings);

        // Created after the successful round trip, so the single failure message counted below
        // belongs to the read of the bad entry.
        MessageCapture capture;
        QVERIFY(QCoro::waitFor(settingDb().put(
                u"hotkey-setting"_s,
                json::str(
                        u"[\"{\\\"action\\\":\\\"nope\\\",\\\"keyName\\\":\\\"A\\\",\\\"modifiers\\\":[]}\"]"_s))));
        QVERIFY(!QCoro::waitFor(db::getHotKeySetting(settingDb())));
        QCOMPARE(capture.startingWith(u"获取热键设置失败: "_s).size(), 1);
    }

    // Anything absent or unusable must yield the built-in engine, so callers always get a config.
    // An empty message column means that the log is not checked for that row.
    void quickSearchEngine_data()
    {
        QTest::addColumn<QByteArray>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("message");
        QTest::newRow("absent") << QByteArray() << u"百度"_s << QString();
        // Valid JSON, but a number where a string holding the config is expected.
        QTest::newRow("not a text") << QByteArray("5") << u"百度"_s << QString();
        QTest::newRow("bad type") << QByteArray(
                "\"{\\\"type\\\":3,\\\"name\\\":\\\"x\\\",\\\"urlTemplate\\\":\\\"u\\\"}\"")
                                  << u"百度"_s << u"解析快速搜索引擎配置失败: "_s;
        QTest::newRow("custom") << QByteArray(
                "\"{\\\"type\\\":1,\\\"name\\\":\\\"Mine\\\",\\\"urlTemplate\\\":\\\"u@(q)\\\"}\"")
                                << u"Mine"_s << QString();
    }
    void quickSearchEngine()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expectedName);
        QFETCH(QString, message);
        // Leaves the key unset for the absent row. The other rows must be valid JSON on the
        // outside, as the parse result is dereferenced unchecked; what is wrong with them lies
        // inside.
        if (!stored.isEmpty())
            QVERIFY(QCoro::waitFor(
                    settingDb().put(u"quick-search-engine"_s, *json::parse(stored))));
        MessageCapture capture;
        QCOMPARE(QCoro::waitFor(db::getQuickSearchEngine(settingDb())).name, expectedName);
        if (!message.isEmpty())
            QCOMPARE(capture.startingWith(message).size(), 1);
    }

    // Checks the exact text as well as the round trip: the engine type is stored as a number, 1
    // for custom, which is the form the custom row above reads.
    void quickSearchEngineSaves()
    {
        const SearchEngineConfig mine{SearchEngineType::custom, u"G"_s, u"g?q=@(q)"_s};
        QCoro::waitFor(db::saveQuickSearchEngine(settingDb(), mine));
        QCOMPARE(json::toQString(*settingDb().get(u"quick-search-engine"_s).value()),
                 u"{\"type\":1,\"name\":\"G\",\"urlTemplate\":\"g?q=@(q)\"}"_s);
        QCOMPARE(QCoro::waitFor(db::getQuickSearchEngine(settingDb())), mine);
    }
};
TAVOLUNE_TEST(TestSettingRecords)

#include "tst_settings_features.moc"
