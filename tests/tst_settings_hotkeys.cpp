/*
 * Tests the hotkey holder, the menu built on it and the menu bar's link to the feature registry,
 * against fakes in place of the desktop and the tray. Settings go through the real store, which is
 * opened afresh before each test, so a second fixture in the same test acts as a restart. A fake
 * registrar records what is registered and replays key presses, while the fake tray keeps the last
 * menu it was given and can click its rows. Fixtures hold an editable feature list read through
 * lambdas, so a test changes the list, then awaits a sync or a build, then checks the result.
 * Immediate effects are compared directly; those that arrive through the event loop are waited for
 * with the QTRY macros.
 */
#include "core/detach.h"
#include "db/setting_db.h"
#include "db/setting_db_records.h"
#include "features/default_features.h"
#include "features/feature_manager.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "providers/hotkey_provider.h"
#include "providers/hotkey_utils.h"
#include "providers/menu_bar_provider.h"
#include "providers/tray_manager_setting.h"
#include "support/fresh_box.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Combo = std::pair<Qt::Key, Qt::KeyboardModifiers>;
using Run = std::pair<FeatureKey, std::optional<KeyType>>;

// Used by the built-in defaults and by hotkey() when no modifiers are given, so most expected
// combinations in these tests differ by key alone.
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// Takes combinations like the desktop does; `held` are taken by other applications.
class FakeRegistrar final : public HotkeyRegistrar
{
public:
    // One accepted registration. It keeps the whole hotkey because removal goes by identifier
    // while a press is matched by key and modifiers.
    struct Entry
    {
        SystemHotkey hotkey;
        Handler handler;
    };
    QList<Entry> active;
    // Read at the moment of registering. Adding a combination here later does not take away an
    // entry already in `active`; the provider has to register again to be refused.
    QList<Combo> held;
    int unregisterAllCalls = 0;

    // An Outcome with a text is a refusal and leaves `active` untouched; an empty Outcome means
    // the entry was added. Duplicates are not filtered, so a provider that forgot to drop its old
    // registration would show up as an extra entry or an extra run.
    QCoro::Task<Outcome> registerHotkey(SystemHotkey hotkey, Handler handler) override
    {
        // Key and modifiers must both match exactly: with Ctrl+Alt+H held, Ctrl+H is still
        // granted.
        if (held.contains(Combo{hotkey.key, hotkey.modifiers}))
            co_return Outcome{u"held by another application"_s};
        active.append({std::move(hotkey), std::move(handler)});
        co_return Outcome{};
    }
    QCoro::Task<> unregisterHotkey(QString identifier) override
    {
        // An identifier that matches no entry removes nothing and is not reported.
        active.removeIf(
                [&identifier](const Entry &e) { return e.hotkey.identifier == identifier; });
        // Needed although the body waits for nothing: the co_return is what makes this function a
        // coroutine that yields a finished Task.
        co_return;
    }
    QCoro::Task<> unregisterAll() override
    {
        // Counted even when nothing is registered, so a test can tell how many full clears a
        // series of steps took.
        ++unregisterAllCalls;
        active.clear();
        co_return;
    }

    // Sorted by key alone, so the result does not depend on the order of registration. Expected
    // lists must therefore be in key order too: Space (0x20) comes before the letters, then H, L,
    // P and so on. Two entries with the same key and different modifiers would have no defined
    // order.
    QList<Combo> combos() const
    {
        QList<Combo> result;
        for (const Entry &e : active)
            result.append({e.hotkey.key, e.hotkey.modifiers});
        std::sort(result.begin(), result.end(),
                  [](const Combo &a, const Combo &b) { return a.first < b.first; });
        return result;
    }

    // One press: key-down, then key-up, to every registration of the combination.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Handlers are copied out before the first call, so a handler that registers or
        // unregisters hotkeys cannot disturb the loop over `active`. Each handler gets its
        // key-down before the first key-up is sent. A combination nobody registered leaves the
        // list empty and the press does nothing.
        QList<Handler> handlers;
        for (const Entry &e : std::as_const(active)) {
            if (e.hotkey.key == key && e.hotkey.modifiers == modifiers)
                handlers.append(e.handler);
        }
        for (const Handler &h : handlers)
            h(KeyEvent::down);
        for (const Handler &h : handlers)
            h(KeyEvent::up);
    }
};

// A tray that only remembers. Tests set `dark` and call `appearanceChanged` themselves to act as
// the system switching its theme.
class FakeTray final : public TrayIcon
{
public:
    bool dark = false;
    bool shown = false;
    QString icon;
    QList<TrayMenuItem> menu;
    // Goes up once per menu handed over, which lets a test count rebuilds even when the rows come
    // out the same.
    int builds = 0;
    std::function<void()> appearanceChanged;

    void destroy() override { shown = false; }
    void setIcon(const QString &path) override
    {
        icon = path;
        // An icon is what makes the tray visible here; a menu alone leaves `shown` false.
        shown = true;
    }
    void setContextMenu(QList<TrayMenuItem> items) override
    {
        // The new rows replace the old ones entirely, so a label that a rebuild left out can no
        // longer be found or clicked.
        menu = std::move(items);
        ++builds;
    }
    bool isDarkAppearance() const override { return dark; }
    void setAppearanceChangedCallback(std::function<void()> callback) override
    {
        appearanceChanged = std::move(callback);
    }

    // Separators become "---", so one string list checks both the rows and their grouping.
    QStringList labels() const
    {
        QStringList result;
        for (const TrayMenuItem &item : menu)
            result.append(item.separator ? u"---"_s : item.label);
        return result;
    }
    // Needs the full label, including any hotkey text or unread badge, and runs the first row that
    // has it. False means there is no such row, so callers wrap it in QVERIFY; otherwise a wrong
    // label would pass as a click without effect.
    bool click(const QString &label) const
    {
        for (const TrayMenuItem &item : menu) {
            if (!item.separator && item.label == label) {
                item.onClick();
                return true;
            }
        }
        return false;
    }
};

// Stands in for a holder the menu follows.
class FakeHolder : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Carries no data: the menu has to read the new state through its hooks when this arrives.
    void changed();
};

// Ctrl+Alt is assumed unless modifiers are passed. An empty key name with `{}` is the form these
// tests use for a cleared hotkey, which is a setting in its own right and not the lack of one.
HotkeySetting hotkey(FeatureKey key, const QString &keyName,
                     QStringList modifiers = {u"control"_s, u"alt"_s})
{
    return HotkeySetting{key, keyName, std::move(modifiers)};
}

// Reads the store directly, past the provider's own list, to prove what was saved. A read without
// a value counts as an empty list.
QList<HotkeySetting> stored()
{
    return QCoro::waitFor(db::getHotKeySetting(settingDb())).value_or(QList<HotkeySetting>());
}

