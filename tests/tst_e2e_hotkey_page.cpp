// The real program on the test desktop: a hotkey recorded on the settings page works system-wide.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::lastTrayMenu;
using testsupport::openTrayMenu;
using testsupport::pressKeys;
using testsupport::recordHotkey;
using testsupport::trayIconOf;

class TestE2eHotkeyPage : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // the hotkey recorders are found by name
    }
    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }

    void cleanup() { endProgram(); }

    void recordedHotkeyRunsItsFeature()
    {
        QVERIFY(startTray());
        // The first window is made anew once while it starts: it can vanish again for a moment.
        QVERIFY(startProgram());
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s),
                                 e2e::kEventTimeout);

        // The menu's settings row (above the separator and the exit row) opens the settings
        // window on the hotkey page.
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconOf(m_x, m_app->pid())) != 0, e2e::kStartTimeout);
        QVERIFY(openTrayMenu(m_x, icon, e2e::kEventTimeout));
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /settings"_s), e2e::kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kEventTimeout);
        // The show-window row is the first below the Zephora panel; ctrl+alt+j, unless a slow run
        // moved the recording on to another row.
        const QString hotkey = recordHotkey(*m_app, u"显示窗口"_s, u"FeatureKey.showWindow"_s,
                                            {u"j"_s, u"k"_s, u"l"_s});
        QVERIFY2(!hotkey.isEmpty(), qPrintable(m_app->tail()));
        const QString hint = u"(⌃⌥"_s + hotkey.right(1).toUpper() + u")"_s;
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(hint),
                                 e2e::kEventTimeout);
        QVERIFY(!lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s));

        // The new combination hides the settings window and brings it back from anywhere on the
        // desktop. (Closed, the window would go back to the dismissed welcome route, where the
        // show-window feature shows nothing.)
        QVERIFY(pressUntil(hotkey, [this] { return !shown(); }));
        QVERIFY(pressUntil(hotkey, [this] { return shown(); }));
        // The old combination is given back: it no longer hides the focused window.
        pressKeys(u"ctrl+alt+s"_s);
        QVERIFY(!QTest::qWaitFor([this] { return !shown(); }, 2000));
        m_x.sendDeleteWindow(m_x.shownWindowOf(m_app->pid()));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), e2e::kEventTimeout);
        QVERIFY(m_app->isRunning());
    }
};
TAVOLUNE_TEST(TestE2eHotkeyPage)

#include "tst_e2e_hotkey_page.moc"
