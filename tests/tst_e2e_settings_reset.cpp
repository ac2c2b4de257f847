// The real program on the test desktop: the full reset on the general settings page restarts the
// program in Chinese, drops the stored settings and keeps the user's data.
#include "db/favorite_db.h"
#include "db/key_value_box.h"
#include "models/favorite_translation.h"
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using testsupport::endProcess;
using testsupport::lastTrayMenu;
using testsupport::parentProcessOf;
using testsupport::pressKeys;
using testsupport::processAlive;
using testsupport::programsWithHome;
using testsupport::trayIconOf;

namespace {

FavoriteTranslation sampleFavorite()
{
    FavoriteTranslation favorite;
    favorite.id = u"e2e-favorite-1"_s;
    favorite.originalText = u"lighthouse"_s;
    favorite.translatedText = u"灯塔"_s;
    favorite.sourceLanguage = u"en"_s;
    favorite.targetLanguage = u"zh"_s;
    favorite.engineId = u"engine-1"_s;
    favorite.engineName = u"Engine"_s;
    favorite.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    return favorite;
}

// The user's data in the box, which the reset keeps as it is.
QList<std::pair<QString, Json>> keptRecords()
{
    return {{FavoriteDb::keyOf(sampleFavorite().id), sampleFavorite().toJson()},
            {u"read-notice-ids"_s, Json(std::string(R"(["notice-7"])"))},
            {u"qr-code-history"_s, Json(std::string(R"([{"content":"https://example.org"}])"))}};
}

QList<std::pair<QString, Json>> droppedRecords()
{
    return {{u"quick-search-engine"_s,
             Json(std::string(
                     R"json({"type":1,"name":"Mine","urlTemplate":"https://example.org/?q=@(q)"})json"))},
            {u"learning-mode-settings"_s, Json(std::string(R"({"enabled":true})"))},
            {u"fab-position_home"_s, Json(std::string(R"({"dx":10,"dy":20})"))},
            {u"kEngineCollapsedKey"_s, Json(std::string(R"({"engine-1":"1"})"))},
            {u"last-polish-mode"_s, Json(2)},
            // Launch at login off: the first program removes its autostart entry.
            {u"auto-launch-enabled"_s, Json(false)}};
}

} // namespace

class TestE2eSettingsReset : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                "1"); // the row and the button are found by name
    }
    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }

    void cleanup()
    {
        if (m_app && m_app->isRunning())
            ::kill(pid_t(m_app->pid()), SIGCONT); // never left held
        // A failed test shows the program's last lines, also those it wrote at its end.
        if (QTest::currentTestFailed() && m_app)
            m_app->stop();
        if (m_restarted > 0)
            endProcess(m_restarted);
        m_restarted = 0;
        endProgram(80);
    }

    void resetRestartsInChineseKeepingTheUsersData()
    {
        QVERIFY(startTray());
        newProgram();
        const QString boxDirectory = m_app->dataDirectory() + u"/box"_s;
        QVERIFY(QDir().mkpath(boxDirectory));
        {
            auto box = KeyValueBox::open(boxDirectory, KeyValueBox::kDefaultMapSize);
            QVERIFY(box);
            for (const auto &[key, value] : keptRecords() + droppedRecords())
                QVERIFY((*box)->put(key, value));
        }
        // English chosen before, and an update the user chose to skip.
        {
            QSettings preferences(preferencesFile(), QSettings::IniFormat);
            preferences.setValue(u"locale_languageCode"_s, u"en"_s);
            preferences.setValue(u"locale_countryCode"_s, u"US"_s);
            preferences.setValue(u"ignored_update_version"_s, u"9.9.9"_s);
        }
        m_app->followOutputFile();
        QVERIFY(startProgram());
        const qint64 first = m_app->pid();
        QTRY_VERIFY_WITH_TIMEOUT(e2e::isEnglishMenu(lastTrayMenu(*m_app)), e2e::kEventTimeout);
        // The program names its device at start.
        QString deviceId;
        QTRY_VERIFY_WITH_TIMEOUT(!(deviceId = QSettings(preferencesFile(), QSettings::IniFormat)
                                                      .value(u"device_id"_s)
                                                      .toString())
                                          .isEmpty(),
                                 e2e::kEventTimeout);

        QVERIFY(openSettings());
        QVERIFY(openGeneralPage(u"General Settings"_s));
        QVERIFY(openResetDialog(u"Restore Default Settings"_s, u"Reset All Settings"_s));
        QVERIFY2(!QFileInfo::exists(autostartEntry()), "launch at login was on before the reset");
        const qsizetype englishLines = m_app->lines().size();
        // The dialog puts the keyboard on its cancel button (a stray Return cancels): the user
        // goes on to the confirming one.
        pressKeys(u"Tab"_s);
        pressKeys(u"Return"_s);

        // The first program is held up once its successor runs, as a slow end holds it on a
        // loaded machine: the successor must not take the hotkeys or the port before it is gone.
        QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QList<qint64> running = programsWithHome(m_app->homeDirectory());
                             // A detached start forks twice: the first fork, still the first
                             // program's child, is only on its way to the successor. A child
                             // of another program listed here (a fork not yet turned into the
                             // command it runs) is not the successor either.
                             // A process gone between the listing and the look at its parent
                             // has no parent to judge by.
                             for (const qint64 pid : running) {
                                 const qint64 parent = parentProcessOf(pid);
                                 if (pid != first && parent > 0 && parent != first
                                     && !running.contains(parent) && processAlive(pid))
                                     m_restarted = pid;
                             }
                             return m_restarted != 0 || !m_app->isRunning();
                         },
                         e2e::kStartTimeout),
                 qPrintable(m_app->tail()));
        QVERIFY2(m_restarted != 0 && ::kill(pid_t(first), SIGSTOP) == 0,
                 "the first program ended before its successor could be seen");
        // Held while it still holds the profile's lock, the first program keeps its successor
        // waiting, which takes nothing until then and says so. (A first program that let go of
        // the lock before it was held leaves its successor nothing to wait for.)
        if (holdsAFileLock(first)) {
            const QString waiting = u"single instance: the previous program (%1) is still ending; "
                                    "waiting for it"_s.arg(first);
            QTRY_VERIFY2_WITH_TIMEOUT(m_app->hasLine(waiting), qPrintable(m_app->tail()),
                                      e2e::kStartTimeout);
            QVERIFY(!shownWindowOf(m_restarted));
        }
        QVERIFY(::kill(pid_t(first), SIGCONT) == 0);

        // The first program ends with success after starting its successor on the same profile.
        QVERIFY2(m_app->process().waitForFinished(e2e::kStartTimeout), qPrintable(m_app->tail()));
        QCOMPARE(m_app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->process().exitCode(), 0);
        QCOMPARE(programsWithHome(m_app->homeDirectory()), QList<qint64>{m_restarted});

        // It is back, window and tray, in Chinese: the reset dropped the chosen language.
        QTRY_VERIFY_WITH_TIMEOUT(shownWindowOf(m_restarted), e2e::kStartTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::isChineseMenu(lastTrayMenu(*m_app, englishLines)),
                                 e2e::kStartTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(trayIconOf(m_x, m_restarted) != 0, e2e::kEventTimeout);
        // Launch at login takes its default again, which is on.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(autostartEntry()), e2e::kEventTimeout);
        // Its hotkeys work: the first program let go of them. Closing the welcome page dismisses
        // it, so a feature's key brings the window back first; then, closed again away from the
        // welcome page, the show-window key does.
        QVERIFY(closeWindowOf(m_restarted));
        const qsizetype beforeKeys = m_app->lines().size();
        QVERIFY2(pressHotkey(u"ctrl+alt+h"_s), qPrintable(m_app->tail()));
        QTRY_VERIFY2_WITH_TIMEOUT(m_app->lines().mid(beforeKeys)
                                                  .join(u'\n')
                                                  .contains(u"路由变化: /clipboard-history"_s)
                                          && shownWindowOf(m_restarted),
                                  qPrintable(m_app->tail()), e2e::kEventTimeout);
        QVERIFY(closeWindowOf(m_restarted));
        QVERIFY(pressHotkey(u"ctrl+alt+s"_s));
        QVERIFY2(QTest::qWaitFor([this] { return shownWindowOf(m_restarted); }, e2e::kEventTimeout),
                 qPrintable(m_app->tail()));
        // Its local server listens on the port the first one had.
        QVERIFY(roundTrip());
        QVERIFY(processAlive(m_restarted));
        QVERIFY(endProcess(m_restarted));
        m_restarted = 0;

        // The preferences keep only the device's name.
        {
            QSettings preferences(preferencesFile(), QSettings::IniFormat);
            QCOMPARE(preferences.value(u"device_id"_s).toString(), deviceId);
            QCOMPARE(preferences.value(u"ignored_update_version"_s), QVariant());
            const QString language = preferences.value(u"locale_languageCode"_s).toString();
            QVERIFY2(language.isEmpty() || language == u"zh"_s, qPrintable(language));
        }
        auto box = KeyValueBox::open(boxDirectory, KeyValueBox::kDefaultMapSize);
        QVERIFY(box);
        for (const auto &[key, value] : keptRecords()) {
            const Result<std::optional<Json>> stored = (*box)->get(key);
            QVERIFY(stored);
            QVERIFY2(stored->has_value(), qPrintable(key));
            QCOMPARE(**stored, value);
        }
        for (const auto &[key, value] : droppedRecords()) {
            const Result<std::optional<Json>> stored = (*box)->get(key);
            QVERIFY(stored);
            QVERIFY2(!stored->has_value(), qPrintable(key));
        }
    }

private:
    bool shownWindowOf(qint64 pid) { return m_x.shownWindowOf(pid) != 0; }

    // The process holds a lock taken with flock() (the profile's instance lock).
    static bool holdsAFileLock(qint64 pid)
    {
        QFile locks(u"/proc/locks"_s);
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        // "1: FLOCK  ADVISORY  WRITE 1234 00:1f:5678 0 EOF"
        const QList<QByteArray> lines = locks.readAll().split('\n');
        return std::any_of(lines.cbegin(), lines.cend(), [pid](const QByteArray &line) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            return fields.size() > 4 && fields.at(1) == "FLOCK" && fields.at(4).toLongLong() == pid;
        });
    }

    // The window manager's close button on the window of the program `pid`.
    bool closeWindowOf(qint64 pid)
    {
        return testsupport::closeShownWindow(m_x, pid, e2e::kEventTimeout);
    }

    QString autostartEntry() const
    {
        return m_app->homeDirectory() + u"/.config/autostart/tavolune.desktop"_s;
    }

    // Opens the settings window from the tray menu; its settings row is the second from the end.
    bool openSettings()
    {
        xcb_window_t icon = 0;
        if (!QTest::qWaitFor([&] { return (icon = trayIconOf(m_x, m_app->pid())) != 0; },
                             e2e::kStartTimeout)
            || !testsupport::openTrayMenu(m_x, icon, e2e::kEventTimeout))
            return false;
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        return QTest::qWaitFor([this] { return m_app->hasLine(u"路由变化: /settings"_s); },
                               e2e::kEventTimeout)
                && QTest::qWaitFor([this] { return shownWindowOf(m_app->pid()); },
                                   e2e::kEventTimeout);
    }

    qint64 m_restarted = 0;
};
TAVOLUNE_TEST(TestE2eSettingsReset)

#include "tst_e2e_settings_reset.moc"