// The hotkey holder over the default features (or the test's own) and a fake desktop.
struct HotkeyFixture
{
    // Members are initialised in this order, and `registrar` must exist before `hotkeys` receives
    // it. The provider's lambdas capture `this`, so a fixture must stay where it was built and not
    // be copied. They return the current list on each call, so edits to `features` are seen the
    // next time the provider asks.
    QList<Feature> features = features::defaultFeatures(testsupport::identity);
    std::shared_ptr<FakeRegistrar> registrar = std::make_shared<FakeRegistrar>();
    QList<Run> runs;
    int menuRebuilds = 0;
    HotkeyProvider hotkeys{settingDb(), registrar, [this] { return features; },
                           [this](const Feature &f, std::optional<KeyType> type) {
                               // The type tells a key press (down or up) from a menu click, which
                               // carries none.
                               runs.append({f.key, type});
                           }};

    HotkeyFixture()
    {
        // Counts the requests without building a menu, so tests that have a menu must build it
        // themselves.
        hotkeys.setMenuRebuild([this] { ++menuRebuilds; });
    }

    // The key must be in the list, since the search result is dereferenced unchecked. The
    // reference is into the list itself, so use it at once and not after adding or removing
    // features.
    Feature &feature(FeatureKey key)
    {
        return *std::find_if(features.begin(), features.end(),
                             [key](const Feature &f) { return f.key == key; });
    }
};

// Written in key order to match combos(), so the two can be compared without sorting.
const QList<Combo> kDefaultCombos = {
        {Qt::Key_Space, kCtrlAlt}, {Qt::Key_H, kCtrlAlt}, {Qt::Key_P, kCtrlAlt},
        {Qt::Key_R, kCtrlAlt},     {Qt::Key_S, kCtrlAlt}, {Qt::Key_T, kCtrlAlt},
};

} // namespace

