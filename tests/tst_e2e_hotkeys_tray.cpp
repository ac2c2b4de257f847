// The real program on the test desktop: its hotkeys, its window's close button and its tray menu.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::activeWindow;
using testsupport::lastTrayMenu;
using testsupport::pressKeys;
using testsupport::runTool;
using testsupport::trayIconOf;

namespace {

constexpr std::uint32_t kKeysymH = 'h';

} // namespace

class TestE2eHotkeysTray : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(setUpDesktop()); }

    void cleanup()
    {
        endProgram();
        m_x.ungrabAll();
    }

    void closeHidesAndTheHotkeyShowsTheWindow()
    {
        // The first start shows the welcome page.
        QVERIFY(startProgram());
        closeShownWindow();
        // Everything the close brought has been handled: the program is still there.
        QVERIFY(roundTrip());
        QVERIFY(m_app->isRunning());

        // Closing the welcome page dismisses it: from then on a feature brings the window back.
        QVERIFY(pressHotkey(u"ctrl+alt+h"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /clipboard-history"_s),
                                 e2e::kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"ClipboardHistoryPage: 页面已激活"_s),
                                 e2e::kEventTimeout);
        closeShownWindow();

        // The press shows the window with the keyboard, its release does nothing more: one
        // toggle per press.
        QVERIFY(pressHotkey(u"ctrl+alt+s"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown() && activeWindow() == m_x.shownWindowOf(m_app->pid()),
                                 e2e::kEventTimeout);
        QVERIFY(roundTrip());
        QVERIFY(m_app->isRunning());
        QVERIFY(shown());

        // A second press, with the window focused, hides it again.
        pressKeys(u"ctrl+alt+s"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), e2e::kEventTimeout);
        QVERIFY(m_app->isRunning());
    }

    void combinationHeldElsewhereIsNamedInTheMenu()
    {
        // Another application holds the clipboard-history combination before the start.
        QVERIFY(m_x.grabKey(kKeysymH, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        QVERIFY(startProgram());
        QVERIFY(hotkeysRegistered());
        const QString home = m_app->homeDirectory();

        // The menu's row of the feature says that the combination does not work; the others
        // show theirs as they are.
        QTRY_VERIFY2_WITH_TIMEOUT(
                lastTrayMenu(*m_app).contains(u"剪贴板历史  (⌃⌥H 被其他程序占用)"_s),
                qPrintable(lastTrayMenu(*m_app).join(u'|')), e2e::kEventTimeout);
        QCOMPARE(lastTrayMenu(*m_app).join(u'|').count(u"被其他程序占用"_s), 1);

        // The press reaches the other holder; the program shows nothing and keeps running, and
        // its other hotkeys work: the show-window key hides the window, which the start showed
        // with the keyboard.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), m_x.shownWindowOf(m_app->pid()),
                                  e2e::kEventTimeout);
        pressKeys(u"ctrl+alt+h"_s);
        QVERIFY(pressHotkey(u"ctrl+alt+s"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), e2e::kEventTimeout);
        QVERIFY(roundTrip());
        QVERIFY(m_app->isRunning());
        QVERIFY2(!m_app->hasLine(u"/clipboard-history"_s), qPrintable(m_app->tail()));

        // The refusal is not stored: once the combination is free, the next start registers it.
        m_app->stop();
        m_x.ungrabAll();
        QVERIFY(m_app->start(m_service.baseUrl()));
        QCOMPARE(m_app->homeDirectory(), home);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kStartTimeout);
        QVERIFY(hotkeysRegistered());
        QVERIFY(pressHotkey(u"ctrl+alt+h"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /clipboard-history"_s),
                                 e2e::kEventTimeout);
        QVERIFY2(lastTrayMenu(*m_app).contains(u"剪贴板历史  (⌃⌥H)"_s),
                 qPrintable(lastTrayMenu(*m_app).join(u'|')));
    }

    void trayDocksAndItsMenuRunsFeatures()
    {
        QVERIFY(startTray());
        QVERIFY(startProgram());

        // Docked: the icon's window is embedded in the tray.
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconOf(m_x, m_app->pid())) != 0, e2e::kStartTimeout);
        // The desktop's light appearance shows the white logo: the middle of its light tile is
        // the dark bubbles (a missing image would show a drawn white circle there).
        const QRect iconArea = m_x.geometry(icon);
        const auto darkMiddle = [&iconArea] {
            const QImage shot = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, iconArea.x(), iconArea.y(),
                                                     iconArea.width(), iconArea.height())
                                        .toImage();
            int dark = 0;
            int all = 0;
            for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y) {
                for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) {
                    ++all;
                    dark += shot.pixelColor(x, y).lightness() < 64;
                }
            }
            return all > 0 && dark * 5 > all;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(darkMiddle(), qPrintable(m_x.describeWindowsOf(m_app->pid())),
                                  e2e::kEventTimeout);

        // The rows in their order: account, features with their hotkeys, show window, notices,
        // settings, exit.
        // The first build comes before the hotkeys are read; wait for the one that shows them.
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s),
                                 e2e::kEventTimeout);
        const QStringList rows = lastTrayMenu(*m_app);
        QVERIFY2(rows.size() >= 10, qPrintable(rows.join(u'|')));
        const QStringList tail = rows.mid(rows.size() - 6);
        QCOMPARE(tail.at(0), u"-"_s);
        QVERIFY2(tail.at(1).startsWith(u"消息通知"_s), qPrintable(tail.at(1)));
        QCOMPARE(tail.mid(2), (QStringList{u"-"_s, u"设置"_s, u"-"_s, u"退出"_s}));
        QCOMPARE(rows.at(1), u"-"_s); // after the account row
        QVERIFY2(rows.at(0) == u"登录"_s || rows.at(0) == u"登录中..."_s
                         || rows.at(0) == u"基本信息"_s,
                 qPrintable(rows.at(0)));
        // The show-window row has its hint without blanks; other features two blanks first.
        QVERIFY2(rows.at(rows.size() - 7).endsWith(u"(⌃⌥S)"_s), qPrintable(rows.join(u'|')));
        QVERIFY(!rows.at(rows.size() - 7).contains(u"  ("_s));
        const auto clipboardRow = std::find_if(rows.cbegin(), rows.cend(), [](const QString &r) {
            return r.endsWith(u"  (⌃⌥H)"_s);
        });
        QVERIFY2(clipboardRow != rows.cend(), qPrintable(rows.join(u'|')));
        const auto zephoraRow = std::find_if(rows.cbegin(), rows.cend(), [](const QString &r) {
            return r.endsWith(u"  (⌃⌥Space)"_s);
        });
        QVERIFY2(zephoraRow != rows.cend(), qPrintable(rows.join(u'|')));
        QVERIFY(zephoraRow < clipboardRow); // the registry's order

        // A right click opens the menu; the keyboard picks the clipboard-history row.
        const qsizetype before = std::count_if(rows.cbegin(), clipboardRow,
                                               [](const QString &r) { return r != u"-"_s; });
        QVERIFY(openTrayMenu(icon));
        for (qsizetype i = 0; i <= before; ++i)
            pressKeys(u"Down"_s);
        pressKeys(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /clipboard-history"_s),
                                 e2e::kEventTimeout);

        // The last row ends the program, with success.
        QVERIFY(openTrayMenu(icon));
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        QVERIFY(m_app->process().waitForFinished(e2e::kStartTimeout));
        QCOMPARE(m_app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->process().exitCode(), 0);
    }

    void rightClickInTheBackgroundOpensTheMenuOnly()
    {
        QVERIFY(startTray());
        QVERIFY(startProgram());
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconOf(m_x, m_app->pid())) != 0, e2e::kStartTimeout);
        QVERIFY(hotkeysRegistered());
        // The welcome page closed: the program is in the background with no window.
        closeShownWindow();

        for (int round = 0; round < 3; ++round) {
            QVERIFY(openTrayMenu(icon));
            // The menu stays open once the click is handled whole; the window stays as it was.
            QVERIFY(roundTrip());
            QVERIFY2(!shown(), qPrintable(m_x.describeWindowsOf(m_app->pid())));
            QVERIFY2(menuShown(), qPrintable(m_x.describeWindowsOf(m_app->pid())));
            pressKeys(u"Escape"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!menuShown(), e2e::kEventTimeout);
            QVERIFY(roundTrip());
            QVERIFY(!shown());
        }
    }

