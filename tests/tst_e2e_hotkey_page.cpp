// The real program on the test desktop: a hotkey recorded on the settings page works system-wide.
#include "support/app_process.h"
#include "support/desktop_driver.h"
#include "support/fake_service.h"
#include "support/test_registry.h"
#include "support/x_client.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::AppProcess;
using testsupport::clickAt;
using testsupport::lastTrayMenu;
using testsupport::openTrayMenu;
using testsupport::pressKeys;
using testsupport::trayIconOf;
using testsupport::XClient;

namespace {

constexpr int kStartTimeout = 60000;
constexpr int kEventTimeout = 20000;

constexpr const char *kPayloadKey =
        "3f2a1b0c9d8e7f60514233241506f7e8d9cabbacddeeff00112233445566778a";

} // namespace

class TestE2eHotkeyPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        qputenv("TAVOLUNE_PAYLOAD_KEY", kPayloadKey);
        QVERIFY(m_service.listen());
        QVERIFY(m_x.ok());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_app)
            qWarning().noquote() << u"program output:\n"_s + m_app->tail(60);
        m_app.reset();
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.kill();
            m_tray.waitForFinished(5000);
        }
    }

    void recordedHotkeyRunsItsFeature()
    {
        m_tray.start(u"trayer"_s,
                     {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s,
                      u"request"_s, u"--height"_s, u"32"_s, u"--SetDockType"_s, u"true"_s});
        QVERIFY(m_tray.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_x.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0, kEventTimeout);
        m_app = std::make_unique<AppProcess>();
        QVERIFY(m_app->start(m_service.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kStartTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s),
                                 kEventTimeout);

        // The menu's settings row (above the separator and the exit row) opens the settings
        // window on the hotkey page.
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconOf(m_x, m_app->pid())) != 0, kStartTimeout);
        QVERIFY(openTrayMenu(m_x, icon, kEventTimeout));
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /settings"_s), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kEventTimeout);
        // The window takes the settings size once the layout is on screen.
        QTest::qWait(2000);

        // The recorders sit at the right end of the rows: step down that column until the
        // show-window row (the first below the Zephora panel) records.
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        const int x = window.right() - 140;
        bool recording = false;
        for (int y = window.top() + 120; y < window.bottom() - 20 && !recording; y += 16) {
            clickAt({x, y});
            // Long enough for a busy machine: a click on the row whose answer came late was
            // followed by one on the next row, which then took the keys.
            recording = QTest::qWaitFor(
                    [this] { return m_app->hasLine(u"开始录制 FeatureKey.showWindow"_s); }, 1500);
        }
        QVERIFY2(recording, qPrintable(m_app->tail()));
        // The recording suspends the grabs; the keys reach the recorder.
        QTest::qWait(300);
        pressKeys(u"ctrl+alt+j"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"快捷键已保存 FeatureKey.showWindow"_s),
                                 kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥J)"_s),
                                 kEventTimeout);
        QVERIFY(!lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s));

        // Closing the settings window hides it; the new combination brings the window back from
        // anywhere on the desktop, and hides it again.
        m_x.sendDeleteWindow(m_x.shownWindowOf(m_app->pid()));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), kEventTimeout);
        QVERIFY(pressUntil(u"ctrl+alt+j"_s, [this] { return shown(); }));
        QVERIFY(pressUntil(u"ctrl+alt+j"_s, [this] { return !shown(); }));
        // The old combination is given back.
        pressKeys(u"ctrl+alt+s"_s);
        QVERIFY(!QTest::qWaitFor([this] { return shown(); }, 2000));
        QVERIFY(m_app->isRunning());
    }

private:
    bool shown() { return m_x.shownWindowOf(m_app->pid()) != 0; }

    bool pressUntil(const QString &keys, const std::function<bool()> &happened)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            pressKeys(keys);
            if (QTest::qWaitFor(happened, 4000))
                return true;
        }
        return false;
    }

    FakeService m_service;
    XClient m_x;
    QProcess m_tray;
    std::unique_ptr<AppProcess> m_app;
};
TAVOLUNE_TEST(TestE2eHotkeyPage)

#include "tst_e2e_hotkey_page.moc"