// Covers the provider and the text helpers, from key names up to what survives a restart. Every
// test starts from an empty set of user choices, so expected values are the built-in defaults plus
// what the test itself changes.
class TestHotkeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Expected labels are literal English, so the texts and the locale have to be installed
        // before the first test. The matching cleanup installs an empty set, leaving nothing
        // behind for the next test class.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              AppLocale{u"en"_s, u"US"_s});
    }
    void cleanupTestCase() { TranslationLookup::instance().install({}, std::nullopt); }
    // Qt Test runs this before every test function and again for each data row, so a hotkey saved
    // by one row cannot leak into the next.
    void init() { QVERIFY(openFreshBox()); }

    void keyNames_data()
    {
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<int>("key");
        QTest::newRow("lower letter") << u"s"_s << int(Qt::Key_S);
        QTest::newRow("upper letter") << u"S"_s << int(Qt::Key_S);
        QTest::newRow("z") << u"z"_s << int(Qt::Key_Z);
        QTest::newRow("space word") << u"space"_s << int(Qt::Key_Space);
        QTest::newRow("enter") << u"Enter"_s << int(Qt::Key_Return);
        QTest::newRow("escape") << u"ESCAPE"_s << int(Qt::Key_Escape);
        QTest::newRow("one blank") << u" "_s << int(Qt::Key_Space);
        // From here on the names are ones the lookup does not know, and each is expected to fall
        // back to Space. A digit, a function key or an accented letter is thus not rejected but
        // becomes the Space key.
        QTest::newRow("digit") << u"1"_s << int(Qt::Key_Space);
        QTest::newRow("function key") << u"F5"_s << int(Qt::Key_Space);
        QTest::newRow("comma") << u","_s << int(Qt::Key_Space);
        QTest::newRow("tab") << u"Tab"_s << int(Qt::Key_Space);
        QTest::newRow("accented letter") << u"é"_s << int(Qt::Key_Space);
    }
    void keyNames()
    {
        QFETCH(QString, keyName);
        QFETCH(int, key);
        QCOMPARE(int(HotkeyProvider::stringToKey(keyName)), key);
    }

    // "Control" and "META" are matched whatever their case, while "hyper" is dropped without
    // failing the conversion, leaving Ctrl+Meta+S.
    void systemHotkeyTakesKnownModifiersInAnyCase()
    {
        const SystemHotkey a = HotkeyProvider::toHotKey(
                hotkey(FeatureKey::polish, u"s"_s, {u"Control"_s, u"hyper"_s, u"META"_s}));
        QCOMPARE(a.key, Qt::Key_S);
        QCOMPARE(a.modifiers, Qt::ControlModifier | Qt::MetaModifier);
        const SystemHotkey b = HotkeyProvider::toHotKey(hotkey(FeatureKey::polish, u"s"_s));
        // Each conversion gets its own UUID, even for the same feature and key. Since
        // unregistering goes by this identifier, the provider has to keep the hotkey it
        // registered; converting the setting again would give an identifier that matches nothing.
        QVERIFY(!QUuid::fromString(a.identifier).isNull());
        QVERIFY(a.identifier != b.identifier);
    }

    void display_data()
    {
        QTest::addColumn<std::optional<HotkeySetting>>("setting");
        QTest::addColumn<std::optional<QString>>("shown");
        // Fixes the feature to one value, because the displayed text is expected to depend on the
        // modifiers and key name alone.
        const auto some = [](QStringList modifiers, QString key) {
            return std::optional<HotkeySetting>(
                    HotkeySetting{FeatureKey::polish, std::move(key), std::move(modifiers)});
        };
        // No setting gives no text at all, whereas the cleared and incomplete settings below give
        // an empty string. Callers can tell "has no hotkey setting" from "has one with nothing to
        // show".
        QTest::newRow("none") << std::optional<HotkeySetting>() << std::optional<QString>();
        QTest::newRow("control alt S")
                << some({u"control"_s, u"alt"_s}, u"S"_s) << std::optional<QString>(u"⌃⌥S"_s);
        QTest::newRow("blank is Space")
                << some({u"control"_s, u"alt"_s}, u" "_s) << std::optional<QString>(u"⌃⌥Space"_s);
        QTest::newRow("cleared") << some({}, QString()) << std::optional<QString>(QString());
        QTest::newRow("no modifiers") << some({}, u"X"_s) << std::optional<QString>(QString());
        QTest::newRow("no key") << some({u"alt"_s}, QString()) << std::optional<QString>(QString());
        // Symbols follow the order in which the modifiers are stored, not a fixed one, so META
        // before Shift shows as ⌘⇧. The key name keeps its case: "k" stays "k".
        QTest::newRow("stored order, any case")
                << some({u"META"_s, u"Shift"_s}, u"k"_s) << std::optional<QString>(u"⌘⇧k"_s);
        // Here an unknown modifier is shown as written, although toHotKey drops it when
        // registering.
        QTest::newRow("unknown modifier unchanged")
                << some({u"hyper"_s, u"alt"_s}, u"X"_s) << std::optional<QString>(u"hyper⌥X"_s);
    }
    void display()
    {
        QFETCH(std::optional<HotkeySetting>, setting);
        QFETCH(std::optional<QString>, shown);
        QCOMPARE(HotkeyUtils::hotkeyToStringShow(setting), shown);
    }

    void displayModifiers()
    {
        QCOMPARE(HotkeyUtils::getAllDisplayModifiers(),
                 (QStringList{u"⇧"_s, u"⌃"_s, u"⌥"_s, u"⌘"_s}));
        const QStringList modifiers{u"Control"_s, u"alt"_s};
        QVERIFY(HotkeyUtils::containsDisplayModifier(modifiers, u"⌃"_s));
        QVERIFY(HotkeyUtils::containsDisplayModifier(modifiers, u"⌥"_s));
        QVERIFY(!HotkeyUtils::containsDisplayModifier(modifiers, u"⇧"_s));
        // The second argument is a display symbol, not a name, so "alt" is not found even though
        // the list holds it.
        QVERIFY(!HotkeyUtils::containsDisplayModifier(modifiers, u"alt"_s));
    }

    void initRegistersEnabledFeaturesWithStoredOverrides()
    {
        // Three kinds of override are stored before the provider exists: a cleared default
        // (Space), a moved one (P to Shift+Alt+Q) and a hotkey for a feature that has no default
        // (L).
        QCoro::waitFor(db::saveHotKeySetting(
                settingDb(),
                {hotkey(FeatureKey::zephora, QString(), {}),
                 hotkey(FeatureKey::quickSearch, u"Q"_s, {u"shift"_s, u"alt"_s}),
                 hotkey(FeatureKey::polish, u"L"_s)}));
        HotkeyFixture f;
        // Switched off after the fixture is built but before the settings are read, which is early
        // enough because the list is asked for during the read.
        f.feature(FeatureKey::clipboardHistory).isEnabled = false;
        QSignalSpy changed(&f.hotkeys, &HotkeyProvider::changed);
        QCoro::waitFor(f.hotkeys.initHotKeySettings());

        // Starting from Space, H, P, R, S, T: Space is cleared, H is switched off, P becomes Q and
        // L is added, which leaves L, Q, R, S, T.
        const QList<Combo> expected = {{Qt::Key_L, kCtrlAlt},
                                       {Qt::Key_Q, Qt::ShiftModifier | Qt::AltModifier},
                                       {Qt::Key_R, kCtrlAlt},
                                       {Qt::Key_S, kCtrlAlt},
                                       {Qt::Key_T, kCtrlAlt}};
        QCOMPARE(f.registrar->combos(), expected);
        // The disabled feature and the cleared one keep their settings without a registration.
        QCOMPARE(f.hotkeys.getHotKeySetting(FeatureKey::clipboardHistory),
                 hotkey(FeatureKey::clipboardHistory, u"H"_s));
        QVERIFY(!f.hotkeys.isRegistered(FeatureKey::clipboardHistory));
        QCOMPARE(f.hotkeys.getHotKeySetting(FeatureKey::zephora),
                 hotkey(FeatureKey::zephora, QString(), {}));
        // The six defaults plus the stored one for polish; being cleared or switched off does not
        // take a setting off the list.
        QCOMPARE(f.hotkeys.allHotKeySettings().size(), 7);
        QCOMPARE(f.menuRebuilds, 1);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(stored().size(), 3); // reading never writes
    }

    void keyDownThenKeyUpRunTheFeature()
    {
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        QList<std::pair<FeatureKey, KeyType>> heard;
        f.hotkeys.addHotKeyListener();
        f.hotkeys.addHotKeyListener(); // added once only
        // Hears events by feature key, separately from the executor that fills `runs`, so both
        // paths can be checked for the same press.
        f.hotkeys.addListener([&heard](FeatureKey key, KeyType type) {
            heard.append({key, type});
        });

        f.registrar->press(Qt::Key_S, kCtrlAlt);
        QCOMPARE(f.runs,
                 (QList<Run>{{FeatureKey::showWindow, KeyType::keyDown},
                             {FeatureKey::showWindow, KeyType::keyUp}}));
        QCOMPARE(heard,
                 (QList<std::pair<FeatureKey, KeyType>>{{FeatureKey::showWindow, KeyType::keyDown},
                                                        {FeatureKey::showWindow, KeyType::keyUp}}));

        f.registrar->press(Qt::Key_S, Qt::ControlModifier); // not a hotkey
        // The list changes without a sync, so the registration for P stays in the registrar and
        // the press still reaches the provider.
        f.features.removeIf([](const Feature &x) { return x.key == FeatureKey::quickSearch; });
        f.registrar->press(Qt::Key_P, kCtrlAlt); // its feature is gone from the list
        // The P press raised `heard` from 2 to 4 but left `runs` at 2: listeners get the key in
        // any case, while running needs the feature to be in the list at the moment of the press.
        QCOMPARE(f.runs.size(), 2);
        QCOMPARE(heard.size(), 4);
    }

    // The rows fix how a conflict is matched: modifier order is ignored, but modifier names and
    // key names must agree in case, and the number of modifiers must be equal. The asking
    // feature's own setting is not a conflict, so saving an unchanged hotkey is not refused.
    void conflictSearch_data()
    {
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<FeatureKey>("asking");
        QTest::addColumn<std::optional<FeatureKey>>("holder");
        const QStringList controlAlt{u"control"_s, u"alt"_s};
        QTest::newRow("other order")
                << QStringList{u"alt"_s, u"control"_s} << u"S"_s << FeatureKey::polish
                << std::optional<FeatureKey>(FeatureKey::showWindow);
        QTest::newRow("own setting")
                << controlAlt << u"S"_s << FeatureKey::showWindow << std::optional<FeatureKey>();
        QTest::newRow("modifier case") << QStringList{u"Control"_s, u"alt"_s} << u"S"_s
                                       << FeatureKey::polish << std::optional<FeatureKey>();
        QTest::newRow("key case") << controlAlt << u"s"_s << FeatureKey::polish
                                  << std::optional<FeatureKey>();
        QTest::newRow("fewer modifiers") << QStringList{u"control"_s} << u"S"_s
                                         << FeatureKey::polish << std::optional<FeatureKey>();
        // The Space default is found under a single blank as its key name, not under the word
        // "Space".
        QTest::newRow("blank key") << controlAlt << u" "_s << FeatureKey::polish
                                   << std::optional<FeatureKey>(FeatureKey::zephora);
    }
    void conflictSearch()
    {
        QFETCH(QStringList, modifiers);
        QFETCH(QString, keyName);
        QFETCH(FeatureKey, asking);
        QFETCH(std::optional<FeatureKey>, holder);
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        const std::optional<HotkeySetting> found =
                f.hotkeys.getHotKeySettingByModifiersAndKeyName(modifiers, keyName, asking);
        // Reduces the result to its feature key, so "no conflict" and "held by X" are compared in
        // a single step.
        QCOMPARE(found ? std::optional<FeatureKey>(found->action) : std::nullopt, holder);
    }

    void settingMovesTheCombination()
    {
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        f.hotkeys.addHotKeyListener();
        QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::showWindow, u"W"_s)));

        // The old combination must be given up as well as the new one taken; a leftover
        // registration for S would put entries in `runs` here.
        f.registrar->press(Qt::Key_S, kCtrlAlt);
        QVERIFY(f.runs.isEmpty());
        f.registrar->press(Qt::Key_W, kCtrlAlt);
        QCOMPARE(f.runs.size(), 2);
        // Still six, as the W entry replaced the S one instead of joining it.
        QCOMPARE(f.registrar->active.size(), 6);
        QVERIFY(stored().contains(hotkey(FeatureKey::showWindow, u"W"_s)));
        // One rebuild for reading the settings and one for the change.
        QCOMPARE(f.menuRebuilds, 2);

        // Clearing through the same call gives the combination back.
        QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::showWindow, QString(), {})));
        f.registrar->press(Qt::Key_W, kCtrlAlt);
        QCOMPARE(f.runs.size(), 2);
        QCOMPARE(f.registrar->active.size(), 5);
    }

    void failedRegistrationKeepsTheChoice()
    {
        HotkeyFixture f;
        // Only K is taken, so the defaults all register and the refusal comes from the save below.
        f.registrar->held.append({Qt::Key_K, kCtrlAlt});
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        FakeTray tray;
        // The tray lives on the stack, so the shared pointer gets a deleter that does nothing. It
        // is declared before the menu and is therefore still alive when the menu is destroyed.
        TrayManagerSetting menu(std::shared_ptr<TrayIcon>(&tray, [](TrayIcon *) {}), f.hotkeys,
                                [&f] { return f.features; }, {}, {});

        // Capturing starts after the settings are read, so messages from the start cannot be
        // mistaken for output of the refused save.
        MessageCapture capture;
        QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::quickSearch, u"K"_s)));
        QVERIFY(!f.hotkeys.isRegistered(FeatureKey::quickSearch));
        QCOMPARE(f.hotkeys.getHotKeySetting(FeatureKey::quickSearch),
                 hotkey(FeatureKey::quickSearch, u"K"_s));
        QVERIFY(capture.lines().isEmpty()); // silent

        // The next save of another hotkey keeps it, and so does a restart.
        QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::polish, u"L"_s)));
        QVERIFY(stored().contains(hotkey(FeatureKey::quickSearch, u"K"_s)));
        QCoro::waitFor(menu.setItem());
        // The feature list passes its names through unchanged, which is why the row says
        // "quick_search", while the note about the other program comes from the installed English
        // texts.
        QVERIFY2(tray.labels().contains(u"quick_search  (⌃⌥K held by another program)"_s),
                 qPrintable(tray.labels().join(u'|')));

        // Has its own registrar with nothing held, but reads the same store, like a restart after
        // the other program has quit.
        HotkeyFixture again;
        QCoro::waitFor(again.hotkeys.initHotKeySettings());
        QCOMPARE(again.hotkeys.getHotKeySetting(FeatureKey::quickSearch),
                 hotkey(FeatureKey::quickSearch, u"K"_s));
        QVERIFY(again.hotkeys.isRegistered(FeatureKey::quickSearch)); // free on this desktop
    }

    // A combination another program holds is listed, for the menu and the hotkey page, until
    // something ends the refusal; the menu is rebuilt and changed() is emitted with each change.
    void heldCombinationListedUntilTheRefusalEnds_data()
    {
        // Names the step the test body takes after the first refusal; a name without a branch
        // there fails the row. `listed` says whether the refusal is still reported afterwards.
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("listed");
        QTest::newRow("another feature saved") << u"save other"_s << true;
        QTest::newRow("registered again, still held") << u"register"_s << true;
        QTest::newRow("registered again, now free") << u"free, read again"_s << false;
        QTest::newRow("changed to a free combination") << u"change to J"_s << false;
        // The refusal moves with the feature: H is given up, K is refused in turn, and the feature
        // stays listed for its new combination.
        QTest::newRow("changed to another held one") << u"change to K"_s << true;
        QTest::newRow("cleared") << u"clear"_s << false;
        QTest::newRow("removed") << u"remove"_s << false;
        QTest::newRow("switched off") << u"switch off"_s << false;
        QTest::newRow("switched off, read again") << u"switch off, read again"_s << false;
        QTest::newRow("everything unregistered") << u"unregister all"_s << false;
    }
    void heldCombinationListedUntilTheRefusalEnds()
    {
        QFETCH(QString, then);
        QFETCH(bool, listed);
        HotkeyFixture f;
        f.registrar->held = {{Qt::Key_H, kCtrlAlt}, {Qt::Key_K, kCtrlAlt}};
        QList<FeatureKey> atRebuild{FeatureKey::polish}; // none yet
        QList<FeatureKey> atChanged{FeatureKey::polish};
        // Replaces the fixture's counting callback, so menuRebuilds stays unused here. Reading
        // heldElsewhere() inside the callback proves that the list is already up to date when the
        // menu is asked to rebuild, not just some time later.
        f.hotkeys.setMenuRebuild([&] { atRebuild = f.hotkeys.heldElsewhere(); });
        connect(&f.hotkeys, &HotkeyProvider::changed, this,
                [&] { atChanged = f.hotkeys.heldElsewhere(); });

        // Clipboard history's default, Ctrl+Alt+H, is held by another program.
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        const QList<FeatureKey> held{FeatureKey::clipboardHistory};
        // Compared as vectors: Qt compares two empty lists of plain values with a memcmp of a
        // null pointer, which the sanitizer rightly reports.
        const auto keys = [](const QList<FeatureKey> &list) {
            return std::vector<FeatureKey>(list.cbegin(), list.cend());
        };
        QCOMPARE(keys(f.hotkeys.heldElsewhere()), keys(held));
        QVERIFY(f.hotkeys.isHeldElsewhere(FeatureKey::clipboardHistory));
        QVERIFY(!f.hotkeys.isHeldElsewhere(FeatureKey::showWindow));
        QVERIFY(!f.hotkeys.isRegistered(FeatureKey::clipboardHistory));
        // The rebuild after a refusal is queued and needs the event loop, hence the waiting form.
        // changed() has already been emitted by the time the task returns, so the next line
        // compares at once.
        QTRY_COMPARE(keys(atRebuild), keys(held));
        QCOMPARE(keys(atChanged), keys(held));

        const FeatureKey key = FeatureKey::clipboardHistory;
        if (then == u"save other") {
            QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::polish, u"L"_s)));
        } else if (then == u"register") {
            // Registers directly without saving; H is still held, so it is refused again and must
            // stay listed.
            QCoro::waitFor(f.hotkeys.registerHotKey(hotkey(key, u"H"_s)));
        } else if (then == u"free, read again") {
            // Freeing the combination tells the provider nothing. The refusal ends only because
            // the settings are read again and the registration is tried once more.
            f.registrar->held.clear();
            QCoro::waitFor(f.hotkeys.initHotKeySettings());
        } else if (then == u"change to J" || then == u"change to K") {
            // The last character of the step name is the new key: "change to J" saves J, which is
            // free, and "change to K" saves K, which is held.
            QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(key, then.right(1))));
        } else if (then == u"clear") {
            QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(key, QString(), {})));
        } else if (then == u"remove") {
            QCoro::waitFor(f.hotkeys.removeHotKeySetting(key));
        } else if (then.startsWith(u"switch off")) {
            // Both switch-off rows share this edit; they differ in whether the provider learns of
            // it through a full read or through a sync.
            f.feature(key).isEnabled = false;
            if (then.endsWith(u"read again"))
                QCoro::waitFor(f.hotkeys.initHotKeySettings());
            else
                QCoro::waitFor(f.hotkeys.syncWithFeatures());
        } else if (then == u"unregister all") {
            QCoro::waitFor(f.hotkeys.unregisterAll());
        } else {
            QFAIL("unknown step");
        }

        const QList<FeatureKey> expected = listed ? held : QList<FeatureKey>();
        QCOMPARE(keys(f.hotkeys.heldElsewhere()), keys(expected));
        QCOMPARE(f.hotkeys.isHeldElsewhere(key), listed);
        // For rows that stay listed, this also accepts a value left from the first refusal, so it
        // matters most for the rows where the list must become empty.
        QCOMPARE(keys(atChanged), keys(expected));
        QTRY_COMPARE(keys(atRebuild), keys(expected));
        // The setting stays whatever became of the refusal.
        QVERIFY(f.hotkeys.getHotKeySetting(key));
    }

    // A desktop may hold several defaults: their refusals rebuild the menu once, not one by one.
    void refusalsOfOnePassShareOneMenuRebuild()
    {
        HotkeyFixture f;
        // Three of the six defaults are refused in a single pass; with one rebuild for each
        // refusal the count below would reach 4 instead of 2.
        f.registrar->held = {{Qt::Key_H, kCtrlAlt}, {Qt::Key_S, kCtrlAlt}, {Qt::Key_T, kCtrlAlt}};
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        QCOMPARE(f.hotkeys.heldElsewhere().size(), 3);
        QTRY_COMPARE(f.menuRebuilds, 2); // the settings read, then the refusals
        // A rebuild queued by a refusal, or by such a rebuild, would run before a call queued
        // after all of them and the one that call queues in turn.
        bool later = false;
        // Both calls go to the same receiver, and queued calls to one object are delivered in the
        // order they were posted. That turns "no further rebuild" into something that can be
        // checked without waiting for a fixed time.
        QMetaObject::invokeMethod(
                &f.hotkeys,
                [&f, &later] {
                    QMetaObject::invokeMethod(
                            &f.hotkeys, [&later] { later = true; }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        QTRY_VERIFY(later);
        QCOMPARE(f.menuRebuilds, 2);
    }

    // A page may start a task and a test end the provider while the task waits for the store:
    // the task stops there instead of reading through the gone provider.
    void taskWaitingWhenTheProviderEndsStops()
    {
        int reads = 0;
        auto hotkeys = std::make_unique<HotkeyProvider>(
                settingDb(), std::make_shared<FakeRegistrar>(),
                [&reads] {
                    // Counts each time the provider asks for the features. The counter is declared
                    // before the provider, so it outlives it.
                    ++reads;
                    return features::defaultFeatures(testsupport::identity);
                },
                FeatureExecutor());
        // Starts the task without waiting. It gets as far as the store read and is suspended there
        // when the provider is destroyed on the next line, before the event loop has run.
        core::detach(hotkeys->initHotKeySettings());
        hotkeys.reset();
        // The store answers in order: once this read is back, the task's read was too.
        QCoro::waitFor(db::getHotKeySetting(settingDb()));
        // Delivers whatever the store's answers have queued, so a task that wrongly went on would
        // have done so before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(reads, 0);
    }

    void removedHotkeyStaysRemovedAfterRestart()
    {
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        QCoro::waitFor(f.hotkeys.removeHotKeySetting(FeatureKey::screenshotTranslate));
        // The total for the start and the removal together, so a single removal does not cost
        // repeated full clears.
        QCOMPARE(f.registrar->unregisterAllCalls, 1);
        QList<Combo> withoutT = kDefaultCombos;
        withoutT.removeAll(Combo{Qt::Key_T, kCtrlAlt});
        QCOMPARE(f.registrar->combos(), withoutT);
        // An empty text and not a missing one: removal leaves a cleared setting in place. That
        // entry is what stops the next start from falling back to the default T.
        QCOMPARE(HotkeyUtils::hotkeyToStringShow(
                         f.hotkeys.getHotKeySetting(FeatureKey::screenshotTranslate)),
                 std::optional<QString>(QString()));

        HotkeyFixture again;
        QCoro::waitFor(again.hotkeys.initHotKeySettings());
        QCOMPARE(again.registrar->combos(), withoutT);
    }

    void resetGivesTheDefaultsBack()
    {
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        // Sets up the three cases a reset has to deal with: a default moved to W, a default
        // removed, and a hotkey for a feature that has none by default.
        QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::showWindow, u"W"_s)));
        QCoro::waitFor(f.hotkeys.removeHotKeySetting(FeatureKey::zephora));
        QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::polish, u"L"_s)));
        QCoro::waitFor(f.hotkeys.resetToDefaultHotKeys());

        QList<Combo> expected = kDefaultCombos;
        expected.append({Qt::Key_L, kCtrlAlt}); // no default: it keeps its own
        // L was appended last but belongs between H and P, and combos() returns key order.
        std::sort(expected.begin(), expected.end(),
                  [](const Combo &a, const Combo &b) { return a.first < b.first; });
        QCOMPARE(f.registrar->combos(), expected);
        f.hotkeys.addHotKeyListener();
        // The registration of a restored default must also run its feature, so the removed Space
        // hotkey is pressed and gives a key-down and a key-up.
        f.registrar->press(Qt::Key_Space, kCtrlAlt);
        QCOMPARE(f.runs.size(), 2);
        QCOMPARE(f.runs.first().first, FeatureKey::zephora);

        HotkeyFixture again;
        QCoro::waitFor(again.hotkeys.initHotKeySettings());
        QCOMPARE(again.registrar->combos(), expected);
    }

    // A switched-off feature's own combination must not come back when it is switched on again.
    void resetReachesSwitchedOffFeatures()
    {
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        QCoro::waitFor(f.hotkeys.setHotKeySetting(hotkey(FeatureKey::showWindow, u"W"_s)));
        f.feature(FeatureKey::showWindow).isEnabled = false;
        // The sync drops the W registration first, so the reset meets a feature that has a setting
        // of its own but no registration.
        QCoro::waitFor(f.hotkeys.syncWithFeatures());
        QCoro::waitFor(f.hotkeys.resetToDefaultHotKeys());

        QVERIFY(!f.hotkeys.isRegistered(FeatureKey::showWindow));
        QCOMPARE(f.hotkeys.getHotKeySetting(FeatureKey::showWindow),
                 hotkey(FeatureKey::showWindow, u"S"_s));
        // The store is checked as well as memory: with W left there, the combination would return
        // at the next start.
        QVERIFY(stored().contains(hotkey(FeatureKey::showWindow, u"S"_s)));
        QVERIFY(!stored().contains(hotkey(FeatureKey::showWindow, u"W"_s)));

        f.feature(FeatureKey::showWindow).isEnabled = true;
        QCoro::waitFor(f.hotkeys.syncWithFeatures());
        QCOMPARE(f.registrar->combos(), kDefaultCombos);
        f.hotkeys.addHotKeyListener();
        // Pressing the old key first, while `runs` is still empty, shows that W is dead; the S
        // press then accounts for both entries.
        f.registrar->press(Qt::Key_W, kCtrlAlt);
        QVERIFY(f.runs.isEmpty());
        f.registrar->press(Qt::Key_S, kCtrlAlt);
        QCOMPARE(f.runs.size(), 2);

        HotkeyFixture again;
        QCoro::waitFor(again.hotkeys.initHotKeySettings());
        QCOMPARE(again.registrar->combos(), kDefaultCombos);
    }

    void unregisterAllKeepsTheSettings()
    {
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        // Copied before the call, so the whole list, order included, can be compared afterwards.
        const QList<HotkeySetting> before = f.hotkeys.allHotKeySettings();
        QCoro::waitFor(f.hotkeys.unregisterAll());
        QVERIFY(f.registrar->active.isEmpty());
        QVERIFY(!f.hotkeys.isRegistered(FeatureKey::showWindow));
        QCOMPARE(f.hotkeys.allHotKeySettings(), before);
    }

    void switchesFollowTheRegistry()
    {
        HotkeyFixture f;
        QCoro::waitFor(f.hotkeys.initHotKeySettings());
        // The flag changes the fixture's list and nothing else; the syncWithFeatures() call
        // carries it over to the registrar.
        f.feature(FeatureKey::quickSearch).isEnabled = false;
        QCoro::waitFor(f.hotkeys.syncWithFeatures());
        QVERIFY(!f.registrar->combos().contains(Combo{Qt::Key_P, kCtrlAlt}));
        // The setting survives the switch-off, which is how the second sync can register P again
        // without reading it from elsewhere.
        QVERIFY(f.hotkeys.getHotKeySetting(FeatureKey::quickSearch));
        f.feature(FeatureKey::quickSearch).isEnabled = true;
        QCoro::waitFor(f.hotkeys.syncWithFeatures());
        QCOMPARE(f.registrar->combos(), kDefaultCombos);
    }
};

