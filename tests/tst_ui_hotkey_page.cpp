/*
 * Tests recording a hotkey from single key events up to the stored and registered setting, and the
 * page that switches features on and off. HotkeyFixture joins the feature registry and the hotkey
 * holder over a FakeRegistrar, which stands for the desktop and can refuse combinations. play()
 * feeds key events to a recorder, the page hands the result to the holder, and tests read the
 * outcome from the widgets, the holder, the registrar or the database. Saving and re-registering
 * run through the event loop, so tests call letStoresRun() or retry before they look. The last
 * tests cover the search engine dialog and the look on a dark desktop.
 */
#include "db/setting_db.h"
#include "db/setting_db_records.h"
#include "features/feature_manager.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/feature_manager_page.h"
#include "pages/settings/hot_key_page.h"
#include "pages/settings/hotkey_display.h"
#include "pages/settings/quick_search_dialog.h"
#include "plugins/qt_tray_icon.h"
#include "providers/hotkey_provider.h"
#include "support/dark_desktop.h"
#include "support/fresh_box.h"
#include "support/recording_notifier.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "widgets/common_dialog.h"
#include "widgets/unified_settings_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

using Combo = std::pair<Qt::Key, Qt::KeyboardModifiers>;

// Takes every combination but those `held` by other programs; counts the suspends.
class FakeRegistrar final : public HotkeyRegistrar
{
public:
    // What the desktop would react to right now. The page empties this list while it records, so
    // that typing a combination does not also trigger a feature.
    QList<SystemHotkey> active;
    // Taken by other programs. An entry matches on the key and the exact set of modifiers, and
    // must be set before the holder registers for the refusal to take effect.
    QList<Combo> held;
    // Counts calls and not removed hotkeys, so a needless second suspend shows up even when
    // nothing was registered.
    int unregisterAllCalls = 0;

    // An outcome with a text means refused, an empty one means registered. The handler is dropped,
    // since no test triggers a hotkey. Registering an identifier again adds a second entry: the
    // fake does not replace the old one.
    QCoro::Task<Outcome> registerHotkey(SystemHotkey hotkey, Handler) override
    {
        if (held.contains(Combo{hotkey.key, hotkey.modifiers}))
            co_return Outcome{u"held by another program"_s};
        active.append(std::move(hotkey));
        co_return Outcome{};
    }
    // Removes all entries with the identifier, and does nothing when there are none. The parameter
    // is taken by value, so it stays valid for as long as the coroutine lives.
    QCoro::Task<> unregisterHotkey(QString identifier) override
    {
        active.removeIf(
                [&identifier](const SystemHotkey &h) { return h.identifier == identifier; });
        co_return;
    }
    QCoro::Task<> unregisterAll() override
    {
        ++unregisterAllCalls;
        active.clear();
        co_return;
    }
    // The modifiers must be equal and not merely included: with control+alt+S registered, asking
    // for control+S gives false.
    bool holds(Qt::Key key, Qt::KeyboardModifiers modifiers) const
    {
        return std::any_of(active.begin(), active.end(), [&](const SystemHotkey &h) {
            return h.key == key && h.modifiers == modifiers;
        });
    }
};

constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// Looks the text up at the time of the call, so it follows a language chosen later. The fixture
// hands it to the feature registry as its source of texts.
QString translated(const QString &key)
{
    return localizedText(key);
}

// The index is a position in supportedLocales(), where the tests use 0 for Chinese and 1 for
// English. An index outside the list is a programming error, because at() does not check for it
// gracefully.
void setLocale(int index)
{
    TranslationLookup::instance().setCurrentLocale(TranslationLookup::supportedLocales().at(index));
}

// Lets the deferred hand-overs and the holder's stores run.
void letStoresRun()
{
    // One pass may queue work that runs only in the next one, so it takes several. processEvents()
    // does not wait for events that are yet to come; what depends on time needs a QTRY_ check
    // instead.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Translates the names used in the event lists. Anything not listed must be one upper-case letter,
// as Qt numbers Key_A to Key_Z in a row.
int qtKey(const QString &name)
{
    if (name == u"Control")
        return Qt::Key_Control;
    if (name == u"Alt")
        return Qt::Key_Alt;
    if (name == u"Shift")
        return Qt::Key_Shift;
    if (name == u"Meta")
        return Qt::Key_Meta;
    if (name == u"Space")
        return Qt::Key_Space;
    if (name == u"Return")
        return Qt::Key_Return;
    if (name == u"1")
        return Qt::Key_1;
    // For "J" the distance from 'A' is 9, and Key_A + 9 is Key_J.
    return Qt::Key_A + (name.at(0).unicode() - u'A');
}

// "+X" presses X, "-X" releases it, "~X" is an auto-repeated press of X.
void play(QWidget &target, const QStringList &events)
{
    // Sends the events in list order; an entry needs its sign in front, so "+Control" is split
    // into '+' and "Control".
    for (const QString &event : events) {
        const QChar kind = event.at(0);
        // The event claims no modifiers even while Control is held. The recorder must therefore
        // keep track of modifiers from their own presses and releases, and cannot rely on the
        // event's modifier field.
        QKeyEvent key(kind == u'-' ? QEvent::KeyRelease : QEvent::KeyPress, qtKey(event.mid(1)),
                      Qt::NoModifier, QString(), kind == u'~');
        // sendEvent() delivers at once, so the event may live on the stack, and the recorder has
        // handled it before the next one is built. It goes straight to the widget, with no need
        // for focus.
        QApplication::sendEvent(&target, &key);
    }
}

// The registry and the hotkey holder over a fake desktop, with texts in the interface language.
struct HotkeyFixture
{
    // Passed to nobody: it collects toasts just by being alive, and it is declared first so that
    // it is there before the holders start to work.
    RecordingNotifier notifier;
    std::shared_ptr<FakeRegistrar> registrar = std::make_shared<FakeRegistrar>();
    // Declared before the hotkey holder, which reads the feature list from it.
    FeatureManager features{settingDb(), translated};
    // The holder asks for the list through a function, so it sees the registry's present state and
    // not a copy from the start. The lambda captures `this`, so a fixture must not be moved. The
    // last argument ignores triggered features.
    HotkeyProvider hotkeys{settingDb(), registrar, [this] { return features.features(); },
                           [](const Feature &, std::optional<KeyType>) {
                           }};

    // The order matters: the held combinations must be known before the first registration, and
    // the features must be loaded before the hotkeys that belong to them.
    explicit HotkeyFixture(QList<Combo> held = {})
    {
        registrar->held = std::move(held);
        QCoro::waitFor(features.initFeatures());
        QCoro::waitFor(hotkeys.initHotKeySettings());
    }

    // A feature without a setting reads as one with no key and no modifiers, so comparisons fail
    // plainly instead of accessing an empty optional.
    HotkeySetting setting(FeatureKey key) const
    {
        return hotkeys.getHotKeySetting(key).value_or(HotkeySetting{key, {}, {}});
    }
};

// Writes a combination as one string for the tables below: "control,alt:S" in full,
// "control,shift:" without a key, ":A" without modifiers. The colon is always there, so the two
// incomplete forms cannot be confused.
QString combination(const QStringList &modifiers, const QString &keyName)
{
    return modifiers.join(u',') + u':' + keyName;
}

} // namespace

class TestUiHotkeyPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The texts and the theme are set up once; init() then gives each row a fresh database and
        // Chinese as its language.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    void cleanupTestCase() { m_theme.reset(); }
    void init()
    {
        QVERIFY(openFreshBox());
        setLocale(0);
    }
    // Rows that switch to English must not leave that language to whatever runs after them.
    void cleanup() { setLocale(0); }

    // Each row lists the events, what the recorder hands over for saving, and what it shows at the
    // end. A combination is handed over when a main key goes down while modifiers are held; the
    // rows without a save each miss one part of that.
    void recorderKeySequences_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("shown"); // the combination shown at the end

        // The setting the recorder is given. It comes back on show once all keys are released,
        // which the rows ending in `stored` check.
        const QString stored = u"control,alt:S"_s;
        QTest::newRow("modifiers only")
                << QStringList{u"+Control"_s, u"+Alt"_s, u"-Alt"_s, u"-Control"_s} << QStringList{}
                << stored;
        QTest::newRow("modifiers held")
                << QStringList{u"+Control"_s, u"+Shift"_s} << QStringList{} << u"control,shift:"_s;
        QTest::newRow("a key alone is shown") << QStringList{u"+A"_s} << QStringList{} << u":A"_s;
        QTest::newRow("a key alone released")
                << QStringList{u"+A"_s, u"-A"_s} << QStringList{} << stored;
        // The modifier comes second here. The pair is shown, but nothing is saved, because the
        // press of a modifier does not hand anything over.
        QTest::newRow("key before modifier")
                << QStringList{u"+A"_s, u"+Control"_s} << QStringList{} << u"control:A"_s;
        QTest::newRow("ctrl alt a") << QStringList{u"+Control"_s, u"+Alt"_s, u"+A"_s}
                                    << QStringList{u"control,alt:A"_s} << u"control,alt:A"_s;
        // The order of pressing is kept and not sorted, both in what is saved and in what is
        // shown.
        QTest::newRow("alt ctrl a keeps press order")
                << QStringList{u"+Alt"_s, u"+Control"_s, u"+A"_s} << QStringList{u"alt,control:A"_s}
                << u"alt,control:A"_s;
        // The key name of the space bar is a single blank, so the expected strings end in one.
        QTest::newRow("space") << QStringList{u"+Control"_s, u"+Alt"_s, u"+Space"_s}
                               << QStringList{u"control,alt: "_s} << u"control,alt: "_s;
        // The two spellings differ on purpose: the saved name is in upper case, while the recorder
        // goes on showing "Enter".
        QTest::newRow("enter upper case") << QStringList{u"+Control"_s, u"+Return"_s}
                                          << QStringList{u"control:ENTER"_s} << u"control:Enter"_s;
        // K goes down while the others are still held. It starts a new combination without the
        // earlier modifiers, so ":K" is shown and nothing more is saved until modifiers are
        // pressed again.
        QTest::newRow("second main key starts anew")
                << QStringList{u"+Control"_s, u"+Alt"_s, u"+J"_s, u"+K"_s}
                << QStringList{u"control,alt:J"_s} << u":K"_s;
        // Releasing all keys ends a combination, so the next one starts clean and is saved as
        // well: two saves in one recording.
        QTest::newRow("modifiers pressed again after a save")
                << QStringList{u"+Control"_s, u"+J"_s, u"-J"_s, u"-Control"_s, u"+Alt"_s, u"+K"_s}
                << QStringList{u"control:J"_s, u"alt:K"_s} << u"alt:K"_s;
        // Repeats change nothing, not even the repeat of a key that was not pressed before: K does
        // not replace J.
        QTest::newRow("auto-repeat ignored")
                << QStringList{u"+Control"_s, u"~Control"_s, u"+J"_s, u"~J"_s, u"~J"_s, u"~K"_s}
                << QStringList{u"control:J"_s} << u"control:J"_s;
        // The combination was saved, yet the stored one is shown at the end, because this test's
        // save callback leaves the recorder's inputs as they were.
        QTest::newRow("all released brings back the setting")
                << QStringList{u"+Control"_s, u"+J"_s, u"-J"_s, u"-Control"_s}
                << QStringList{u"control:J"_s} << stored;
    }
    void recorderKeySequences()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, saved);
        QFETCH(QString, shown);

        // Tests the recorder alone, with neither page nor holder. The inputs are handed over as
        // one set, and the callback merely notes what would be saved.
        HotkeyDisplay display;
        QStringList handed;
        HotkeyDisplayInputs inputs;
        inputs.hotkeySetting = HotkeySetting{FeatureKey::polish, u"S"_s, {u"control"_s, u"alt"_s}};
        inputs.isRecording = true;
        inputs.onSave = [&handed](QStringList modifiers, QString keyName) {
            handed.append(combination(modifiers, keyName));
        };
        display.setInputs(inputs);
        play(display, events);
        // The recorder hands a save over through the event loop and not inside the key event, so
        // the loop must run before the lists are compared.
        letStoresRun();
        QCOMPARE(handed, saved);
        QCOMPARE(combination(display.modifierList(), display.keyName()), shown);
    }

    void recorderShowsSymbolsAndSpace()
    {
        HotkeyDisplay display;
        HotkeyDisplayInputs inputs;
        // Stored with alt first, although the symbols are expected with control first: the
        // recorder shows modifiers in an order of its own and not in the stored one.
        inputs.hotkeySetting = HotkeySetting{FeatureKey::zephora, u" "_s, {u"alt"_s, u"control"_s}};
        display.setInputs(inputs);
        QStringList highlighted;
        // modifierLabels() also holds labels of modifiers that are not part of the combination;
        // the property tells which ones are.
        for (QLabel *label : display.modifierLabels()) {
            if (label->property("highlighted").toBool())
                highlighted.append(label->text());
        }
        QCOMPARE(highlighted, (QStringList{u"⌃"_s, u"⌥"_s}));
        // The stored name is a blank, which would be invisible, so the recorder shows a word for
        // it.
        QCOMPARE(display.keyChip()->text(), u"Space"_s);
        QVERIFY(!display.keyChip()->isHidden());
        QVERIFY(display.clearButton()->isHidden()); // not recording
    }

    // isRecording keeps its default here, so the recorder must leave keys alone. Otherwise a
    // focused row would swallow keys meant for the page around it.
    void idleRecorderPassesKeysOn()
    {
        HotkeyDisplay display;
        int saves = 0;
        HotkeyDisplayInputs inputs;
        inputs.onSave = [&saves](QStringList, QString) {
            ++saves;
        };
        display.setInputs(inputs);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(&display, &press);
        letStoresRun();
        // An ignored event is what Qt passes on to the parent widget, so this is the proof that
        // the key was not consumed.
        QVERIFY(!press.isAccepted());
        QCOMPARE(saves, 0);
        QVERIFY(display.keyName().isEmpty());
    }

    // Takes a progress from 0 to 1 and must start and end at rest, or the row would stay displaced
    // after the shake.
    void shakeRunsThroughItsOffsets()
    {
        QCOMPARE(HotkeyDisplay::shakeAt(0.0), 0.0);
        QCOMPARE(HotkeyDisplay::shakeAt(1.0), 0.0);
        double lowest = 0;
        double highest = 0;
        // Samples 1001 points. The samples may miss the exact peak, so the lower bound leaves half
        // a unit, while 8 in either direction must not be exceeded.
        for (int i = 0; i <= 1000; ++i) {
            lowest = std::min(lowest, HotkeyDisplay::shakeAt(i / 1000.0));
            highest = std::max(highest, HotkeyDisplay::shakeAt(i / 1000.0));
        }
        QVERIFY(lowest < -7.5 && lowest >= -8.0);
        QVERIFY(highest > 7.5 && highest <= 8.0);
    }

    void savedCombinationIsStoredAndRegistered()
    {
        // Follows one recording from the click to the database: suspended hotkeys, typed keys,
        // stored setting, and the hotkeys registered again.
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        HotkeyDisplay *display = page.display(FeatureKey::quickSearch);
        QVERIFY(display);
        // A click on the recorder starts the recording, and the suspend follows through the event
        // loop.
        QTest::mouseClick(display, Qt::LeftButton);
        letStoresRun();
        QCOMPARE(page.recordingFeature(), FeatureKey::quickSearch);
        QVERIFY(display->isRecording());
        QVERIFY(f.registrar->active.isEmpty()); // suspended while recording

        play(*display, {u"+Control"_s, u"+Alt"_s, u"+J"_s});
        // Recording ends only after the setting was accepted and stored, so waiting for it also
        // waits for the store.
        QTRY_VERIFY(!page.recordingFeature());
        QCOMPARE(f.setting(FeatureKey::quickSearch),
                 (HotkeySetting{FeatureKey::quickSearch, u"J"_s, {u"control"_s, u"alt"_s}}));
        QVERIFY(f.registrar->holds(Qt::Key_J, kCtrlAlt));
        QVERIFY(f.registrar->holds(Qt::Key_S, kCtrlAlt)); // every other hotkey is back
        // Reads the database itself, because the holder's answer could come from memory alone. If
        // reading fails, the empty list makes the next check fail.
        const QList<HotkeySetting> stored =
                QCoro::waitFor(db::getHotKeySetting(settingDb())).value_or(QList<HotkeySetting>());
        QVERIFY(stored.contains(f.setting(FeatureKey::quickSearch)));
        // Takes the count, lets the loop run on, and compares. A late suspend after the save would
        // leave the user without hotkeys and would be seen here.
        const int suspends = f.registrar->unregisterAllCalls;
        letStoresRun();
        QCOMPARE(f.registrar->unregisterAllCalls, suspends); // a save leaves them registered
        QVERIFY(!display->isRecording());
    }

    // Rows one and two name the same keys in different order: a conflict is judged by the set of
    // modifiers. The last row's key is refused by the rule its message states: only letters,
    // space, Enter and Esc are allowed.
    void refusedCombinations_data()
    {
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QString>("error");
        // showWindow holds control+alt+S by default.
        QTest::newRow("same order")
                << QStringList{u"control"_s, u"alt"_s} << u"S"_s << u"快捷键已存在：显示窗口"_s;
        QTest::newRow("other order")
                << QStringList{u"alt"_s, u"control"_s} << u"S"_s << u"快捷键已存在：显示窗口"_s;
        QTest::newRow("no key") << QStringList{u"alt"_s} << QString() << u"快捷键不能为空"_s;
        QTest::newRow("no modifier") << QStringList{} << u"K"_s << u"快捷键修饰符不能为空"_s;
        QTest::newRow("key the desktop cannot bind")
                << QStringList{u"control"_s, u"alt"_s} << u"1"_s
                << u"仅支持字母、空格、回车或Esc作为按键"_s;
    }
    void refusedCombinations()
    {
        QFETCH(QStringList, modifiers);
        QFETCH(QString, keyName);
        QFETCH(QString, error);
        // Calls saveHotkey() directly, because the recorder would not hand over a combination that
        // lacks its key or its modifiers. The page must still refuse those by itself.
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        // Kept for comparison, since a refusal must leave the old setting in place.
        const HotkeySetting before = f.setting(FeatureKey::polish);
        page.startRecording(FeatureKey::polish);
        page.saveHotkey(modifiers, keyName);
        letStoresRun();
        QCOMPARE(page.recordingFeature(), FeatureKey::polish);
        QCOMPARE(f.setting(FeatureKey::polish), before);
        HotkeyDisplay *display = page.display(FeatureKey::polish);
        QVERIFY(display->hasError());
        QVERIFY(!display->errorLine()->isHidden());
        QCOMPARE(display->errorLabel()->text(), error);
        QVERIFY(display->isShaking());
        // The error belongs to the row being recorded, not to the feature that already has the
        // keys.
        QVERIFY(!page.display(FeatureKey::showWindow)->hasError());

        // The next key-down leaves the error state; the row still records.
        play(*display, {u"+Shift"_s});
        QVERIFY(!display->hasError());
        QVERIFY(display->errorLine()->isHidden());
        QCOMPARE(page.recordingFeature(), FeatureKey::polish);
    }

    void conflictTypedOnTheRecorderSpeaksEnglishInEnglish()
    {
        // Set before the fixture is built, so the feature names that end up in the message are
        // read in English.
        setLocale(1);
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        HotkeyDisplay *display = page.display(FeatureKey::polish);
        page.startRecording(FeatureKey::polish);
        letStoresRun();
        // Presses the keys of showWindow in the other order, and through the recorder this time,
        // so the typed keys are still held when the refusal arrives.
        play(*display, {u"+Alt"_s, u"+Control"_s, u"+S"_s});
        letStoresRun();
        QVERIFY(display->hasError());
        // A sentence naming the feature that holds the keys, all of it in English.
        QCOMPARE(display->errorLabel()->text(), u"Already used by Show Window"_s);
        // Releases during the error keep the keys held: no clear button, no stored setting back.
        play(*display, {u"-S"_s, u"-Control"_s, u"-Alt"_s});
        QVERIFY(!display->isClearVisible());
        QCOMPARE(display->keyName(), u"S"_s);
    }

    void ownCombinationIsNoConflict()
    {
        // Records showWindow's own keys again in another order. The feature must not collide with
        // itself, and the new order replaces the stored one.
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        page.startRecording(FeatureKey::showWindow);
        page.saveHotkey({u"alt"_s, u"control"_s}, u"S"_s);
        QTRY_VERIFY(!page.recordingFeature());
        QCOMPARE(f.setting(FeatureKey::showWindow).modifiers,
                 (QStringList{u"alt"_s, u"control"_s}));
        QVERIFY(!page.errorText());
    }

    void clearEmptiesTheRowAndKeepsRecording()
    {
        // The clear button shows only while the row records, no key is held and there is something
        // to clear. The test passes through each of these conditions: idle, recording, Control
        // held, released, and finally emptied.
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        HotkeyDisplay *display = page.display(FeatureKey::showWindow);
        QVERIFY(!display->isClearVisible()); // not recording
        page.startRecording(FeatureKey::showWindow);
        letStoresRun();
        QVERIFY(display->isClearVisible());
        play(*display, {u"+Control"_s});
        QVERIFY(!display->isClearVisible()); // a key is held
        play(*display, {u"-Control"_s});
        QVERIFY(display->isClearVisible());

        // Clearing stores an empty setting at once but does not end the recording, so the user can
        // type a new combination straight away.
        QTest::mouseClick(display->clearButton(), Qt::LeftButton);
        QTRY_VERIFY(display->keyName().isEmpty());
        QVERIFY(display->modifierList().isEmpty());
        QCOMPARE(page.recordingFeature(), FeatureKey::showWindow);
        QVERIFY(display->isRecording());
        QVERIFY(!display->isClearVisible()); // nothing left to clear
        QCOMPARE(f.setting(FeatureKey::showWindow).keyName, QString());
        QTRY_VERIFY(f.registrar->active.isEmpty()); // still recording: suspended again
    }

    void resetPutsDefaultsBack()
    {
        // Replaces S by K first, so that the reset has something to undo.
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        page.startRecording(FeatureKey::showWindow);
        page.saveHotkey({u"control"_s}, u"K"_s);
        QTRY_VERIFY(!page.recordingFeature());
        QCOMPARE(f.setting(FeatureKey::showWindow).keyName, u"K"_s);

        page.resetButton()->click();
        CommonDialog *dialog = nullptr;
        // The dialog opens through the event loop, so the assignment is repeated until the search
        // finds it. The extra parentheses mark the assignment inside the condition as intended.
        QTRY_VERIFY((dialog = page.findChild<CommonDialog *>()));
        QCOMPARE(dialog->confirmButton()->text(), u"确定"_s);
        dialog->confirmButton()->click();
        // The reset runs in the background. The test has to see the busy state before the end,
        // because the button must be disabled in that time to keep a second reset from starting.
        QTRY_VERIFY(page.isResetting());
        QVERIFY(!page.resetButton()->isEnabled());
        QTRY_VERIFY(!page.isResetting());
        QVERIFY(page.resetButton()->isEnabled());
        // Compares the whole list, so a second toast would fail too. The checks after it follow
        // the default into the holder, the row and the registrar.
        QCOMPARE(f.notifier.toasts, QStringList{u"已恢复默认热键"_s});
        QCOMPARE(f.setting(FeatureKey::showWindow).keyName, u"S"_s);
        QCOMPARE(page.display(FeatureKey::showWindow)->keyName(), u"S"_s);
        QVERIFY(f.registrar->holds(Qt::Key_S, kCtrlAlt));
    }

    void resetCancelledChangesNothing()
    {
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        // Moves polish away from its default, so that a reset carried out in spite of the cancel
        // would be noticed.
        page.startRecording(FeatureKey::polish);
        page.saveHotkey({u"control"_s}, u"K"_s);
        QTRY_VERIFY(!page.recordingFeature());
        page.resetButton()->click();
        CommonDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<CommonDialog *>()));
        dialog->cancelButton()->click();
        // A reset that had been started by mistake would begin in these turns and show in the
        // checks below.
        letStoresRun();
        QVERIFY(!page.isResetting());
        QCOMPARE(f.setting(FeatureKey::polish).keyName, u"K"_s);
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    // Whatever ends a recording, the suspended hotkeys come back.
    void leavingWhileRecordingRegistersAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("press elsewhere") << u"press"_s;
        QTest::newRow("page hidden") << u"hide"_s;
        QTest::newRow("page destroyed") << u"destroy"_s;
    }
    void leavingWhileRecordingRegistersAgain()
    {
        // The row "destroy" enters neither branch below, so there the deletion itself ends the
        // recording. In the other rows the recording must already be over when the call returns.
        QFETCH(QString, how);
        HotkeyFixture f;
        // On the heap, because the test ends the page's life at a point of its choosing.
        auto *page = new HotKeyPage(f.features, f.hotkeys);
        page->resize(1000, 900);
        page->show();
        page->startRecording(FeatureKey::polish);
        letStoresRun();
        QVERIFY(f.registrar->active.isEmpty());
        if (how == u"press") {
            // The reset button's parent lies outside the recorder, so the click counts as a press
            // elsewhere and does not touch the button.
            QTest::mouseClick(page->resetButton()->parentWidget(), Qt::LeftButton);
            QVERIFY(!page->recordingFeature());
        } else if (how == u"hide") {
            page->hide();
            QVERIFY(!page->recordingFeature());
        }
        // Deleted in all rows before the registrations are checked, so bringing the hotkeys back
        // must not depend on the page still being alive.
        delete page;
        // Two defaults stand for the rest: control+alt+S of showWindow and control+alt+Space of
        // Zephora. Neither belongs to polish, the row that was recording.
        QTRY_VERIFY(f.registrar->holds(Qt::Key_S, kCtrlAlt));
        QVERIFY(f.registrar->holds(Qt::Key_Space, kCtrlAlt));
    }

    void rowsFollowTheRegistry()
    {
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        const QStringList titles = page.rowTitles();
        // Zephora leads the list, and the next check expects one row per registered feature.
        QCOMPARE(titles.first(), localizedText(u"zephora"_s));
        QCOMPARE(titles.size(), f.features.features().size());
        // Recording survives a rebuild of the rows.
        HotkeyDisplay *display = page.display(FeatureKey::polish);
        page.startRecording(FeatureKey::polish);
        f.features.reorderFeatures(0, 2);
        // Compares the pointers: the rebuild must take over the existing recorder. A new one would
        // start without the keys typed so far.
        QCOMPARE(page.display(FeatureKey::polish), display);
        QVERIFY(display->isRecording());
    }

    // Gives the index for setLocale(). Two other tests below reuse these rows.
    void hotkeyScreenshots_data()
    {
        QTest::addColumn<int>("locale");
        QTest::newRow("zh") << 0;
        QTest::newRow("en") << 1;
    }
    void hotkeyScreenshots()
    {
        QFETCH(int, locale);
        setLocale(locale);
        // Takes pictures of three states of the same page: at rest, with modifiers held, and after
        // a refused combination. The language must be set before the fixture and the page are
        // built.
        HotkeyFixture f;
        HotKeyPage page(f.features, f.hotkeys);
        QVERIFY(!testsupport::saveScreenshot(page, u"settings-hotKey"_s, QSize(980, 900))
                         .isEmpty());
        page.startRecording(FeatureKey::polish);
        letStoresRun();
        play(*page.display(FeatureKey::polish), {u"+Control"_s, u"+Shift"_s});
        QVERIFY(!testsupport::saveScreenshot(page, u"settings-hotKey-recording"_s, QSize(980, 900))
                         .isEmpty());
        // Releases the held modifiers first, so the error picture does not show leftovers of the
        // picture before it.
        play(*page.display(FeatureKey::polish), {u"-Shift"_s, u"-Control"_s});
        page.saveHotkey({u"control"_s, u"alt"_s}, u"S"_s);
        // Waits until the shake is over, with 50 ms to spare, so the row is back in place in the
        // picture.
        QTest::qWait(HotkeyDisplay::kShakeMilliseconds + 50);
        QVERIFY(!testsupport::saveScreenshot(page, u"settings-hotKey-error"_s, QSize(980, 900))
                         .isEmpty());
    }

    // A combination another program holds: its row says so beside the recorder, without the
    // error state, until a combination of the row is taken.
    void heldCombinationHintUntilANewOneIsTaken_data()
    {
        QTest::addColumn<int>("locale");
        QTest::addColumn<QString>("hint");
        QTest::newRow("zh") << 0 << u"该快捷键已被其他程序占用，请换一个"_s;
        QTest::newRow("en") << 1 << u"Another program holds this shortcut; choose another"_s;
    }
    void heldCombinationHintUntilANewOneIsTaken()
    {
        QFETCH(int, locale);
        QFETCH(QString, hint);
        setLocale(locale);
        // The defaults of Zephora and clipboard history, and one more.
        HotkeyFixture f({{Qt::Key_Space, kCtrlAlt}, {Qt::Key_H, kCtrlAlt}, {Qt::Key_J, kCtrlAlt}});
        HotKeyPage page(f.features, f.hotkeys);
        // Lists the features whose error line is visible and has a text, in registry order. It
        // captures by reference and reads the widgets on each call, so it can be used again after
        // each step.
        const auto hinted = [&page, &f] {
            QList<FeatureKey> keys;
            for (const Feature &feature : f.features.features()) {
                HotkeyDisplay *display = page.display(feature.key);
                if (!display->errorLine()->isHidden() && !display->errorLabel()->text().isEmpty())
                    keys.append(feature.key);
            }
            return keys;
        };
        // Three combinations are held but two rows show the hint: control+alt+J belongs to no
        // feature yet.
        QCOMPARE(hinted(), (QList<FeatureKey>{FeatureKey::zephora, FeatureKey::clipboardHistory}));
        HotkeyDisplay *display = page.display(FeatureKey::clipboardHistory);
        QCOMPARE(display->errorLabel()->text(), hint);
        QCOMPARE(page.display(FeatureKey::zephora)->errorLabel()->text(), hint);
        // The hint borrows the error's line and label, but it must neither count as an error nor
        // shake, since the user has done nothing wrong.
        QVERIFY(!display->hasError());
        QVERIFY(!display->isShaking());
        // Tall enough for both rows.
        QVERIFY(!testsupport::saveScreenshot(page, u"settings-hotKey-held"_s, QSize(980, 1300))
                         .isEmpty());
        // Drawn whole, also in the Zephora row's narrow recorder column.
        for (const FeatureKey key : {FeatureKey::zephora, FeatureKey::clipboardHistory}) {
            QLabel *label = page.display(key)->errorLabel();
            QWidget *column = page.display(key)->parentWidget();
            // Moves the label's rectangle into its column's coordinates. A label that sticks out
            // would be cut off at the edge, however well its text fits the label.
            QVERIFY2(column->rect().contains(QRect(label->mapTo(column, QPoint()), label->size())),
                     qPrintable(feature_key::printed(key)));
            const QRect room = label->contentsRect();
            // Measures the text in the label's own font and width. The height of 10000 is no
            // limit, so the result tells how much height the wrapped text really needs.
            const QRect needed =
                    QFontMetrics(label->font())
                            .boundingRect(QRect(0, 0, room.width(), 10000),
                                          label->wordWrap() ? Qt::TextWordWrap : 0, label->text());
            QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                     qPrintable(feature_key::printed(key)));
        }

        // Another held combination keeps the hint; a free one ends it.
        page.startRecording(FeatureKey::clipboardHistory);
        // Unlike a conflict with another feature, a combination held elsewhere is accepted: the
        // setting is stored and the recording ends. Only the registration fails, so the hint
        // stays.
        page.saveHotkey({u"control"_s, u"alt"_s}, u"J"_s);
        QTRY_VERIFY(!page.recordingFeature());
        QCOMPARE(hinted(), (QList<FeatureKey>{FeatureKey::zephora, FeatureKey::clipboardHistory}));
        QCOMPARE(display->errorLabel()->text(), hint);
        QTest::mouseClick(display, Qt::LeftButton);
        letStoresRun();
        // K is free, so it is registered and this row's hint goes away. Zephora's combination is
        // still held, so its hint remains.
        play(*display, {u"+Control"_s, u"+Alt"_s, u"+K"_s});
        QTRY_VERIFY(!page.recordingFeature());
        QVERIFY(f.registrar->holds(Qt::Key_K, kCtrlAlt));
        QCOMPARE(hinted(), QList<FeatureKey>{FeatureKey::zephora});
        QVERIFY(display->errorLabel()->text().isEmpty());
    }

    // --- feature manager page

    void featureCardRowsFollowTheSwitch()
    {
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        const FeatureKey key = FeatureKey::polish;
        // Gives the two switches different values, so that mixed-up or freshly defaulted rows
        // would be noticed after the card is switched off and on.
        f.features.toggleMenuBarShowEnabled(key, true);
        f.features.toggleZephoraEnabled(key, false);
        f.features.toggleFeatureEnabled(key, true);
        // Holds pointers to the card's present widgets. The two rows exist only while the feature
        // is enabled, so the controls must be fetched again after each switch.
        FeatureCardControls card = page.controls(key);
        QVERIFY(card.zephora && card.menuBar);
        QVERIFY(!card.zephora->value());
        QVERIFY(card.menuBar->value());

        QTest::mouseClick(card.enabled, Qt::LeftButton);
        QVERIFY(!f.features.getFeature(key)->isEnabled);
        card = page.controls(key);
        QVERIFY(!card.zephora && !card.menuBar);

        // Switching on again must bring both rows back with their earlier values: disabling a
        // feature hides these choices but does not reset them.
        QTest::mouseClick(card.enabled, Qt::LeftButton);
        card = page.controls(key);
        QVERIFY(card.zephora && card.menuBar);
        QVERIFY(!card.zephora->value());
        QVERIFY(card.menuBar->value());

        QTest::mouseClick(card.zephora, Qt::LeftButton);
        QVERIFY(f.features.getFeature(key)->isZephoraEnabled);
        QTest::mouseClick(page.controls(key).menuBar, Qt::LeftButton);
        QVERIFY(!f.features.getFeature(key)->isShowInMenuBar);
    }

    // A switch far down the page changes its card where it stands: the page neither jumps back
    // to the top nor trades the card under the pointer for a new one.
    void aSwitchKeepsTheScrollPosition()
    {
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        page.resize(980, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QScrollBar *bar = page.findChild<UnifiedSettingsContainer *>()->verticalScrollBar();
        // Without a range to scroll the position could not change, and the test would prove
        // nothing.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        // The last card of the grid lies furthest down, where a jump to the top would be most
        // noticeable.
        const FeatureKey key = page.gridOrder().last();
        const FeatureCardControls card = page.controls(key);
        // Read and not assumed, so the checks after the first click hold for either starting
        // state.
        const bool enabled = f.features.getFeature(key)->isEnabled;

        QTest::mouseClick(card.enabled, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(f.features.getFeature(key)->isEnabled, !enabled);
        QCOMPARE(bar->value(), scrolled);
        // Comparing pointers shows that the switch under the mouse is still the same widget and
        // not a look-alike built in its place.
        QCOMPARE(page.controls(key).enabled, card.enabled);
        QCOMPARE(page.controls(key).enabled->value(), !enabled);

        // Puts the feature back to its first state. The menu bar row exists only on an enabled
        // card, so its presence is checked before it is clicked.
        QTest::mouseClick(page.controls(key).enabled, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(page.controls(key).menuBar);
        QTest::mouseClick(page.controls(key).menuBar, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(page.controls(key).card, card.card);
        QCOMPARE(page.controls(key).menuBar->value(), f.features.getFeature(key)->isShowInMenuBar);
    }

    void zephoraSwitchOfAnUnsupportedFeatureIsFixed()
    {
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        // The row is present but disabled, which differs from the row of a switched-off feature:
        // that one is missing altogether.
        const FeatureCardControls card = page.controls(FeatureKey::showWindow);
        QVERIFY(card.zephora);
        QVERIFY(!card.zephora->isEnabled());
        const bool before = f.features.getFeature(FeatureKey::showWindow)->isZephoraEnabled;
        // Clicks all the same and compares with the earlier value, so the registry is checked and
        // not just the look of the switch.
        QTest::mouseClick(card.zephora, Qt::LeftButton);
        QCOMPARE(f.features.getFeature(FeatureKey::showWindow)->isZephoraEnabled, before);
    }

    void layoutOfTheCards()
    {
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        // Zephora has a card of its own outside the grid, so the grid holds one feature fewer than
        // the registry.
        QVERIFY(page.controls(FeatureKey::zephora).enabled);
        QVERIFY(!page.gridOrder().contains(FeatureKey::zephora));
        QCOMPARE(page.gridOrder().size(), f.features.features().size() - 1);
        // The Zephora card switches the Zephora feature itself.
        QTest::mouseClick(page.controls(FeatureKey::zephora).enabled, Qt::LeftButton);
        QVERIFY(!f.features.getFeature(FeatureKey::zephora)->isEnabled);
    }

    // The cards' names and descriptions wrap between words, and a text too long for its lines
    // ends with an ellipsis; every line is drawn whole.
    void cardTextsBreakBetweenWords_data() { hotkeyScreenshots_data(); }
    void cardTextsBreakBetweenWords()
    {
        QFETCH(int, locale);
        setLocale(locale);
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        page.resize(980, 1400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        int wrapped = 0;
        for (const Feature &feature : f.features.features()) {
            for (QLabel *label : page.findChildren<QLabel *>()) {
                // The description's label is recognised by its tooltip, which holds the full text
                // even when the label shows a shortened one. Other labels and features without a
                // description are passed over.
                if (feature.description.isEmpty() || label->toolTip() != feature.description)
                    continue;
                // The label's text already contains its line breaks, so the wrapping can be read
                // from the text itself.
                const QStringList lines = label->text().split(u'\n');
                QVERIFY2(lines.size() <= 2, qPrintable(label->text()));
                wrapped += lines.size() > 1;
                // Each line is a piece of the description; a line that starts right after a
                // letter or digit of a word starts a word of its own (Chinese breaks anywhere).
                qsizetype at = 0;
                for (QString line : lines) {
                    // The ellipsis is not part of the description and must go before the line is
                    // looked up.
                    if (line.endsWith(u'…'))
                        line.chop(1);
                    // Searches from the end of the line before, so the lines must occur in the
                    // description in the right order.
                    const qsizetype found = feature.description.indexOf(line, at);
                    QVERIFY2(found >= 0, qPrintable(label->text()));
                    // Take "Open the main window". Split after "the", the second line is found at
                    // 9, behind a blank, which is fine. Split as "Open the ma" and "in window", it
                    // is found at 11 with 'a' before it and 'i' after, so a word was cut and the
                    // check fails.
                    if (found > 0 && at > 0) {
                        const QChar before = feature.description.at(found - 1);
                        const QChar after = feature.description.at(found);
                        // Limited to ASCII because isLetterOrNumber() is true for Chinese
                        // characters too, and between those a break is allowed.
                        const auto latin = [](QChar c) {
                            return c.unicode() < 0x80 && c.isLetterOrNumber();
                        };
                        QVERIFY2(!(latin(before) && latin(after)), qPrintable(label->text()));
                    }
                    at = found + line.size();
                }
                const QFontMetrics metrics(label->font());
                // The label must be high enough for all its lines and, in the loop below, wide
                // enough for each, or part of the text would be cut off.
                QVERIFY2(label->contentsRect().height() >= lines.size() * metrics.height(),
                         qPrintable(label->text()));
                for (const QString &line : lines)
                    QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(),
                             qPrintable(line));
            }
        }
        // Makes sure that at least one description was long enough to wrap; otherwise the word
        // check above would never have run.
        QVERIFY(wrapped > 0);
    }

    void gearOnlyOnTheEnabledQuickSearchCard()
    {
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        // The settings pointer is null on cards without a gear. The comparison covers both
        // directions: quick search must have one, and no other card in the grid may.
        for (FeatureKey key : page.gridOrder())
            QCOMPARE(bool(page.controls(key).settings), key == FeatureKey::quickSearch);
        f.features.toggleFeatureEnabled(FeatureKey::quickSearch, false);
        QVERIFY(!page.controls(FeatureKey::quickSearch).settings);
    }

    void dialogOpensOnTheStoredEngine_data()
    {
        // The rows cover the three things a dialog can find: nothing, a preset and an address of
        // the user's own. Entries are identified by fixed keys, and the address field belongs to
        // the custom entry alone.
        QTest::addColumn<std::optional<SearchEngineConfig>>("stored");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("urlShown");
        QTest::addColumn<QString>("url");
        QTest::newRow("nothing stored")
                << std::optional<SearchEngineConfig>() << u"百度"_s << false << QString();
        QTest::newRow("preset") << std::optional(QuickSearchSettingsDialogContent::presets().at(2))
                                << u"必应"_s << false << QString();
        QTest::newRow("custom") << std::optional(SearchEngineConfig{
                SearchEngineType::custom, u"自定义搜索引擎"_s, u"https://s.example/?q=@(q)"_s})
                                << u"custom"_s << true << u"https://s.example/?q=@(q)"_s;
    }
    void dialogOpensOnTheStoredEngine()
    {
        QFETCH(std::optional<SearchEngineConfig>, stored);
        QFETCH(QString, selected);
        QFETCH(bool, urlShown);
        QFETCH(QString, url);
        // Stored before the dialog is opened, because the dialog takes its first selection from
        // the database.
        if (stored)
            QCoro::waitFor(db::saveQuickSearchEngine(settingDb(), *stored));
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        page.controls(FeatureKey::quickSearch).settings->click();
        // The dialog is built through the event loop, hence the retry; quickSearchDialog() stays
        // null until then and becomes null again after closing.
        QTRY_VERIFY(page.quickSearchDialog());
        auto *content = page.quickSearchDialog()->findChild<QuickSearchSettingsDialogContent *>();
        QVERIFY(content);
        QCOMPARE(content->selectedEntry(), selected);
        // The list's item data carries the entry's key, so the visible selection and the content's
        // own state must agree.
        QCOMPARE(content->engineList()->currentData().toString(), selected);
        QCOMPARE(!content->customSection()->isHidden(), urlShown);
        QCOMPARE(content->urlText(), url);
        content->cancelButton()->click();
        QTRY_VERIFY(!page.quickSearchDialog());
    }

    void customThenPresetThenCustomEmptiesTheField()
    {
        bool saved = false;
        // Builds the dialog's content without a page or a dialog, starting from a custom address.
        QuickSearchSettingsDialogContent content(
                SearchEngineConfig{SearchEngineType::custom, u"x"_s, u"https://a/?q=@(q)"_s}, true,
                {}, [&saved] { saved = true; }, {});
        QCOMPARE(content.urlText(), u"https://a/?q=@(q)"_s);
        // Selects by item data, as a user's choice in the list would, while the step back to
        // custom goes through choose(). Both ways must lead to the same state.
        content.engineList()->setCurrentIndex(content.engineList()->findData(u"谷歌"_s));
        QVERIFY(!content.isCustom());
        QVERIFY(content.customSection()->isHidden());
        content.choose(QuickSearchSettingsDialogContent::kCustomEntry);
        QVERIFY(content.isCustom());
        // Leaving the custom entry drops its address, so coming back starts with an empty field
        // and not with the old text.
        QCOMPARE(content.urlText(), QString());
    }

    // An address is stored when, after trimming, it starts with http or https and contains "@(q)"
    // at least once. "@(query)" does not count, because the closing bracket must follow the q.
    void customTemplateRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("trimmed") << u"  https://s.example/?q=@(q) \t"_s
                                 << u"https://s.example/?q=@(q)"_s;
        QTest::newRow("twice") << u"https://s.example/@(q)?q=@(q)"_s
                               << u"https://s.example/@(q)?q=@(q)"_s;
        QTest::newRow("no placeholder") << u"https://s.example/?q="_s << QString();
        QTest::newRow("other braces") << u"https://s.example/?q=@(query)"_s << QString();
        QTest::newRow("blank") << u"   "_s << QString();
        QTest::newRow("file scheme") << u"file:///home/@(q)"_s << QString();
        QTest::newRow("no web scheme") << u"javascript:alert(@(q))"_s << QString();
        QTest::newRow("http") << u"http://s.example/?q=@(q)"_s << u"http://s.example/?q=@(q)"_s;
    }
    void customTemplateRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        RecordingNotifier notifier;
        QList<SearchEngineConfig> saves;
        int closed = 0;
        // Starts on a preset and notes saves and closings through callbacks. The save callback is
        // a coroutine, so the loop has to run after confirm() before the counts are read.
        QuickSearchSettingsDialogContent content(
                SearchEngineConfig::builtInPreset(), false, {}, [&closed] { ++closed; },
                [&saves](SearchEngineConfig config) -> QCoro::Task<> {
                    saves.append(config);
                    co_return;
                });
        // The typed address matters only for the custom entry, so that has to be selected first.
        content.choose(QuickSearchSettingsDialogContent::kCustomEntry);
        content.urlField()->setText(typed);
        content.confirm();
        letStoresRun();
        // A refusal saves nothing, keeps the dialog open, shows one toast and leaves the text
        // exactly as typed, blanks included, so the user can correct it.
        if (stored.isEmpty()) {
            QVERIFY(saves.isEmpty());
            QCOMPARE(closed, 0);
            QCOMPARE(notifier.toasts,
                     QStringList{localizedText(u"search_engine_url_template_hint"_s)});
            QCOMPARE(content.urlText(), typed);
        } else {
            // An accepted address is saved once, in trimmed form, and the dialog closes once.
            QCOMPARE(saves.size(), 1);
            QCOMPARE(saves.first(),
                     (SearchEngineConfig{SearchEngineType::custom, u"自定义搜索引擎"_s, stored}));
            QCOMPARE(closed, 1);
        }
    }

    void presetAndEnglishNameAreStored()
    {
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        page.showQuickSearchSettingsDialog();
        QTRY_VERIFY(page.quickSearchDialog());
        auto *content = page.quickSearchDialog()->findChild<QuickSearchSettingsDialogContent *>();
        content->choose(u"搜狗"_s);
        content->confirmButton()->click();
        QTRY_VERIFY(!page.quickSearchDialog());
        // Reads the engine back from the database and compares all of it with the preset, not just
        // its name.
        QCOMPARE(QCoro::waitFor(db::getQuickSearchEngine(settingDb())),
                 QuickSearchSettingsDialogContent::presets().at(3));

        // Switches the language while the page stays open. The next dialog must still find the
        // stored preset, since its key does not depend on the language.
        setLocale(1);
        page.showQuickSearchSettingsDialog();
        QTRY_VERIFY(page.quickSearchDialog());
        content = page.quickSearchDialog()->findChild<QuickSearchSettingsDialogContent *>();
        QCOMPARE(content->selectedEntry(), u"搜狗"_s);
        content->choose(QuickSearchSettingsDialogContent::kCustomEntry);
        content->urlField()->setText(u"https://s.example/?q=@(q)"_s);
        content->confirmButton()->click();
        QTRY_VERIFY(!page.quickSearchDialog());
        const SearchEngineConfig stored = QCoro::waitFor(db::getQuickSearchEngine(settingDb()));
        // The custom engine's name is taken from the interface language at the time of saving, so
        // it is English here and Chinese in the template test above.
        QCOMPARE(stored.name, u"Custom Search Engine"_s);
        QCOMPARE(stored.type, SearchEngineType::custom);
    }

    void featureScreenshots_data() { hotkeyScreenshots_data(); }
    void featureScreenshots()
    {
        QFETCH(int, locale);
        setLocale(locale);
        HotkeyFixture f;
        FeatureManagerPage page(f.features, settingDb());
        QVERIFY(!testsupport::saveScreenshot(page, u"settings-featureManager"_s, QSize(980, 1400))
                         .isEmpty());
        // Stores a custom engine so that the dialog opens with its address section on show, the
        // fullest form it can take.
        QCoro::waitFor(
                db::saveQuickSearchEngine(settingDb(),
                                          SearchEngineConfig{SearchEngineType::custom, u"x"_s,
                                                             u"https://s.example/?q=@(q)"_s}));
        page.showQuickSearchSettingsDialog();
        QTRY_VERIFY(page.quickSearchDialog());
        QVERIFY(!testsupport::saveScreenshot(*page.quickSearchDialog(),
                                             u"settings-quick-search-dialog"_s)
                         .isEmpty());
        // Closes the dialog before the page and the fixture go out of scope.
        page.quickSearchDialog()->reject();
    }

    // On a dark desktop the settings pages and the tray menu keep the application's one light
    // look, pixel for pixel; only the tray icon follows the system.
    void pagesKeepTheLightLookOnADarkDesktop()
    {
        HotkeyFixture f;
        // The pages and the menu are built before the desktop turns dark, so this checks that
        // existing widgets keep their look through the change.
        HotKeyPage hotkeys(f.features, f.hotkeys);
        FeatureManagerPage features(f.features, settingDb());
        QtTrayIcon tray;
        tray.setContextMenu({TrayMenuItem::row(u"设置"_s, {}), TrayMenuItem::divider(),
                             TrayMenuItem::row(u"退出"_s, {})});
        QMenu *menu = nullptr;
        // The tray icon's menu is found among the application's top-level windows, where the first
        // QMenu is taken. A menu left open by other code could be picked up instead.
        for (QWidget *top : QApplication::topLevelWidgets())
            menu = menu ? menu : qobject_cast<QMenu *>(top);
        QVERIFY(menu);
        const QList<std::pair<QWidget *, QString>> surfaces{
                {&hotkeys, u"settings-hotKey"_s},
                {&features, u"settings-featureManager"_s},
                {menu, u"tray-menu"_s}};
        hotkeys.resize(980, 900);
        features.resize(980, 1400);
        // Draws each surface into an image without showing it. The same steps run before and after
        // the change, so a difference can only come from the desktop.
        const auto render = [&surfaces] {
            QList<QImage> images;
            for (const auto &[surface, name] : surfaces)
                images.append(surface->grab().toImage());
            return images;
        };
        const QList<QImage> light = render();
        // The style sheet is compared as well, so a change to it fails directly and not just
        // through its effect on the pixels.
        const QString sheet = qApp->styleSheet();

        testsupport::DarkDesktop dark;
        QVERIFY(tray.isDarkAppearance());
        QCOMPARE(qApp->styleSheet(), sheet);
        const QList<QImage> shown = render();
        // The surfaces and both image lists share one order, so the index pairs each light picture
        // with its later one, and a failure names the surface.
        for (qsizetype i = 0; i < surfaces.size(); ++i) {
            const auto &[surface, name] = surfaces.at(i);
            QVERIFY(!testsupport::saveScreenshot(*surface, name + u"-dark-desktop"_s).isEmpty());
            QVERIFY2(testsupport::differingPixels(light.at(i), shown.at(i)) == 0, qPrintable(name));
        }
    }

private:
    // Built in initTestCase(), once the application object it needs exists, and released in
    // cleanupTestCase().
    std::unique_ptr<AppTheme> m_theme;
};

TAVOLUNE_TEST(TestUiHotkeyPage)
#include "tst_ui_hotkey_page.moc"
