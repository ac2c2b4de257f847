/*
 * Tests the global hotkeys and the tray icon against a live X server. A hotkey test builds a
 * DesktopHotkeys, whose provider grabs real keys and appends what it hears to runs; xdotool then
 * types on the display and the test waits until runs equals an expected list. That list keeps
 * growing within a test, so each expectation repeats the earlier presses. The tray tests work on
 * QtTrayIcon directly, the last of them with a separate trayer process as host. init() opens a
 * fresh box first, since DesktopHotkeys takes settingDb() while it is being built.
 */
#include "db/setting_db.h"
#include "plugins/qt_tray_icon.h"
#include "plugins/x11_hotkey_registrar.h"
#include "providers/hotkey_provider.h"
#include "support/event_loop_turns.h"
#include "support/fresh_box.h"
#include "support/message_capture.h"
#include "support/test_registry.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

using Run = std::pair<FeatureKey, std::optional<KeyType>>;

// True means xdotool ended normally with code 0 within ten seconds. The key events may still be on
// their way to this process then, so callers wait for the effect with QTRY_COMPARE.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// The modifiers are fixed: key name J gives Ctrl+Alt+J, which the tests type as ctrl+alt+j.
Feature withHotkey(FeatureKey key, const QString &keyName)
{
    Feature feature;
    feature.key = key;
    feature.name = feature_key::name(key);
    feature.defaultHotKeys = HotkeySetting{key, keyName, {u"control"_s, u"alt"_s}};
    return feature;
}

// Hotkeys over the real key grabs of the test desktop.
struct DesktopHotkeys
{
    // The provider's lambdas reach features and runs through this. Both stand before hotkeys so
    // that they are built ahead of it and destroyed after it.
    QList<Feature> features;
    QList<Run> runs;
    std::shared_ptr<X11HotkeyRegistrar> registrar = std::make_shared<X11HotkeyRegistrar>();
    HotkeyProvider hotkeys{settingDb(), registrar, [this] { return features; },
                           [this](const Feature &f, std::optional<KeyType> type) {
                               // A full press adds two entries, keyDown and then keyUp, in the
                               // order they arrive.
                               runs.append({f.key, type});
                           }};

    explicit DesktopHotkeys(QList<Feature> list)
        : features(std::move(list))
    {
        hotkeys.addHotKeyListener();
        // Blocks until the registration attempts are over, so a test can ask isRegistered() right
        // after construction.
        QCoro::waitFor(hotkeys.initHotKeySettings());
    }
    // Waits for the grabs to be given back while the members still exist. Both hotkey tests use
    // Ctrl+Alt+J, so a grab left behind would get in the way of the next one.
    ~DesktopHotkeys() { QCoro::waitFor(hotkeys.unregisterAll()); }
};

class Listener : public TrayListener
{
public:
    int toggles = 0;
    void onTrayIconRightMouseDown() override { ++toggles; }
};

} // namespace

