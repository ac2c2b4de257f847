// The real program on the test desktop: its hotkeys, its window's close button and its tray menu.
#include "support/app_process.h"
#include "support/desktop_driver.h"
#include "support/e2e_values.h"
#include "support/fake_service.h"
#include "support/test_registry.h"
#include "support/x_client.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::AppProcess;
using testsupport::lastTrayMenu;
using testsupport::pressKeys;
using testsupport::runTool;
using testsupport::TrayHost;
using testsupport::trayIconOf;
using testsupport::XClient;

namespace {

constexpr std::uint32_t kKeysymH = 'h';

} // namespace

class TestE2eHotkeysTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        qputenv("TAVOLUNE_PAYLOAD_KEY", e2e::kPayloadKey);
        QVERIFY(m_service.listen());
        QVERIFY(m_x.ok());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_app)
            qWarning().noquote() << u"program output:\n"_s + m_app->tail(60);
        m_app.reset();
        m_x.ungrabAll();
        m_tray.stop();
    }

    void closeHidesAndTheHotkeyShowsTheWindow()
    {
        QVERIFY(startAndWaitForWindow());
        closeWindow();
        QVERIFY(!m_app->process().waitForFinished(300));
        QVERIFY(m_app->isRunning());

        // Closing the welcome page dismisses it: from then on a feature brings the window back.
        pressKeys(u"ctrl+alt+h"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /clipboard-history"_s),
                                 e2e::kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kEventTimeout);
        // The page shows the window again after its first frame: close only once it is active.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"ClipboardHistoryPage: 页面已激活"_s),
                                 e2e::kEventTimeout);
        closeWindow();

        // The press shows the window, its release does nothing more: one toggle per press.
        pressKeys(u"ctrl+alt+s"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kEventTimeout);
        QVERIFY(!m_app->process().waitForFinished(500));
        QVERIFY(shown());

        // A second press, with the window focused, hides it again.
        pressKeys(u"ctrl+alt+s"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), e2e::kEventTimeout);
        QVERIFY(m_app->isRunning());
    }

    void combinationHeldElsewhereFailsQuietly()
    {
        // Another application holds the clipboard-history combination before the start.
        QVERIFY(m_x.grabKey(kKeysymH, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        QVERIFY(startAndWaitForWindow());
        QVERIFY(hotkeysRegistered());
        const QString home = m_app->homeDirectory();

        // The press reaches the other holder; the program shows nothing and keeps running, and
        // its other hotkeys work: the show-window key focuses, then hides the window.
        pressKeys(u"ctrl+alt+h"_s);
        pressKeys(u"ctrl+alt+s"_s);
        if (!QTest::qWaitFor([this] { return !shown(); }, 5000))
            pressKeys(u"ctrl+alt+s"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), e2e::kEventTimeout);
        QVERIFY(m_app->isRunning());
        QVERIFY2(!m_app->hasLine(u"/clipboard-history"_s), qPrintable(m_app->tail()));

        // The refusal is not stored: once the combination is free, the next start registers it.
        m_app->stop();
        m_x.ungrabAll();
        QVERIFY(m_app->start(m_service.baseUrl()));
        QCOMPARE(m_app->homeDirectory(), home);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kStartTimeout);
        QVERIFY(hotkeysRegistered());
        QVERIFY(pressUntil(u"ctrl+alt+h"_s,
                           [this] { return m_app->hasLine(u"路由变化: /clipboard-history"_s); }));
    }

    void trayDocksAndItsMenuRunsFeatures()
    {
        QVERIFY(m_tray.start(m_x, e2e::kEventTimeout));
        QVERIFY(startAndWaitForWindow());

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

private:
    bool startAndWaitForWindow()
    {
        m_app = std::make_unique<AppProcess>();
        if (!m_app->start(m_service.baseUrl()))
            return false;
        // The first start shows the welcome page.
        return QTest::qWaitFor([this] { return shown(); }, e2e::kStartTimeout);
    }

    bool shown() { return m_x.shownWindowOf(m_app->pid()) != 0; }

    // The menu shows the hotkeys once they were read; their grabs are made right after.
    bool hotkeysRegistered()
    {
        return QTest::qWaitFor(
                [this] { return lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s); },
                e2e::kEventTimeout);
    }

    // Presses again while nothing happens: a press may come before the grab is in place.
    bool pressUntil(const QString &keys, const std::function<bool()> &happened)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            pressKeys(keys);
            if (QTest::qWaitFor(happened, 4000))
                return true;
        }
        return false;
    }

    // The window manager's close button.
    void closeWindow()
    {
        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        QVERIFY(window);
        // A page that is still setting itself up shows the window once more after a close that
        // came first: close again then.
        for (int attempt = 0; attempt < 3 && shown(); ++attempt) {
            m_x.sendDeleteWindow(m_x.shownWindowOf(m_app->pid()));
            (void)QTest::qWaitFor([this] { return !shown(); }, e2e::kEventTimeout);
            QTest::qWait(300);
        }
        QVERIFY(!shown());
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

    FakeService m_service;
    XClient m_x;
    TrayHost m_tray;
    std::unique_ptr<AppProcess> m_app;
};
TAVOLUNE_TEST(TestE2eHotkeysTray)

#include "tst_e2e_hotkeys_tray.moc"
