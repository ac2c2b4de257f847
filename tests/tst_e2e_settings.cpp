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
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // rows and options are found by name
    }
    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }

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
    // Opens the settings window from the tray menu and clicks its language row, found by what
    // it says to a screen reader: the language page is built.
    bool reachLanguagePage()
    {
        if (!QTest::qWaitFor([this] { return shown(); }, e2e::kStartTimeout)
            || !QTest::qWaitFor([this] { return e2e::isChineseMenu(lastTrayMenu(*m_app)); },
                                e2e::kEventTimeout))
            return false;
        xcb_window_t icon = 0;
        if (!QTest::qWaitFor([&] { return (icon = trayIconOf(m_x, m_app->pid())) != 0; },
                             e2e::kStartTimeout)
            || !openTrayMenu(m_x, icon, e2e::kEventTimeout))
            return false;
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        if (!QTest::qWaitFor([this] { return m_app->hasLine(u"路由变化: /settings"_s) && shown(); },
                             e2e::kEventTimeout))
            return false;
        return clickOnce(u"语言偏好设置"_s, kLanguagePageLine);
    }

    // Clicks the English option.
    bool chooseEnglish()
    {
        return clickOnce(u"英语"_s, kLanguagePageLine + u"Language Settings"_s);
    }

    // Clicks what is named `name` once; true once the program says `line` once more.
    bool clickOnce(const QString &name, const QString &line)
    {
        const int before = m_app->countLines(line);
        const QRect area = clickShown(name);
        if (area.isEmpty())
            return false;
        if (QTest::qWaitFor([&] { return m_app->countLines(line) > before; }, e2e::kEventTimeout))
            return true;
        qWarning().noquote() << u"a click on"_s << name << area
                             << u"did not take\n"_s + m_x.describeWindowsOf(m_app->pid());
        return false;
    }
};
TAVOLUNE_TEST(TestE2eSettings)

#include "tst_e2e_settings.moc"