private:
    // An override-redirect window of the program on screen: its tray menu. It has the program's
    // title too; only the window manager's lack of care tells it from the window.
    bool menuShown()
    {
        for (const xcb_window_t window : m_x.viewableTopLevels()) {
            if (m_x.windowClass(window).contains("tavolune") && !m_x.isManagedNormal(window))
                return true;
        }
        return false;
    }

    // The menu shows the hotkeys once they were read; their grabs are made right after.
    bool hotkeysRegistered()
    {
        return QTest::qWaitFor(
                [this] { return lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s); },
                e2e::kEventTimeout);
    }

    // The window manager's close button on the window that is shown.
    void closeShownWindow()
    {
        QVERIFY(shown());
        QVERIFY(closeWindow());
    }

    // A right click on the icon; true once the popup of the program is on screen.
    bool openTrayMenu(xcb_window_t icon)
    {
        if (testsupport::openTrayMenu(m_x, icon, e2e::kEventTimeout))
            return true;
        qWarning().noquote() << u"icon at"_s << m_x.geometry(icon)
                             << u"\n"_s + m_x.describeWindowsOf(m_app->pid());
        return false;
    }
};
TAVOLUNE_TEST(TestE2eHotkeysTray)

#include "tst_e2e_hotkeys_tray.moc"