// On the test desktop: key grabs pressed by xdotool, a grab held by another client, the tray.
class TestDesktopHotkeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openFreshBox()); }

    void pressReachesTheFeature()
    {
        DesktopHotkeys desktop(
                {withHotkey(FeatureKey::polish, u"J"_s), withHotkey(FeatureKey::explain, u"K"_s)});
        // Checked ahead of typing, so that a refused grab shows up here and not as a timeout on
        // runs.
        QVERIFY(desktop.hotkeys.isRegistered(FeatureKey::polish));
        const QList<Run> press{{FeatureKey::polish, KeyType::keyDown},
                               {FeatureKey::polish, KeyType::keyUp}};
        const QList<Run> sentinel{{FeatureKey::explain, KeyType::keyDown},
                                  {FeatureKey::explain, KeyType::keyUp}};

        QVERIFY(xdotool({u"key"_s, u"ctrl+alt+j"_s}));
        QTRY_COMPARE(desktop.runs, press);

        // NumLock on: the lock variant of the grab takes the same press.
        QVERIFY(xdotool({u"key"_s, u"Num_Lock"_s}));
        QVERIFY(xdotool({u"key"_s, u"ctrl+alt+j"_s}));
        // Num_Lock toggles, so this second press puts the lock back as it was for the keys typed
        // later.
        QVERIFY(xdotool({u"key"_s, u"Num_Lock"_s}));
        QTRY_COMPARE(desktop.runs, press + press);

        // Presses arrive in order: once the other hotkey's press is in, the ones before it that
        // are not (or no longer) hotkeys have been passed over.
        MessageCapture capture;
        // The capture began after both hotkeys were registered, so the messages about that are not
        // in it and the release is the one line expected.
        QCoro::waitFor(desktop.hotkeys.unregisterHotKey(FeatureKey::polish));
        // Said once the grab is given back.
        QCOMPARE(capture.startingWith(u"⌨️ 全局快捷键"_s),
                 QStringList{u"⌨️ 全局快捷键已释放: Ctrl+Alt+J"_s});
        QVERIFY(xdotool({u"key"_s, u"ctrl+j"_s}));
        QVERIFY(xdotool({u"key"_s, u"ctrl+alt+j"_s}));
        QVERIFY(xdotool({u"key"_s, u"ctrl+alt+k"_s}));
        // Four entries from the two J presses plus two from K make six. Had ctrl+j or the released
        // ctrl+alt+j still counted, its entries would stand before the sentinel and the lists
        // would not match.
        QTRY_COMPARE(desktop.runs, press + press + sentinel);
    }

    void combinationHeldElsewhereFailsQuietly()
    {
        // Another X client takes Ctrl+Alt+L first.
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        // xcb_connect() does not return null on failure; the error is kept in the connection and
        // has to be asked for.
        QVERIFY(!xcb_connection_has_error(other));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        // Keycodes depend on the keyboard mapping, so the code for the letter is looked up on this
        // connection.
        const std::uint8_t keycode = X11HotkeyRegistrar::keycodeOf(other, 'l');
        QVERIFY(keycode != 0);
        const std::uint16_t mask =
                X11HotkeyRegistrar::maskOf(Qt::ControlModifier | Qt::AltModifier);
        // The checked request with xcb_request_check() waits for the server's answer, null meaning
        // success. The grab is therefore in place before DesktopHotkeys tries the same
        // combination.
        xcb_generic_error_t *error =
                xcb_request_check(other,
                                  xcb_grab_key_checked(other, 0, root, mask, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        QVERIFY(!error);

        MessageCapture capture;
        // Registration runs inside this constructor, so the capture has to exist already.
        DesktopHotkeys desktop(
                {withHotkey(FeatureKey::polish, u"L"_s), withHotkey(FeatureKey::explain, u"J"_s)});
        QVERIFY(!desktop.hotkeys.isRegistered(FeatureKey::polish));
        // The refused hotkey keeps its setting; it is merely not registered.
        QCOMPARE(desktop.hotkeys.getHotKeySetting(FeatureKey::polish)->keyName, u"L"_s);
        QVERIFY(desktop.hotkeys.isRegistered(FeatureKey::explain));
        // Only the grab that is in place is said to be.
        QCOMPARE(capture.startingWith(u"⌨️ 全局快捷键"_s),
                 QStringList{u"⌨️ 全局快捷键已就位: Ctrl+Alt+J"_s});

        // The connection lives on and the other hotkey still works.
        QVERIFY(xdotool({u"key"_s, u"ctrl+alt+l"_s}));
        QVERIFY(xdotool({u"key"_s, u"ctrl+alt+j"_s}));
        // The L press belongs to the other client and leaves no entry, so J's two stand alone. The
        // extra parentheses keep the commas of the list from splitting the macro's arguments.
        QTRY_COMPARE(desktop.runs,
                     (QList<Run>{{FeatureKey::explain, KeyType::keyDown},
                                 {FeatureKey::explain, KeyType::keyUp}}));
        for (const QString &line : capture.lines())
            QVERIFY2(!line.contains(u"XCB error"_s), qPrintable(line));
        // The server drops a client's grabs when its connection closes, so no ungrab request is
        // needed.
        xcb_disconnect(other);

        // Once free, the next registration takes it.
        QCoro::waitFor(desktop.hotkeys.registerHotKey(
                HotkeySetting{FeatureKey::polish, u"L"_s, {u"control"_s, u"alt"_s}}));
        QVERIFY(desktop.hotkeys.isRegistered(FeatureKey::polish));
    }

    void trayMenuRowsAndClicks()
    {
        QtTrayIcon tray;
        Listener listener;
        tray.addListener(&listener);
        int chosen = 0;
        tray.setIcon(u":/missing.png"_s); // unreadable: a drawn icon stands in
        QVERIFY(!tray.systemTrayIcon().icon().isNull());
        tray.setContextMenu({TrayMenuItem::row(u"First"_s, [&chosen] { ++chosen; }),
                             TrayMenuItem::divider(), TrayMenuItem::row(u"Rebuild"_s, [&tray] {
                                 tray.setContextMenu({TrayMenuItem::row(u"Only"_s, {})});
                             })});
        QMenu *menu = tray.contextMenu();
        QVERIFY(menu);
        QCOMPARE(tray.systemTrayIcon().contextMenu(), menu);
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), u"First"_s);
        QVERIFY(actions.at(1)->isSeparator());
        actions.at(0)->trigger();
        QCOMPARE(chosen, 1);
        // The actions list holds plain pointers into the old menu and is not used after this; the
        // new rows are read through tray.contextMenu().
        actions.at(2)->trigger(); // replaces the menu from inside its own row
        QCOMPARE(tray.contextMenu()->actions().first()->text(), u"Only"_s);

        // Emitting the signal by hand needs neither a click nor a tray host. The count of 1 below
        // shows that just one of the two reasons reaches the listener.
        Q_EMIT tray.systemTrayIcon().activated(QSystemTrayIcon::Trigger);
        Q_EMIT tray.systemTrayIcon().activated(QSystemTrayIcon::Context);
        QCOMPARE(listener.toggles, 1);

        // A rebuild's remove-and-set keeps the icon docked; a remove alone takes it out.
        tray.destroy();
        tray.setIcon(u":/missing.png"_s);
        // One turn gives a hide put off by destroy() its chance to run; the icon must still be
        // visible afterwards.
        QVERIFY(testsupport::turnEventLoop());
        QVERIFY(tray.systemTrayIcon().isVisible());
        tray.destroy();
        QTRY_VERIFY(!tray.systemTrayIcon().isVisible());
        // listener is declared after tray and so is destroyed before it; it is taken off while
        // both exist.
        tray.removeListener(&listener);
    }

    void openMenuStaysUntilItCloses()
    {
        QtTrayIcon tray;
        tray.setIcon(u":/missing.png"_s);
        tray.setContextMenu({TrayMenuItem::row(u"Before"_s, {})});
        // QPointer turns null if the menu is deleted, so the check after the rebuild fails cleanly
        // instead of touching a dead object.
        QPointer<QMenu> open = tray.contextMenu();
        // popup() returns at once, unlike exec(), which leaves the test free to rebuild the rows
        // while the menu is open.
        open->popup(QPoint(100, 100));
        QTRY_VERIFY(open->isVisible());
        // Rows rebuilt while the user looks at the menu: the open one stays as it is.
        tray.setContextMenu({TrayMenuItem::row(u"After"_s, {})});
        QVERIFY(testsupport::turnEventLoop());
        QVERIFY(open && open->isVisible());
        QCOMPARE(tray.contextMenu(), open.data());
        open->hide();
        // The rows set in the meantime take over after the menu has closed, possibly some event
        // loop turns later, hence the wait.
        QTRY_COMPARE(tray.contextMenu()->actions().first()->text(), u"After"_s);
        QCOMPARE(tray.systemTrayIcon().contextMenu(), tray.contextMenu());
        tray.destroy();
    }

    void iconDocksInATray()
    {
        QProcess trayer;
        trayer.start(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s});
        if (!trayer.waitForStarted(5000))
            QSKIP("no tray host (trayer) on this desktop");
        // A started process is not yet a tray: the host must first announce itself on the display.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(),
                                 testsupport::kLoadedMachineWaitMs);

        QtTrayIcon tray;
        tray.setIcon(u":/missing.png"_s);
        // Not docked before it has a menu: a right click would show nothing.
        QVERIFY(!tray.systemTrayIcon().isVisible());
        tray.setContextMenu({TrayMenuItem::row(u"Settings"_s, {}), TrayMenuItem::divider(),
                             TrayMenuItem::row(u"Exit"_s, {})});
        // isVisible() tells that the icon was asked to show; a valid geometry tells that the host
        // has given it a place.
        QTRY_VERIFY_WITH_TIMEOUT(tray.systemTrayIcon().geometry().isValid(),
                                 testsupport::kLoadedMachineWaitMs);
        QStringList rows;
        for (const QAction *action : tray.contextMenu()->actions())
            rows.append(action->isSeparator() ? u"---"_s : action->text());
        QCOMPARE(rows, (QStringList{u"Settings"_s, u"---"_s, u"Exit"_s}));

        tray.destroy();
        // Checked while trayer still runs, so that the icon's going is the work of destroy() and
        // not of the host's end.
        QTRY_VERIFY(!tray.systemTrayIcon().geometry().isValid());
        trayer.kill();
        trayer.waitForFinished(5000);
    }
};

TAVOLUNE_TEST(TestDesktopHotkeys)

#include "tst_desktop_hotkeys.moc"
