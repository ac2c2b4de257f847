// The real program on the test desktop: the interface language switched on the settings window.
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
using testsupport::TrayHost;
using testsupport::trayIconOf;
using testsupport::XClient;

namespace {

// The ASan build starts slowly; every wait ends as soon as its condition holds.
constexpr int kStartTimeout = 60000;
constexpr int kEventTimeout = 20000;
constexpr const char *kPayloadKey =
        "3f2a1b0c9d8e7f60514233241506f7e8d9cabbacddeeff00112233445566778a";

const QString kLanguagePageLine = u"🌐 LanguageSettingsPage: "_s;
bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// A complete menu (its hotkeys read) whose fixed rows end it in the given language.
bool isMenuIn(const QStringList &rows, const QString &settings, const QString &exit)
{
    return rows.join(u'|').contains(u"(⌃⌥S)"_s) && rows.size() >= 4
            && rows.mid(rows.size() - 4) == QStringList{u"-"_s, settings, u"-"_s, exit};
}

bool isEnglishMenu(const QStringList &rows)
{
    return isMenuIn(rows, u"Settings"_s, u"Exit"_s)
            && std::none_of(rows.cbegin(), rows.cend(), hasChinese);
}

bool isChineseMenu(const QStringList &rows)
{
    return isMenuIn(rows, u"设置"_s, u"退出"_s);
}

} // namespace

class TestE2eSettings : public QObject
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
            qWarning().noquote() << u"program output:\n"_s + m_app->tail(80);
        m_app.reset();
        m_tray.stop();
    }

    void englishRewritesTrayAndTexts()
    {
        QVERIFY(startTray());
        m_app = std::make_unique<AppProcess>();
        QVERIFY(m_app->start(m_service.baseUrl()));
        QVERIFY(reachLanguagePage());
        QVERIFY2(m_app->hasLine(kLanguagePageLine + u"语言偏好设置"_s), qPrintable(m_app->tail()));

        QVERIFY(chooseEnglish());
        // The page's texts and the tray menu's rows, features included, are English now.
        QTRY_VERIFY_WITH_TIMEOUT(isEnglishMenu(lastTrayMenu(*m_app)), kEventTimeout);
        const QStringList rows = lastTrayMenu(*m_app);
        QVERIFY2(rows.at(rows.size() - 5).startsWith(u"Notice"_s), qPrintable(rows.join(u'|')));
        QVERIFY2(rows.at(0) == u"Login"_s || rows.at(0) == u"Logging in..."_s
                         || rows.at(0) == u"Basic Info"_s,
                 qPrintable(rows.join(u'|')));
        QVERIFY(m_app->isRunning());
    }

private:
    bool startTray() { return m_tray.start(m_x, kEventTimeout); }

    bool shown() { return m_x.shownWindowOf(m_app->pid()) != 0; }

    // Opens the settings window from the tray menu and clicks up the navigation from its bottom
    // until the language page is built; gives the height the click landed at, 0 when it failed.
    int reachLanguagePage()
    {
        if (!QTest::qWaitFor([this] { return shown(); }, kStartTimeout)
            || !QTest::qWaitFor([this] { return isChineseMenu(lastTrayMenu(*m_app)); },
                                kEventTimeout))
            return 0;
        xcb_window_t icon = 0;
        if (!QTest::qWaitFor([&] { return (icon = trayIconOf(m_x, m_app->pid())) != 0; },
                             kStartTimeout)
            || !openTrayMenu(m_x, icon, kEventTimeout))
            return 0;
        // The settings row is the second from the end.
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        if (!QTest::qWaitFor([this] { return m_app->hasLine(u"路由变化: /settings"_s); },
                             kEventTimeout)
            || !QTest::qWaitFor([this] { return shown(); }, kEventTimeout))
            return 0;
        // The window takes the settings size once the layout is on screen.
        QTest::qWait(2000);
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        // Below the rows are the version box and the margins.
        for (int y = window.bottom() - 60; y > window.top() + 60; y -= 16) {
            const int before = m_app->countLines(kLanguagePageLine);
            clickAt({window.left() + 110, y});
            if (QTest::qWaitFor([&] { return m_app->countLines(kLanguagePageLine) > before; }, 600))
                return y;
        }
        qWarning().noquote() << m_x.describeWindowsOf(m_app->pid());
        return 0;
    }

    // Clicks down the language page until the English option takes.
    bool chooseEnglish()
    {
        const QString english = kLanguagePageLine + u"Language Settings"_s;
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        const int x = window.left() + 220 + (window.width() - 220) / 2;
        for (int y = window.top() + 60; y < window.bottom() - 20; y += 16) {
            clickAt({x, y});
            if (QTest::qWaitFor([&] { return m_app->hasLine(english); }, 600))
                return true;
        }
        return false;
    }

    FakeService m_service;
    XClient m_x;
    TrayHost m_tray;
    std::unique_ptr<AppProcess> m_app;
};
TAVOLUNE_TEST(TestE2eSettings)

#include "tst_e2e_settings.moc"