namespace {

// Leaves the enabled flag at the default of Feature, so a test wanting a switched-off feature sets
// that itself. A menuBarName replaces the name in the row, and a keyName becomes a Ctrl+Alt
// default hotkey.
Feature menuFeature(FeatureKey key, QString name, bool inMenuBar,
                    std::optional<QString> menuBarName = std::nullopt,
                    std::optional<QString> keyName = std::nullopt)
{
    Feature feature;
    feature.key = key;
    feature.name = std::move(name);
    feature.isShowInMenuBar = inMenuBar;
    feature.menuBarName = std::move(menuBarName);
    if (keyName)
        feature.defaultHotKeys = hotkey(key, *keyName);
    return feature;
}

// A plain coroutine taking its argument by value, so the count lives in the coroutine's own frame
// and the hook can hand the task on without keeping anything alive. An empty optional stands for a
// count that failed.
QCoro::Task<std::optional<int>> readyCount(std::optional<int> count)
{
    co_return count;
}

// The menu over a small feature list, the hotkeys of that list and a fake tray.
struct MenuFixture
{
    // Declared before `menu`, which refers to the provider inside it, so the menu is destroyed
    // first.
    HotkeyFixture hotkeys;
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
    bool accessAllowed = true;
    bool loggedIn = false;
    bool loggingIn = false;
    int autoLogins = 0;
    int accessRequests = 0;
    int exits = 0;
    QStringList routes;
    // Two levels, because a count that failed is itself a value to pass on: the outer one says
    // whether a test set anything, the inner one whether counting worked.
    std::optional<std::optional<int>> unread; // unset: no notices source
    std::unique_ptr<TrayManagerSetting> menu;

