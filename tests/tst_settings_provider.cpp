#include "db/preference_store.h"
#include "db/setting_db.h"
#include "providers/setting_provider.h"
#include "support/checked_result.h"
#include "support/fresh_box.h"
#include "support/message_capture.h"
#include "support/scripted_permission_facility.h"
#include "support/test_registry.h"
#include "utils/log_service.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

PermissionResult granted(bool on)
{
    return PermissionResult::success(on);
}

QCoro::Task<Result<AppInfo>> siteInfo()
{
    AppInfo info;
    info.websiteUrl = u"https://site"_s;
    info.useClientDirectMode = false;
    co_return info;
}

QCoro::Task<Result<AppInfo>> offline()
{
    co_return fail(ErrorKind::Network, u"offline"_s);
}

// The permission tests run twice: with a facility that answers at once and with one that first
// waits for the event loop, as the system does.
void addFacilityModes()
{
    QTest::addColumn<bool>("suspending");
    QTest::newRow("answers at once") << false;
    QTest::newRow("answers later") << true;
}

QStringList permissionLines(const MessageCapture &capture)
{
    QStringList lines;
    for (const QString &line : capture.startingWith(u"[Permission] "_s))
        lines.append(line.mid(13));
    return lines;
}

} // namespace

class TestSettingProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The permission lines go through the log service, whose console output the tests read.
    void initTestCase() { QCoro::waitFor(LogService::init(false)); }

    void init()
    {
        QVERIFY(openFreshBox());
        PreferenceStore().clear();
        allowAutoHide = true;
        m_facility = std::make_shared<ScriptedPermissionFacility>();
        // What the flag was while the system was asked.
        m_autoHideDuringCalls.clear();
        m_facility->onCall = [this](const QString &) {
            m_autoHideDuringCalls.append(allowAutoHide);
        };
    }
    void cleanup() { intervals::setScale(1.0); }

    void loadsAtCreationAndSaves()
    {
        PreferenceStore preferences;
        preferences.setBoolean(PreferenceStore::kLogToFileEnabled, true);
        preferences.sync();
        {
            SettingProvider settings(settingDb(), m_facility);
            QVERIFY(settings.useClientDirectMode());
            QVERIFY(!settings.appInfo());
            QVERIFY(settings.logToFileEnabled());
            QCoro::waitFor(settings.getLocaleLanguageCode());
            QCOMPARE(settings.uiLanguageCode(), u"zh"_s);
            QCOMPARE(settings.uiCountryCode(), u"CN"_s);

            settings.setDontShowWelcomePage();
            WindowManagerPostion placement;
            placement.windowOptions.size = QSizeF(500, 600);
            placement.position = QPointF(7, 8);
            settings.setPageWindowOptions(u"/qr-code"_s, placement);
            placement.position = QPointF(9, 10); // replaces the older one
            settings.setPageWindowOptions(u"/qr-code"_s, placement);
            settings.setPageWindowOptions(u"/polish"_s, placement);

            QCoro::waitFor(settings.toggleLogToFile());
            QCoro::waitFor(settings.toggleLogToFile());
            QVERIFY(settings.logToFileEnabled());
            QTRY_VERIFY(QCoro::waitFor(settingDb().getPageWindowOptions())
                                .value_or(QMap<QString, WindowManagerPostion>())
                                .size()
                        == 2);
        }
        QCOMPARE(PreferenceStore().boolean(PreferenceStore::kLogToFileEnabled), true);

        SettingProvider again(settingDb(), m_facility);
        QTRY_VERIFY(again.dontShowWelcomePage());
        QTRY_COMPARE(again.pageWindowOptions().size(), 2);
        QCOMPARE(again.pageWindowOptions().value(u"/qr-code"_s).position, QPointF(9, 10));
        QCOMPARE(again.pageWindowOptions().value(u"/qr-code"_s).windowOptions.size,
                 QSizeF(500, 600));
        QVERIFY(!again.welcomeDismissed());
    }

    void placementChangesSaveOnceInABurst()
    {
        WindowManagerPostion placement;
        placement.windowOptions.size = QSizeF(500, 600);
        const auto burst = [&placement](SettingProvider &settings) {
            for (int x = 1; x <= 20; ++x) {
                placement.position = QPointF(x, 0);
                settings.setPageWindowOptions(u"/qr-code"_s, placement);
            }
        };
        {
            // Every save of a map holding this key fails in a small box and prints one line:
            // the lines count the saves.
            QVERIFY(openFreshBox(256 * 1024));
            SettingProvider settings(settingDb(), m_facility);
            MessageCapture capture;
            const auto saves = [&capture] {
                return capture.startingWith(u"保存页面窗口配置失败: "_s).size();
            };
            settings.setPageWindowOptions(QString(300 * 1024, u'x'), placement);
            burst(settings);
            QCOMPARE(settings.pageWindowOptions().value(u"/qr-code"_s).position, QPointF(20, 0));
            QTRY_COMPARE(saves(), 2); // the first change's, then one for all the others

            // The stored placement again saves nothing; a write after it is the fence.
            settings.setPageWindowOptions(u"/qr-code"_s, placement);
            QCoro::waitFor(settingDb().savePermissionFirstPrompt(u"accessibility"_s));
            QCOMPARE(saves(), 2);
        }

        // The last change is stored, even when the holder goes away while saving.
        QVERIFY(openFreshBox());
        {
            SettingProvider settings(settingDb(), m_facility);
            burst(settings);
        }
        QTRY_COMPARE(QCoro::waitFor(settingDb().getPageWindowOptions())
                             .value_or(QMap<QString, WindowManagerPostion>())
                             .value(u"/qr-code"_s)
                             .position,
                     QPointF(20, 0));
    }

    void appInfoSwitchesDirectMode()
    {
        SettingProvider settings(settingDb(), m_facility, siteInfo);
        QTRY_VERIFY(settings.appInfo());
        QVERIFY(!settings.useClientDirectMode());

        settings.setAppInfoSource(offline);
        QVERIFY(!QCoro::waitFor(settings.getAppInfo()));
        QVERIFY(!settings.useClientDirectMode()); // a failed fetch keeps the switch
        QCOMPARE(settings.appInfo()->websiteUrl, u"https://site"_s);
    }

    void accessibilityCheck_data()
    {
        QTest::addColumn<bool>("suspending");
        QTest::addColumn<PermissionResult>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("line");
        for (const bool suspending : {false, true}) {
            const char *const mode = suspending ? " later" : "";
            QTest::addRow("granted%s", mode) << suspending << granted(true) << true << 1
                                             << u"权限状态发生变化: false -> true"_s;
            QTest::addRow("unchanged%s", mode)
                    << suspending << granted(false) << false << 0 << QString();
            QTest::addRow("failure%s", mode) << suspending << PermissionResult::failure(u"boom"_s)
                                             << false << 0 << u"检查辅助功能权限异常: boom"_s;
        }
    }
    void accessibilityCheck()
    {
        useFacilityMode();
        QFETCH(PermissionResult, answer);
        QFETCH(bool, result);
        QFETCH(int, changes);
        QFETCH(QString, line);
        SettingProvider settings(settingDb(), m_facility);
        QSignalSpy changed(&settings, &SettingProvider::changed);
        m_facility->accessibility.next.append(answer);
        MessageCapture capture;
        QCOMPARE(QCoro::waitFor(settings.checkAccessAllowed()), result);
        QCOMPARE(settings.isAccessAllowed(), result);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(m_autoHideDuringCalls, QList<bool>{false}); // cleared while the system is asked
        QVERIFY(allowAutoHide); // and set again on every way out
        QCOMPARE(permissionLines(capture).first(), u"开始检查辅助功能权限"_s);
        if (!line.isEmpty())
            QVERIFY2(permissionLines(capture).contains(line),
                     qPrintable(permissionLines(capture).join(u'|')));
    }

    void firstAccessibilityRequestPromptsThenPollsUntilGranted_data() { addFacilityModes(); }
    void firstAccessibilityRequestPromptsThenPollsUntilGranted()
    {
        useFacilityMode();
        // A 100 ms poll: no tick may slip in before the request's own calls are compared.
        intervals::setScale(0.1);
        intervals::setLimitScale(1.0); // the prompt's mark is saved whatever the disk's speed
        SettingProvider settings(settingDb(), m_facility);
        QSignalSpy changed(&settings, &SettingProvider::changed);
        QCoro::waitFor(settings.requestAccessAllowed());
        QCOMPARE(m_facility->calls,
                 (QStringList{u"isAccessibilityGranted"_s, u"triggerAccessibilityPrompt"_s}));
        QVERIFY(settings.accessibilityPrompted());
        QVERIFY(QCoro::waitFor(settingDb().getPermissionFirstPrompt(u"accessibility"_s)));
        QVERIFY(settings.isAccessPollRunning());
        QCOMPARE(changed.count(), 1);

        // A second request only opens the settings page and leaves the running poll alone.
        MessageCapture capture;
        QCoro::waitFor(settings.requestAccessAllowed());
        QVERIFY(m_facility->calls.contains(u"openAccessibilitySettings"_s));
        QVERIFY(permissionLines(capture).contains(u"权限检查定时器已在运行，跳过启动"_s));

        // Granted while polling: the next check stores it, the next tick stops the poll.
        m_facility->accessibility.standing = granted(true);
        QTRY_VERIFY(settings.isAccessAllowed());
        QTRY_VERIFY(!settings.isAccessPollRunning());
        QVERIFY(permissionLines(capture).contains(u"权限已授权，取消定时检查"_s));
        QVERIFY(allowAutoHide);
    }

    void requestWhenGrantedOrPromptFails_data() { addFacilityModes(); }
    void requestWhenGrantedOrPromptFails()
    {
        useFacilityMode();
        SettingProvider settings(settingDb(), m_facility);
        m_facility->accessibility.standing = granted(true);
        QCoro::waitFor(settings.checkAccessAllowed());
        QSignalSpy changed(&settings, &SettingProvider::changed);
        MessageCapture capture;
        QCoro::waitFor(settings.requestAccessAllowed());
        QVERIFY(permissionLines(capture).contains(u"权限已授权，无需请求"_s));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!settings.isAccessPollRunning());

        // A failed prompt leaves the mark unset and unsaved, and the poll still starts.
        SettingProvider other(settingDb(), m_facility);
        m_facility->accessibility.standing = granted(false);
        m_facility->accessibilityPrompt.standing = PermissionResult::failure(u"no selection"_s);
        QCoro::waitFor(other.requestAccessAllowed());
        QVERIFY(!other.accessibilityPrompted());
        QVERIFY(!QCoro::waitFor(settingDb().getPermissionFirstPrompt(u"accessibility"_s)));
        QVERIFY(other.isAccessPollRunning());
        QVERIFY(capture.lines().contains(u"触发辅助功能权限弹窗失败: no selection"_s));
    }

    void screenRecordingFlows_data() { addFacilityModes(); }
    void screenRecordingFlows()
    {
        useFacilityMode();
        SettingProvider settings(settingDb(), m_facility);
        QSignalSpy changed(&settings, &SettingProvider::changed);
        // A check notifies even when nothing changed; a failure reaches the caller.
        QCOMPARE(testsupport::valueOf(QCoro::waitFor(settings.checkScreenRecordingAllowed())),
                 std::optional(false));
        QCOMPARE(changed.count(), 1);
        m_facility->screenRecording.next.append(PermissionResult::failure(u"denied"_s));
        QVERIFY(!QCoro::waitFor(settings.checkScreenRecordingAllowed()));

        // First request: a capture triggers the prompt, the mark is saved, the final answer read.
        m_facility->screenRecording.next = {granted(false), granted(true)};
        QVERIFY(QCoro::waitFor(settings.requestScreenRecordingAllowed()));
        QVERIFY(settings.screenRecordingPrompted());
        QVERIFY(QCoro::waitFor(settingDb().getPermissionFirstPrompt(u"screenRecording"_s)));
        QVERIFY(m_facility->calls.contains(u"triggerScreenRecordingPrompt"_s));

        // A failing check inside a request gives the current state.
        m_facility->screenRecording.next = {PermissionResult::failure(u"denied"_s)};
        MessageCapture capture;
        QVERIFY(QCoro::waitFor(settings.requestScreenRecordingAllowed()));
        QVERIFY(capture.lines().contains(u"请求屏幕录制权限失败: denied"_s));

        // Later requests open the settings page instead of capturing.
        m_facility->calls.clear();
        m_facility->screenRecording.next = {granted(false), granted(false)};
        QVERIFY(!QCoro::waitFor(settings.requestScreenRecordingAllowed()));
        QCOMPARE(m_facility->calls,
                 (QStringList{u"isScreenRecordingGranted"_s, u"openScreenRecordingSettings"_s,
                              u"isScreenRecordingGranted"_s}));
    }

private:
    void useFacilityMode()
    {
        QFETCH(bool, suspending);
        m_facility->suspending = suspending;
    }

    std::shared_ptr<ScriptedPermissionFacility> m_facility;
    QList<bool> m_autoHideDuringCalls; // allowAutoHide while the accessibility state was asked
};
TAVOLUNE_TEST(TestSettingProvider)

#include "tst_settings_provider.moc"
