// The real program on the test desktop: a hotkey recorded on the settings page works system-wide.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::activeWindow;
using testsupport::lastTrayMenu;
using testsupport::openTrayMenu;
using testsupport::pressKeys;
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
        // The show-window row is the first below the Zephora panel.
        const QString hotkey = u"ctrl+alt+j"_s;
        QVERIFY2(recordHotkey(u"显示窗口"_s, u"FeatureKey.showWindow"_s, hotkey),
                 qPrintable(m_app->tail()));
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥J)"_s),
                                 e2e::kEventTimeout);
        QVERIFY(!lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s));

        // The new combination hides the settings window, which has the keyboard, and brings it
        // back from anywhere on the desktop, with the keyboard. (Closed, the window would go back
        // to the dismissed welcome route, where the show-window feature shows nothing.)
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), m_x.shownWindowOf(m_app->pid()),
                                  e2e::kEventTimeout);
        QVERIFY(pressHotkey(hotkey));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), e2e::kEventTimeout);
        pressKeys(hotkey);
        QTRY_VERIFY_WITH_TIMEOUT(shown() && activeWindow() == m_x.shownWindowOf(m_app->pid()),
                                 e2e::kEventTimeout);
        // The old combination is given back: it no longer hides the focused window.
        QVERIFY(!testsupport::hotkeyInPlace(*m_app, u"ctrl+alt+s"_s));
        pressKeys(u"ctrl+alt+s"_s);
        QVERIFY(roundTrip());
        QVERIFY(shown());
        m_x.sendDeleteWindow(m_x.shownWindowOf(m_app->pid()));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), e2e::kEventTimeout);
        QVERIFY(m_app->isRunning());
    }
};
TAVOLUNE_TEST(TestE2eHotkeyPage)

#include "tst_e2e_hotkey_page.moc"