    MenuFixture()
    {
        // The list must be in place before the settings are read below. It is made to cover the
        // choices the menu has to make: a name of its own for the menu, a row without a hotkey,
        // the window row, a feature kept out of the menu and one switched off.
        hotkeys.features = {
                menuFeature(FeatureKey::screenshotTranslate, u"Shot"_s, true, u"Screenshot"_s,
                            u"T"_s),
                menuFeature(FeatureKey::qrCodeTool, u"QR"_s, true),
                menuFeature(FeatureKey::showWindow, u"Show"_s, true, std::nullopt, u"S"_s),
                menuFeature(FeatureKey::polish, u"Polish"_s, false, std::nullopt, u"L"_s),
                menuFeature(FeatureKey::explain, u"Explain"_s, true),
        };
        // Marked for the menu bar and yet disabled, so a row for it would mean the menu looks at
        // one flag alone.
        hotkeys.feature(FeatureKey::explain).isEnabled = false;
        TrayMenuHooks hooks;
        hooks.isAccessAllowed = [this] {
            return accessAllowed;
        };
        hooks.requestAccessAllowed = [this] {
            ++accessRequests;
        };
        hooks.isLoggedIn = [this] {
            return loggedIn;
        };
        hooks.isLoggingIn = [this] {
            return loggingIn;
        };
        hooks.autoLogin = [this] {
            ++autoLogins;
        };
        hooks.pushNamed = [this](const QString &route) {
            routes.append(route);
        };
        hooks.exit = [this] {
            ++exits;
        };
        // With nothing set the count is 0. A set but empty inner value is passed through as it is,
        // which is how a failed count reaches the menu.
        hooks.unreadCount = [this] {
            return readyCount(unread.value_or(0));
        };
        // The feature lambda reads the fixture's live list, so later edits show up at the next
        // build. Clicks are recorded in the same `runs` as key presses, told apart by the missing
        // type.
        menu = std::make_unique<TrayManagerSetting>(
                tray, hotkeys.hotkeys, [this] { return hotkeys.features; },
                [this](const Feature &f, std::optional<KeyType> type) {
                    hotkeys.runs.append({f.key, type});
                },
                std::move(hooks));
        // Takes T, S and L at the registrar. Without it the rows would have no combination to
        // show.
        QCoro::waitFor(hotkeys.hotkeys.initHotKeySettings());
    }

