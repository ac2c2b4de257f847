/*
 * Keeps the application-wide settings in memory, filled at creation from the settings store, the
 * preferences and an application information source, and writes changes back. The store reads run
 * as detached coroutines, so members hold their defaults until each read ends. Both system
 * permissions share one check and one request flow, and a table of member pointers and texts
 * supplies what differs between them. An accessibility request may start a timer that checks again
 * until the permission is granted, while a screen recording request asks once more itself. Window
 * placements go through a small queue that keeps only the newest set while a save runs.
 */
#include "providers/setting_provider.h"

#include "core/clock.h"
#include "core/detach.h"
#include "db/preference_store.h"
#include "host_api/permission_facility.h"
#include "utils/bool_text.h"
#include "utils/log_service.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using utils::boolText;

namespace {

// An empty error is passed on as "no error" instead of as an empty text.
void logPermission(const QString &message, const QString &error = {})
{
    LogService::logPermission(message, error.isEmpty() ? std::nullopt : std::optional(error));
}

// Stands in for the facility's answer when there is none, so callers handle that case on the same
// path as a failed call.
PermissionResult missingFacility()
{
    return PermissionResult::failure(u"no permission facility"_s);
}

} // namespace

// Each detached load runs up to its first real suspension inside this constructor and finishes
// later from the event loop. The log-to-file flag is read synchronously, so it is final when the
// constructor returns.
SettingProvider::SettingProvider(SettingDb &db, std::shared_ptr<PermissionFacility> permissions,
                                 AppInfoSource appInfoSource, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_permissions(std::move(permissions))
    , m_appInfoSource(std::move(appInfoSource))
{
    s_instance = this;
    connect(&m_accessCheckTimer, &QTimer::timeout, this, &SettingProvider::onAccessPollTick);
    core::detach(loadPageWindowOptions());
    core::detach(loadWelcomeFlag());
    core::detach(loadFirstPromptFlags());
    loadLogToFileFlag();
    core::detach(getAppInfo());
}

SettingProvider::~SettingProvider()
{
    m_accessCheckTimer.stop();
    // Clears the pointer only while it still names this object, so that a holder registered later
    // stays reachable.
    if (s_instance == this)
        s_instance = nullptr;
}

SettingProvider &SettingProvider::instance()
{
    Q_ASSERT_X(s_instance, "SettingProvider", "created by start-up");
    return *s_instance;
}

// Stored placements are merged in key by key: a page the store does not name keeps its present
// entry. Nothing is emitted.
QCoro::Task<> SettingProvider::loadPageWindowOptions()
{
    auto reading = m_db.getPageWindowOptions();
    const std::optional<QMap<QString, WindowManagerPostion>> stored = co_await std::move(reading);
    if (stored) {
        for (auto it = stored->cbegin(); it != stored->cend(); ++it)
            m_pageWindowOptions.insert(it.key(), it.value());
    }
}

// Nothing stored, a value that is no object and a flag that is no boolean all leave the member
// untouched and emit nothing. An object without the key counts as false and does emit changed().
QCoro::Task<> SettingProvider::loadWelcomeFlag()
{
    auto reading = m_db.getWelcomePageSettings();
    const std::optional<Json> settings = co_await std::move(reading);
    if (!settings || !settings->is_object())
        co_return;
    const auto value = settings->find("dontShowWelcomePage");
    if (value != settings->end() && !value->is_boolean())
        co_return; // a value of another type fails the load, silently
    // The comparison with end() has to come first, because reading a value through the end
    // iterator is invalid.
    m_dontShowWelcomePage = value != settings->end() && value->get<bool>();
    Q_EMIT changed();
}

// The two marks are read one after the other, without a changed() signal. Until its read ends a
// mark is false, which requestPermission takes as "not prompted yet".
QCoro::Task<> SettingProvider::loadFirstPromptFlags()
{
    auto readingAccessibility = m_db.getPermissionFirstPrompt(u"accessibility"_s);
    m_accessibilityPrompted = co_await std::move(readingAccessibility);
    auto readingScreenRecording = m_db.getPermissionFirstPrompt(u"screenRecording"_s);
    m_screenRecordingPrompted = co_await std::move(readingScreenRecording);
}

void SettingProvider::loadLogToFileFlag()
{
    const PreferenceStore preferences;
    m_logToFileEnabled = preferences.boolean(PreferenceStore::kLogToFileEnabled).value_or(false);
}

// Without a source, or when the source fails, the caller gets none while m_appInfo and the
// direct-mode switch keep their earlier values. Only a successful answer replaces both and emits
// changed().
QCoro::Task<std::optional<AppInfo>> SettingProvider::getAppInfo()
{
    if (!m_appInfoSource)
        co_return std::nullopt;
    auto fetching = m_appInfoSource();
    Result<AppInfo> info = co_await std::move(fetching);
    if (!info)
        co_return std::nullopt; // the switch keeps its value: engines are called directly
    m_appInfo = std::move(info).value();
    m_useClientDirectMode = m_appInfo->useClientDirectMode;
    Q_EMIT changed();
    // A copy: QCoro moves whatever co_return names, members included.
    co_return std::optional<AppInfo>(m_appInfo);
}

// Has nothing to await, so it completes before the caller gets the task back. Language and country
// fall back separately: a stored language without a stored country is paired with CN. No signal is
// emitted.
QCoro::Task<> SettingProvider::getLocaleLanguageCode()
{
    const PreferenceStore preferences;
    m_uiLanguageCode = preferences.string(PreferenceStore::kLocaleLanguageCode).value_or(u"zh"_s);
    m_uiCountryCode = preferences.string(PreferenceStore::kLocaleCountryCode).value_or(u"CN"_s);
    co_return;
}

// Every await in this file stands alone on a named task: g++ 12 miscompiles awaits inside
// conditions and larger expressions once the awaited task really suspends.
QCoro::Task<PermissionResult> SettingProvider::ask(PermissionOperation operation)
{
    // A copy: the facility stays alive while it answers.
    const std::shared_ptr<PermissionFacility> facility = m_permissions;
    if (!facility)
        co_return missingFacility();
    // The prefix * binds tighter than .*, so the shared pointer is dereferenced first and the
    // member function is then called on the facility itself.
    auto asking = (*facility.*operation)();
    const PermissionResult answer = co_await std::move(asking);
    co_return answer;
}

// One row of the table that drives checkPermission and requestPermission. Both read the rows alone
// to tell the permissions apart, so a difference in behaviour belongs here as a field.
struct SettingProvider::PermissionFlow
{
    PermissionOperation isGranted;
    PermissionOperation openSettings;
    PermissionOperation triggerPrompt;
    // Pointers to members, not to values: the rows are static and are applied to `this` when a
    // flow runs.
    bool SettingProvider::*allowed;
    bool SettingProvider::*prompted;
    QString promptMark; // the name of the stored first-prompt mark
    // Losing focus must not hide the window while the system asks the user.
    bool holdsAutoHide;
    // Every check notifies, not only one that changes the state.
    bool notifiesEveryCheck;

    // Permission log lines, and console lines (an empty one prints nothing); most are followed
    // by what they report.
    QString checkStarted;
    QString checkStartedConsole;
    // Set: a failed check is printed and counts as "not granted". Empty: it is passed on.
    QString checkFailed;
    QString checkFailedConsole;
    QString checkResult; // empty: the answer is printed only when it changes the state
    QString checkResultConsole;
    QString stateChanged;
    QString requestStarted;
    QString alreadyGranted;
    QString notGranted;
    QString requestFailed;
    QString promptFailed;
};

// Both rows are built on the first call and live until the process ends. The coroutines depend on
// that, since they hold the returned reference across their awaits.
const SettingProvider::PermissionFlow &SettingProvider::flowOf(Permission permission)
{
    // The filled checkFailed text is what turns a failed accessibility check into a plain "not
    // granted". The empty checkResult keeps repeated checks from logging an unchanged answer.
    static const PermissionFlow accessibility{
            .isGranted = &PermissionFacility::isAccessibilityGranted,
            .openSettings = &PermissionFacility::openAccessibilitySettings,
            .triggerPrompt = &PermissionFacility::triggerAccessibilityPrompt,
            .allowed = &SettingProvider::m_isAccessAllowed,
            .prompted = &SettingProvider::m_accessibilityPrompted,
            .promptMark = u"accessibility"_s,
            .holdsAutoHide = true,
            .notifiesEveryCheck = false,
            .checkStarted = u"开始检查辅助功能权限"_s,
            .checkStartedConsole = {},
            .checkFailed = u"检查辅助功能权限异常: "_s,
            .checkFailedConsole = u"❌ 检查辅助功能权限异常: "_s,
            .checkResult = {},
            .checkResultConsole = {},
            .stateChanged = u"权限状态发生变化: "_s,
            .requestStarted = u"开始请求辅助功能权限"_s,
            .alreadyGranted = u"权限已授权，无需请求"_s,
            .notGranted = u"权限未授权，开始请求流程，已触发过首次弹窗: "_s,
            .requestFailed = u"请求辅助功能权限失败: "_s,
            .promptFailed = u"触发辅助功能权限弹窗失败: "_s,
    };
    // With checkFailed empty, a failed check reaches the caller as an error. Each successful check
    // logs its result and emits changed(), even when the answer is the same as before.
    static const PermissionFlow screenRecording{
            .isGranted = &PermissionFacility::isScreenRecordingGranted,
            .openSettings = &PermissionFacility::openScreenRecordingSettings,
            .triggerPrompt = &PermissionFacility::triggerScreenRecordingPrompt,
            .allowed = &SettingProvider::m_isScreenRecordingAllowed,
            .prompted = &SettingProvider::m_screenRecordingPrompted,
            .promptMark = u"screenRecording"_s,
            .holdsAutoHide = false,
            .notifiesEveryCheck = true,
            .checkStarted = u"开始检查屏幕录制权限"_s,
            .checkStartedConsole = u"📹 开始检查屏幕录制权限..."_s,
            .checkFailed = {},
            .checkFailedConsole = {},
            .checkResult = u"屏幕录制权限检查结果: "_s,
            .checkResultConsole = u"📹 屏幕录制权限检查结果: "_s,
            .stateChanged = u"屏幕录制权限状态发生变化: "_s,
            .requestStarted = u"开始请求屏幕录制权限"_s,
            .alreadyGranted = u"屏幕录制权限已授权，无需请求"_s,
            .notGranted = u"屏幕录制权限未授权，开始请求流程，已触发过首次弹窗: "_s,
            .requestFailed = u"请求屏幕录制权限失败: "_s,
            .promptFailed = u"触发屏幕录制权限弹窗失败: "_s,
    };
    return permission == Permission::Accessibility ? accessibility : screenRecording;
}

// Asks the facility, stores the answer in the flag the row points to, and reports it. When the
// call fails, the stored flag keeps its last value, whatever is returned.
QCoro::Task<Result<bool>> SettingProvider::checkPermission(Permission permission)
{
    const PermissionFlow &flow = flowOf(permission);
    logPermission(flow.checkStarted);
    if (!flow.checkStartedConsole.isEmpty())
        qDebug().noquote() << flow.checkStartedConsole;
    // Cleared before the question is asked. Both the failure exit and the normal exit below must
    // set it again, or losing focus would no longer hide the window.
    if (flow.holdsAutoHide)
        allowAutoHide = false;
    auto asking = ask(flow.isGranted);
    const PermissionResult answer = co_await std::move(asking);
    if (!answer.ok()) {
        // The presence of the text decides the policy: accessibility logs the error and returns
        // false, screen recording returns the error unlogged and leaves the report to its caller.
        const bool countsAsDenied = !flow.checkFailed.isEmpty();
        if (countsAsDenied) {
            logPermission(flow.checkFailed + answer.error, answer.error);
            qDebug().noquote() << flow.checkFailedConsole + answer.error;
        }
        if (flow.holdsAutoHide)
            allowAutoHide = true;
        if (countsAsDenied)
            co_return false;
        co_return fail(ErrorKind::Failed, answer.error);
    }
    bool &allowed = this->*flow.allowed;
    // A copy is needed because `allowed` refers to the member itself, which is overwritten below.
    // With old false and an answer of true, the change is logged, stored and announced.
    const bool old = allowed;
    if (!flow.checkResult.isEmpty()) {
        logPermission(flow.checkResult + boolText(answer.granted) + u" (之前状态: "_s
                      + boolText(old) + u")"_s);
        qDebug().noquote() << flow.checkResultConsole + boolText(answer.granted);
    }
    if (answer.granted != old)
        logPermission(flow.stateChanged + boolText(old) + u" -> "_s + boolText(answer.granted));
    // Stored before changed() is emitted, so that listeners already read the new value.
    allowed = answer.granted;
    if (answer.granted != old || flow.notifiesEveryCheck)
        Q_EMIT changed();
    if (flow.holdsAutoHide)
        allowAutoHide = true;
    co_return answer.granted;
}

void SettingProvider::reportRequestFailure(const PermissionFlow &flow, const QString &error)
{
    logPermission(flow.requestFailed + error, error);
    qDebug().noquote() << flow.requestFailed + error;
}

// Checks first and asks the user only when the permission is missing. Asked means that this stage
// was passed, not that the permission was granted; the callers find that out by checking again.
QCoro::Task<SettingProvider::RequestStep> SettingProvider::requestPermission(Permission permission)
{
    const PermissionFlow &flow = flowOf(permission);
    logPermission(flow.requestStarted);
    auto checking = checkPermission(permission);
    const Result<bool> checked = co_await std::move(checking);
    // Reached for screen recording only, because the accessibility check turns its failures into
    // false.
    if (!checked) {
        reportRequestFailure(flow, checked.error().message);
        co_return RequestStep::Failed;
    }
    if (*checked) {
        logPermission(flow.alreadyGranted);
        co_return RequestStep::AlreadyGranted;
    }
    bool &prompted = this->*flow.prompted;
    logPermission(flow.notGranted + boolText(prompted));
    // The system prompt is used for the first request. Once the mark is set, later requests open
    // the settings page instead.
    if (prompted) {
        logPermission(u"后续授权：打开设置页面"_s);
        auto opening = ask(flow.openSettings);
        const PermissionResult opened = co_await std::move(opening);
        if (!opened.ok()) {
            reportRequestFailure(flow, opened.error);
            co_return RequestStep::Failed;
        }
    } else {
        logPermission(u"首次授权：调用实际功能触发系统弹窗"_s);
        auto prompting = ask(flow.triggerPrompt);
        const PermissionResult triggered = co_await std::move(prompting);
        if (triggered.ok()) {
            // Set in memory before the store is awaited, so a request made during the save already
            // takes the settings page.
            prompted = true;
            auto marking = m_db.savePermissionFirstPrompt(flow.promptMark);
            co_await std::move(marking);
            logPermission(u"首次弹窗已触发并保存标记"_s);
        } else {
            // A failed prompt is only reported. The mark stays unset, so the next request prompts
            // again, and the step still ends as Asked.
            logPermission(flow.promptFailed + triggered.error, triggered.error);
            qDebug().noquote() << flow.promptFailed + triggered.error;
        }
    }
    co_return RequestStep::Asked;
}

QCoro::Task<bool> SettingProvider::checkAccessAllowed()
{
    auto checking = checkPermission(Permission::Accessibility);
    const Result<bool> checked = co_await std::move(checking);
    co_return checked.value_or(false); // this flow counts a failure as "not granted"
}

// AlreadyGranted returns without a signal of its own, because the check has announced any change.
// A failure emits changed() but starts no poll.
QCoro::Task<> SettingProvider::requestAccessAllowed()
{
    auto requesting = requestPermission(Permission::Accessibility);
    const RequestStep step = co_await std::move(requesting);
    if (step == RequestStep::AlreadyGranted)
        co_return;
    if (step == RequestStep::Asked) {
        logPermission(u"开始周期性检查权限状态"_s);
        startCheckAccessAllowed();
    }
    Q_EMIT changed();
}

void SettingProvider::startCheckAccessAllowed()
{
    if (m_isAccessAllowed) {
        logPermission(u"权限已授权，取消定时检查"_s);
        m_accessCheckTimer.stop();
        return;
    }
    // Starting a running QTimer restarts its interval, so repeated requests would keep pushing the
    // next tick away.
    if (!m_accessCheckTimer.isActive()) {
        logPermission(u"启动权限检查定时器（每秒检查一次）"_s);
        m_accessCheckTimer.start(intervals::scaled(kAccessPollInterval));
    } else {
        logPermission(u"权限检查定时器已在运行，跳过启动"_s);
    }
}

// A tick only starts a check and does not wait for it. The answer lands in m_isAccessAllowed, and
// a later tick that finds it true stops the timer.
void SettingProvider::onAccessPollTick()
{
    logPermission(u"定时检查辅助功能权限"_s);
    qDebug().noquote() << u"检查辅助功能权限---"_s;
    if (m_isAccessAllowed) {
        logPermission(u"权限已授权，取消定时检查"_s);
        m_accessCheckTimer.stop();
        return;
    }
    core::detach(checkAccessAllowed()); // the holder lives until exit
}

// No coroutine itself: it hands the shared flow's task straight to the caller, error included.
QCoro::Task<Result<bool>> SettingProvider::checkScreenRecordingAllowed()
{
    return checkPermission(Permission::ScreenRecording);
}

QCoro::Task<bool> SettingProvider::requestScreenRecordingAllowed()
{
    auto requesting = requestPermission(Permission::ScreenRecording);
    const RequestStep step = co_await std::move(requesting);
    // After AlreadyGranted the flag was just stored as true; after Failed it holds the last known
    // answer.
    if (step != RequestStep::Asked)
        co_return m_isScreenRecordingAllowed;
    // The prompt or the settings page may have changed the answer: ask once more.
    auto asking = ask(&PermissionFacility::isScreenRecordingGranted);
    const PermissionResult finalAnswer = co_await std::move(asking);
    if (!finalAnswer.ok()) {
        reportRequestFailure(flowOf(Permission::ScreenRecording), finalAnswer.error);
        co_return m_isScreenRecordingAllowed;
    }
    // This second answer bypasses checkPermission, so it is stored here, and changed() is emitted
    // even when it equals the old one.
    m_isScreenRecordingAllowed = finalAnswer.granted;
    logPermission(u"请求屏幕录制权限完成，最终状态: "_s + boolText(m_isScreenRecordingAllowed));
    Q_EMIT changed();
    co_return m_isScreenRecordingAllowed;
}

// The member changes at once and the save runs detached, so the page does not wait for the store.
void SettingProvider::setDontShowWelcomePage()
{
    m_dontShowWelcomePage = true;
    Json settings = Json::object();
    settings["dontShowWelcomePage"] = true;
    core::detach(m_db.saveWelcomePageSettings(std::move(settings)));
    Q_EMIT changed();
}

// Records the placement and hands the whole map to the saver. If the save of A is running when B
// and then C arrive, C replaces B in `latest`, and one further save writes C.
void SettingProvider::setPageWindowOptions(const QString &pageKey,
                                           const WindowManagerPostion &placement)
{
    const auto stored = m_pageWindowOptions.constFind(pageKey);
    if (stored != m_pageWindowOptions.constEnd() && *stored == placement)
        return; // every move and resize reports the placement again
    m_pageWindowOptions.insert(pageKey, placement);
    // One save at a time: changes made while one runs go out together when it ends.
    m_placementSaves->latest = m_pageWindowOptions;
    if (!m_placementSaves->running)
        core::detach(savePlacements(&m_db, m_placementSaves)); // the store lives until exit
}

QCoro::Task<> SettingProvider::savePlacements(SettingDb *db, std::shared_ptr<PlacementSaves> saves)
{
    saves->running = true;
    while (saves->latest) {
        // Taken out before the save starts: a change that arrives during the await fills `latest`
        // anew and gets another pass of the loop. Clearing it after the save would drop that
        // change.
        QMap<QString, WindowManagerPostion> placements = *std::exchange(saves->latest, {});
        auto saving = db->savePageWindowOptions(std::move(placements));
        co_await std::move(saving);
    }
    saves->running = false;
}

QCoro::Task<> SettingProvider::toggleLogToFile()
{
    m_logToFileEnabled = !m_logToFileEnabled;
    PreferenceStore preferences;
    preferences.setBoolean(PreferenceStore::kLogToFileEnabled, m_logToFileEnabled);
    // A failed write is only printed. The new value still applies to this process and the log
    // service is still switched.
    if (!preferences.sync())
        qDebug().noquote() << u"保存日志开关状态失败: "_s
                        + u"the preferences file cannot be written"_s;
    // Awaited before the signal, so listeners hear of the change after the log service has
    // finished its switch.
    auto switching = LogService::setLogToFileEnabled(m_logToFileEnabled);
    co_await std::move(switching);
    Q_EMIT changed();
}
