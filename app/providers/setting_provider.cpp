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

void logPermission(const QString &message, const QString &error = {})
{
    LogService::logPermission(message, error.isEmpty() ? std::nullopt : std::optional(error));
}

PermissionResult missingFacility()
{
    return PermissionResult::failure(u"no permission facility"_s);
}

} // namespace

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
    if (s_instance == this)
        s_instance = nullptr;
}

SettingProvider &SettingProvider::instance()
{
    Q_ASSERT_X(s_instance, "SettingProvider", "created by start-up");
    return *s_instance;
}

QCoro::Task<> SettingProvider::loadPageWindowOptions()
{
    auto reading = m_db.getPageWindowOptions();
    const std::optional<QMap<QString, WindowManagerPostion>> stored = co_await std::move(reading);
    if (stored) {
        for (auto it = stored->cbegin(); it != stored->cend(); ++it)
            m_pageWindowOptions.insert(it.key(), it.value());
    }
}

QCoro::Task<> SettingProvider::loadWelcomeFlag()
{
    auto reading = m_db.getWelcomePageSettings();
    const std::optional<Json> settings = co_await std::move(reading);
    if (!settings || !settings->is_object())
        co_return;
    const auto value = settings->find("dontShowWelcomePage");
    if (value != settings->end() && !value->is_boolean())
        co_return; // a value of another type fails the load, silently
    m_dontShowWelcomePage = value != settings->end() && value->get<bool>();
    Q_EMIT changed();
}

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
    auto asking = (*facility.*operation)();
    const PermissionResult answer = co_await std::move(asking);
    co_return answer;
}

QCoro::Task<bool> SettingProvider::checkAccessAllowed()
{
    logPermission(u"开始检查辅助功能权限"_s);
    allowAutoHide = false;
    auto asking = ask(&PermissionFacility::isAccessibilityGranted);
    const PermissionResult answer = co_await std::move(asking);
    if (!answer.ok()) {
        logPermission(u"检查辅助功能权限异常: "_s + answer.error, answer.error);
        qDebug().noquote() << u"❌ 检查辅助功能权限异常: "_s + answer.error;
        allowAutoHide = true;
        co_return false;
    }
    if (answer.granted != m_isAccessAllowed) {
        logPermission(u"权限状态发生变化: "_s + boolText(m_isAccessAllowed) + u" -> "_s
                      + boolText(answer.granted));
        m_isAccessAllowed = answer.granted;
        Q_EMIT changed();
    }
    allowAutoHide = true;
    co_return answer.granted;
}

QCoro::Task<> SettingProvider::requestAccessAllowed()
{
    logPermission(u"开始请求辅助功能权限"_s);
    auto checking = checkAccessAllowed();
    const bool allowed = co_await std::move(checking);
    if (allowed) {
        logPermission(u"权限已授权，无需请求"_s);
        co_return;
    }
    logPermission(u"权限未授权，开始请求流程，已触发过首次弹窗: "_s
                  + boolText(m_accessibilityPrompted));
    if (m_accessibilityPrompted) {
        logPermission(u"后续授权：打开设置页面"_s);
        auto opening = ask(&PermissionFacility::openAccessibilitySettings);
        const PermissionResult opened = co_await std::move(opening);
        if (!opened.ok()) {
            logPermission(u"请求辅助功能权限失败: "_s + opened.error, opened.error);
            qDebug().noquote() << u"请求辅助功能权限失败: "_s + opened.error;
            Q_EMIT changed();
            co_return;
        }
    } else {
        logPermission(u"首次授权：调用实际功能触发系统弹窗"_s);
        auto prompting = ask(&PermissionFacility::triggerAccessibilityPrompt);
        const PermissionResult prompted = co_await std::move(prompting);
        if (prompted.ok()) {
            m_accessibilityPrompted = true;
            auto marking = m_db.savePermissionFirstPrompt(u"accessibility"_s);
            co_await std::move(marking);
            logPermission(u"首次弹窗已触发并保存标记"_s);
        } else {
            logPermission(u"触发辅助功能权限弹窗失败: "_s + prompted.error, prompted.error);
            qDebug().noquote() << u"触发辅助功能权限弹窗失败: "_s + prompted.error;
        }
    }
    logPermission(u"开始周期性检查权限状态"_s);
    startCheckAccessAllowed();
    Q_EMIT changed();
}