    // Waits for the build to finish, so the labels returned belong to the state the test has just
    // set and not to an earlier one.
    QStringList build()
    {
        QCoro::waitFor(menu->setItem());
        return tray->labels();
    }
};

} // namespace

// Covers the rows, their order and their actions, then what triggers a rebuild, and last the way
// from a registry switch to the tray.
class TestMenuBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              AppLocale{u"en"_s, u"US"_s});
    }
    void cleanupTestCase() { TranslationLookup::instance().install({}, std::nullopt); }
    void init()
    {
        QVERIFY(openFreshBox());
        // Some tests switch to Chinese and do not switch back, so the locale is set again before
        // each test and data row.
        TranslationLookup::instance().setCurrentLocale(AppLocale{u"en"_s, u"US"_s});
    }

    // Just the start of the menu depends on access and sign-in, so the rows give that part and the
    // body appends the fixed rest.
    void rowsInOrder_data()
    {
        QTest::addColumn<bool>("accessAllowed");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("loggingIn");
        QTest::addColumn<QStringList>("head");
        QTest::newRow("granted, signed in")
                << true << true << false << QStringList{u"Basic Info"_s};
        QTest::newRow("signing in") << true << false << true << QStringList{u"Logging in..."_s};
        QTest::newRow("signed out") << true << false << false << QStringList{u"Login"_s};
        // The accessibility row comes first with its own separator and pushes the account row down
        // without replacing it.
        QTest::newRow("no accessibility")
                << false << true << false
                << QStringList{u"Enable Accessibility Feature"_s, u"---"_s, u"Basic Info"_s};
    }
    void rowsInOrder()
    {
        QFETCH(bool, accessAllowed);
        QFETCH(bool, loggedIn);
        QFETCH(bool, loggingIn);
        QFETCH(QStringList, head);
        MenuFixture f;
        f.accessAllowed = accessAllowed;
        f.loggedIn = loggedIn;
        f.loggingIn = loggingIn;
        // Features with a tool row form one group and the window row another. The tool row has two
        // spaces before its hotkey, the window row none. Polish is absent because it is not marked
        // for the menu bar, Explain because it is switched off, and Notice has no badge at a count
        // of 0.
        const QStringList tail{u"---"_s,       u"Screenshot  (⌃⌥T)"_s,
                               u"QR"_s,        u"---"_s,
                               u"Show(⌃⌥S)"_s, u"---"_s,
                               u"Notice"_s,    u"---"_s,
                               u"Settings"_s,  u"---"_s,
                               u"Exit"_s};
        QCOMPARE(f.build(), head + tail);
        QCOMPARE(f.tray->icon, QString::fromUtf16(TrayManagerSetting::kLightIcon));
        QVERIFY(f.tray->shown);
    }

    void rowsRunTheirActions()
    {
        MenuFixture f;
        // Refused on purpose: the accessibility row exists only in this state, and it has to be
        // there to be clicked.
        f.accessAllowed = false;
        f.build();
        QVERIFY(f.tray->click(u"Screenshot  (⌃⌥T)"_s));
        QVERIFY(f.tray->click(u"Show(⌃⌥S)"_s));
        // No key type is passed along, which lets the executor tell a menu click from the two
        // halves of a key press.
        QCOMPARE(f.hotkeys.runs,
                 (QList<Run>{{FeatureKey::screenshotTranslate, std::nullopt},
                             {FeatureKey::showWindow, std::nullopt}}));
        QVERIFY(f.tray->click(u"Enable Accessibility Feature"_s));
        QVERIFY(f.tray->click(u"Login"_s));
        QVERIFY(f.tray->click(u"Notice"_s));
        QVERIFY(f.tray->click(u"Settings"_s));
        QVERIFY(f.tray->click(u"Exit"_s));
        QCOMPARE(f.accessRequests, 1);
        QCOMPARE(f.autoLogins, 1);
        QCOMPARE(f.routes, (QStringList{u"/notice"_s, u"/settings"_s}));
        QCOMPARE(f.exits, 1);

        f.loggingIn = true; // a sign-in under way still starts one when clicked
        // The rows were built while signed out, so without a second build there would be no
        // "Logging in..." row to click.
        f.build();
        QVERIFY(f.tray->click(u"Logging in..."_s));
        QCOMPARE(f.autoLogins, 2);
    }

    // A row whose combination another program holds says so, and still runs its feature; once
    // the combination is taken the row shows it plainly again.
    void heldCombinationShownInItsRow_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<QString>("show");
        QTest::newRow("en") << false << u"Screenshot  (⌃⌥T held by another program)"_s
                            << u"Show(⌃⌥S held by another program)"_s;
        QTest::newRow("zh") << true << u"Screenshot  (⌃⌥T 被其他程序占用)"_s
                            << u"Show(⌃⌥S 被其他程序占用)"_s;
    }
    void heldCombinationShownInItsRow()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, screenshot);
        QFETCH(QString, show);
        if (chinese)
            TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
        MenuFixture f;
        // The fixture has already registered T and S. Marking them held does not undo that, so the
        // settings are read again and the renewed registrations are refused.
        f.hotkeys.registrar->held = {{Qt::Key_T, kCtrlAlt}, {Qt::Key_S, kCtrlAlt}};
        QCoro::waitFor(f.hotkeys.hotkeys.initHotKeySettings());
        QStringList labels = f.build();
        QVERIFY2(labels.contains(screenshot), qPrintable(labels.join(u'|')));
        QVERIFY2(labels.contains(show), qPrintable(labels.join(u'|')));
        QVERIFY(f.tray->click(screenshot));
        QVERIFY(f.tray->click(show));
        // A refusal concerns the key combination alone; a click on the row still has to reach the
        // feature.
        QCOMPARE(f.hotkeys.runs,
                 (QList<Run>{{FeatureKey::screenshotTranslate, std::nullopt},
                             {FeatureKey::showWindow, std::nullopt}}));

        f.hotkeys.registrar->held.clear();
        QCoro::waitFor(f.hotkeys.hotkeys.initHotKeySettings());
        labels = f.build();
        QVERIFY2(labels.contains(u"Screenshot  (⌃⌥T)"_s), qPrintable(labels.join(u'|')));
        QVERIFY2(labels.contains(u"Show(⌃⌥S)"_s), qPrintable(labels.join(u'|')));
    }

    void clearedHotkeysAndEmptyMenuBar()
    {
        MenuFixture f;
        QCoro::waitFor(
                f.hotkeys.hotkeys.setHotKeySetting(hotkey(FeatureKey::showWindow, QString(), {})));
        // A key without modifiers is no usable combination: its display text is empty, so the row
        // shows the bare name just like the cleared one above.
        QCoro::waitFor(f.hotkeys.hotkeys.setHotKeySetting(
                hotkey(FeatureKey::screenshotTranslate, u"X"_s, {})));
        QStringList labels = f.build();
        QVERIFY(labels.contains(u"Show"_s));
        QVERIFY(labels.contains(u"Screenshot"_s));

        // Hides the window row, and its group's separator has to go with it.
        f.hotkeys.feature(FeatureKey::showWindow).isShowInMenuBar = false;
        labels = f.build();
        QVERIFY(!labels.contains(u"Show"_s));
        QCOMPARE(labels.mid(0, 5),
                 (QStringList{u"Login"_s, u"---"_s, u"Screenshot"_s, u"QR"_s, u"---"_s}));

        for (Feature &feature : f.hotkeys.features)
            feature.isShowInMenuBar = false;
        // The separator after the tool group stays even when the group is empty, so two of them
        // stand next to each other between Login and Notice.
        QCOMPARE(f.build(),
                 (QStringList{u"Login"_s, u"---"_s, u"---"_s, u"Notice"_s, u"---"_s, u"Settings"_s,
                              u"---"_s, u"Exit"_s}));
    }

    void noticesRow_data()
    {
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("seven") << std::optional<int>(7) << u"Notice  🔴 7"_s;
        QTest::newRow("none unread") << std::optional<int>(0) << u"Notice"_s;
        // A count that failed looks the same as nothing unread, so a network fault does not put a
        // misleading badge in the menu.
        QTest::newRow("failed count") << std::optional<int>() << u"Notice"_s;
    }
    void noticesRow()
    {
        QFETCH(std::optional<int>, count);
        QFETCH(QString, label);
        MenuFixture f;
        // Assigning an empty `count` still sets the outer optional, so the failed row reaches the
        // menu as a failure and not as the default of 0.
        f.unread = count;
        QVERIFY(f.build().contains(label));
        QVERIFY(f.tray->click(label));
        QCOMPARE(f.routes, QStringList{u"/notice"_s});
    }

    void rebuildsOnHolderLocaleAndAppearance()
    {
        MenuFixture f;
        FakeHolder account;
        f.menu->followChanges(account);
        QCoro::waitFor(f.menu->init());
        QCoro::waitFor(f.menu->init()); // subscribes once
        // Taken after both init() calls, so their builds do not count in the differences below.
        const int builds = f.tray->builds;

        f.loggedIn = true;
        Q_EMIT account.changed();
        // The single rebuild shows that the signal leads to one build and not to one for each
        // init().
        QTRY_COMPARE(f.tray->builds, builds + 1);
        QCOMPARE(f.tray->labels().first(), u"Basic Info"_s);

        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
        // Building directly here means that the labels can be checked at once, without waiting for
        // a rebuild caused by the locale change.
        QCoro::waitFor(f.menu->init());
        QCOMPARE(f.tray->labels().first(), u"基本信息"_s);
        QCOMPARE(f.tray->labels().last(), u"退出"_s);

        f.tray->dark = true;
        QVERIFY(f.tray->appearanceChanged);
        f.tray->appearanceChanged();
        // One build came from the account; the locale step and the appearance change together
        // account for the other two.
        QTRY_COMPARE(f.tray->builds, builds + 3);
        QCOMPARE(f.tray->icon, QString::fromUtf16(TrayManagerSetting::kDarkIcon));
    }

    void registrySwitchesReachTheMenu()
    {
        // The real registry takes the place of the editable list here, so the whole chain is
        // tested: registry, sync callback, menu bar provider, menu, tray.
        FeatureManager registry(settingDb(), testsupport::identity);
        HotkeyFixture hotkeys;
        auto tray = std::make_shared<FakeTray>();
        const FeatureList features = [&registry] {
            return registry.features();
        };
        TrayManagerSetting menu(tray, hotkeys.hotkeys, features, {}, {});
        MenuBarProvider menuBar(features, menu);
        QSignalSpy menuBarChanged(&menuBar, &MenuBarProvider::changed);
        int syncs = 0;
        // Has to be set before initFeatures(), whose first sync is counted below. The callback
        // returns nothing and cannot wait, so the sync is started detached, and the effects on the
        // tray are checked with the waiting macros.
        registry.setMenuBarSync([&menuBar, &syncs] {
            ++syncs;
            core::detach(menuBar.syncWithFeatureManager());
        });

        QCoro::waitFor(registry.initFeatures());
        QCOMPARE(syncs, 1);
        QTRY_VERIFY(menuBarChanged.count() >= 1);
        // Taken before any switch is touched, this is the starting point for the 14 below, once
        // screenshot translation is off.
        QCOMPARE(menuBar.items().size(), 15);
        QCOMPARE(menuBar.items().first(), (MenuBarItem{registry.features().first().key, true}));
        QVERIFY(tray->labels().contains(u"image_translation"_s));

        registry.toggleFeatureEnabled(FeatureKey::screenshotTranslate, false);
        QCOMPARE(syncs, 2);
        QTRY_VERIFY(!tray->labels().contains(u"image_translation"_s));
        QVERIFY(!menuBar.getMenuBarItem(FeatureKey::screenshotTranslate, true));
        QCOMPARE(menuBar.items().size(), 14);

        // Hides the row without disabling the feature. The sync count goes up at once, while the
        // tray follows through the event loop.
        registry.toggleMenuBarShowEnabled(FeatureKey::zephora, false);
        QCOMPARE(syncs, 3);
        QTRY_VERIFY(!tray->labels().contains(u"zephora"_s));
        QVERIFY(tray->labels().contains(u"show_window"_s)); // the rest stays

        registry.toggleZephoraEnabled(FeatureKey::polish, false);
        QCOMPARE(syncs, 3); // not shown in the menu bar
        QCoro::waitFor(registry.resetToDefault());
        // A lower bound, because a reset may change several switches and each may ask for a sync.
        QVERIFY(syncs >= 4);
        QTRY_VERIFY(tray->labels().contains(u"image_translation"_s));

        QVERIFY(!menuBar.getMenuBarItem(FeatureKey::polish, false));
        QCOMPARE(menuBar.items().size(), 14);
        // Pins the exact text: the feature is written as its number, so inserting or reordering
        // feature keys in a way that moves this one away from 11 fails here.
        QCOMPARE(QString::fromStdString(MenuBarItem{FeatureKey::qrCodeTool, true}.toJson().dump()),
                 u"{\"action\":11,\"enabled\":true}"_s);
    }
};

// The test classes are defined in a .cpp, so the .moc include that follows has to stay: it brings
// in the meta-object code for their Q_OBJECT macros, and linking fails without it.
TAVOLUNE_TEST(TestHotkeys)
TAVOLUNE_TEST(TestMenuBar)

#include "tst_settings_hotkeys.moc"
