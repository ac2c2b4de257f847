// The real program on the test desktop: the interface language switched on the settings window.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::clickAt;
using testsupport::lastTrayMenu;
using testsupport::openTrayMenu;
using testsupport::pressKeys;
using testsupport::trayIconOf;

namespace {

const QString kLanguagePageLine = u"🌐 LanguageSettingsPage: "_s;
} // namespace

class TestE2eSettings : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(setUpDesktop()); }

    void cleanup() { endProgram(80); }

    void englishRewritesTrayAndTexts()
    {
        QVERIFY(startTray());
        QVERIFY(startProgram());
        QVERIFY(reachLanguagePage());
        QVERIFY2(m_app->hasLine(kLanguagePageLine + u"语言偏好设置"_s), qPrintable(m_app->tail()));

        QVERIFY(chooseEnglish());
        // The page's texts and the tray menu's rows, features included, are English now.
        QTRY_VERIFY_WITH_TIMEOUT(e2e::isEnglishMenu(lastTrayMenu(*m_app)), e2e::kEventTimeout);
        const QStringList rows = lastTrayMenu(*m_app);
        QVERIFY2(rows.at(rows.size() - 5).startsWith(u"Notice"_s), qPrintable(rows.join(u'|')));
        QVERIFY2(rows.at(0) == u"Login"_s || rows.at(0) == u"Logging in..."_s
                         || rows.at(0) == u"Basic Info"_s,
                 qPrintable(rows.join(u'|')));
        QVERIFY(m_app->isRunning());
    }

private:
    // Opens the settings window from the tray menu and clicks up the navigation from its bottom
    // until the language page is built; gives the height the click landed at, 0 when it failed.
    int reachLanguagePage()
    {
        if (!QTest::qWaitFor([this] { return shown(); }, e2e::kStartTimeout)
            || !QTest::qWaitFor([this] { return e2e::isChineseMenu(lastTrayMenu(*m_app)); },
                                e2e::kEventTimeout))
            return 0;
        xcb_window_t icon = 0;
        if (!QTest::qWaitFor([&] { return (icon = trayIconOf(m_x, m_app->pid())) != 0; },
                             e2e::kStartTimeout)
            || !openTrayMenu(m_x, icon, e2e::kEventTimeout))
            return 0;
        // The settings row is the second from the end.
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        if (!QTest::qWaitFor([this] { return m_app->hasLine(u"路由变化: /settings"_s); },
                             e2e::kEventTimeout)
            || !QTest::qWaitFor([this] { return shown(); }, e2e::kEventTimeout))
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
};
TAVOLUNE_TEST(TestE2eSettings)

#include "tst_e2e_settings.moc"