void SettingProvider::startCheckAccessAllowed()
{
    if (m_isAccessAllowed) {
        logPermission(u"权限已授权，取消定时检查"_s);
        m_accessCheckTimer.stop();
        return;
    }
    if (!m_accessCheckTimer.isActive()) {
        logPermission(u"启动权限检查定时器（每秒检查一次）"_s);
        m_accessCheckTimer.start(intervals::scaled(kAccessPollInterval));
    } else {
        logPermission(u"权限检查定时器已在运行，跳过启动"_s);
    }
}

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

QCoro::Task<Result<bool>> SettingProvider::checkScreenRecordingAllowed()
{
    logPermission(u"开始检查屏幕录制权限"_s);
    qDebug().noquote() << u"📹 开始检查屏幕录制权限..."_s;
    auto asking = ask(&PermissionFacility::isScreenRecordingGranted);
    const PermissionResult answer = co_await std::move(asking);
    if (!answer.ok())
        co_return fail(ErrorKind::Failed, answer.error);
    const bool old = m_isScreenRecordingAllowed;
    logPermission(u"屏幕录制权限检查结果: "_s + boolText(answer.granted) + u" (之前状态: "_s
                  + boolText(old) + u")"_s);
    qDebug().noquote() << u"📹 屏幕录制权限检查结果: "_s + boolText(answer.granted);
    if (answer.granted != old) {
        logPermission(u"屏幕录制权限状态发生变化: "_s + boolText(old) + u" -> "_s
                      + boolText(answer.granted));
    }
    m_isScreenRecordingAllowed = answer.granted;
    Q_EMIT changed();
    co_return answer.granted;
}

QCoro::Task<bool> SettingProvider::requestScreenRecordingAllowed()
{
    const auto failed = [this](const QString &error) {
        logPermission(u"请求屏幕录制权限失败: "_s + error, error);
        qDebug().noquote() << u"请求屏幕录制权限失败: "_s + error;
        return m_isScreenRecordingAllowed;
    };
    logPermission(u"开始请求屏幕录制权限"_s);
    auto checking = checkScreenRecordingAllowed();
    const Result<bool> checked = co_await std::move(checking);
    if (!checked)
        co_return failed(checked.error().message);
    if (*checked) {
        logPermission(u"屏幕录制权限已授权，无需请求"_s);
        co_return m_isScreenRecordingAllowed;
    }
    logPermission(u"屏幕录制权限未授权，开始请求流程，已触发过首次弹窗: "_s
                  + boolText(m_screenRecordingPrompted));
    if (m_screenRecordingPrompted) {
        logPermission(u"后续授权：打开设置页面"_s);
        auto opening = ask(&PermissionFacility::openScreenRecordingSettings);
        const PermissionResult opened = co_await std::move(opening);
        if (!opened.ok())
            co_return failed(opened.error);
    } else {
        logPermission(u"首次授权：调用实际功能触发系统弹窗"_s);
        auto prompting = ask(&PermissionFacility::triggerScreenRecordingPrompt);
        const PermissionResult captured = co_await std::move(prompting);
        if (captured.ok()) {
            m_screenRecordingPrompted = true;
            auto marking = m_db.savePermissionFirstPrompt(u"screenRecording"_s);
            co_await std::move(marking);
            logPermission(u"首次弹窗已触发并保存标记"_s);
        } else {
            logPermission(u"触发屏幕录制权限弹窗失败: "_s + captured.error, captured.error);
            qDebug().noquote() << u"触发屏幕录制权限弹窗失败: "_s + captured.error;
        }
    }
    auto asking = ask(&PermissionFacility::isScreenRecordingGranted);
    const PermissionResult finalAnswer = co_await std::move(asking);
    if (!finalAnswer.ok())
        co_return failed(finalAnswer.error);
    m_isScreenRecordingAllowed = finalAnswer.granted;
    logPermission(u"请求屏幕录制权限完成，最终状态: "_s + boolText(m_isScreenRecordingAllowed));
    Q_EMIT changed();
    co_return m_isScreenRecordingAllowed;
}

void SettingProvider::setDontShowWelcomePage()
{
    m_dontShowWelcomePage = true;
    Json settings = Json::object();
    settings["dontShowWelcomePage"] = true;
    core::detach(m_db.saveWelcomePageSettings(std::move(settings)));
    Q_EMIT changed();
}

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
    if (!preferences.sync())
        qDebug().noquote() << u"保存日志开关状态失败: "_s
                        + u"the preferences file cannot be written"_s;
    auto switching = LogService::setLogToFileEnabled(m_logToFileEnabled);
    co_await std::move(switching);
    Q_EMIT changed();
}
