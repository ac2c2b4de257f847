#pragma once

#include "core/result.h"
#include "db/setting_db.h"
#include "desktop/helper.h"
#include "models/app_info.h"

#include <QMap>
#include <QObject>
#include <QTimer>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class PermissionFacility;
struct PermissionResult;

// Whether losing focus may hide the window. Cleared while an accessibility check or a language
// change runs; set otherwise.
inline bool allowAutoHide = true;

// The application-wide settings read at run time: the two permissions with their check and
// request flows, the welcome flags, the interface locale, the service's application information,
// each page's remembered window placement and the log-to-file switch. Loads at creation, saves on
// change. One instance, alive until exit (so `this` outlives every await); UI thread only.
class SettingProvider final : public QObject, public ScreenRecordingPermission
{
    Q_OBJECT

public:
    using AppInfoSource = std::function<QCoro::Task<Result<AppInfo>>()>;

    // Starts the loads of the placements, the welcome flag, the first-prompt flags, the
    // log-to-file flag and the application information, without waiting for them.
    SettingProvider(SettingDb &db, std::shared_ptr<PermissionFacility> permissions,
                    AppInfoSource appInfoSource = {}, QObject *parent = nullptr);
    ~SettingProvider() override;

    // The holder start-up created. Start-up creates it before anything that calls this can run
    // (the root, its pages, hotkeys and menus); calling it earlier is a programming error.
    static SettingProvider &instance();
    // Where the application information comes from; none until the service is wired.
    void setAppInfoSource(AppInfoSource source) { m_appInfoSource = std::move(source); }

    bool isAccessAllowed() const { return m_isAccessAllowed; }
    bool isScreenRecordingAllowed() const override { return m_isScreenRecordingAllowed; }
    bool accessibilityPrompted() const { return m_accessibilityPrompted; }
    bool screenRecordingPrompted() const { return m_screenRecordingPrompted; }
    bool dontShowWelcomePage() const { return m_dontShowWelcomePage; }
    bool welcomeDismissed() const { return m_welcomeDismissed; }
    // Set only, never cleared within a process; does not notify.
    void setWelcomeDismissed() { m_welcomeDismissed = true; }
    bool useClientDirectMode() const { return m_useClientDirectMode; }
    const std::optional<QString> &uiLanguageCode() const { return m_uiLanguageCode; }
    const std::optional<QString> &uiCountryCode() const { return m_uiCountryCode; }
    const std::optional<AppInfo> &appInfo() const { return m_appInfo; }
    bool logToFileEnabled() const { return m_logToFileEnabled; }
    bool isAccessPollRunning() const { return m_accessCheckTimer.isActive(); }
    const QMap<QString, WindowManagerPostion> &pageWindowOptions() const
    {
        return m_pageWindowOptions;
    }

    QCoro::Task<bool> checkAccessAllowed();
    QCoro::Task<> requestAccessAllowed();
    void startCheckAccessAllowed();
    // A failure of the capture facility is passed on.
    QCoro::Task<Result<bool>> checkScreenRecordingAllowed();
    QCoro::Task<bool> requestScreenRecordingAllowed() override;
    QCoro::Task<std::optional<AppInfo>> getAppInfo();
    QCoro::Task<> getLocaleLanguageCode();
    void setDontShowWelcomePage();
    void setPageWindowOptions(const QString &pageKey, const WindowManagerPostion &placement);
    QCoro::Task<> toggleLogToFile();

    // The accessibility poll's period.
    static constexpr std::chrono::milliseconds kAccessPollInterval{1000};

Q_SIGNALS:
    void changed();

private:
    using PermissionOperation = QCoro::Task<PermissionResult> (PermissionFacility::*)();
    enum class Permission {
        Accessibility,
        ScreenRecording
    };
    // What sets the two permissions' flows apart: the facility calls, the state, the texts.
    struct PermissionFlow;
    static const PermissionFlow &flowOf(Permission permission);
    // How the shared part of a request ended.
    enum class RequestStep {
        AlreadyGranted,
        Failed,
        Asked
    };

    // The facility's answer, or a failure when there is no facility.
    QCoro::Task<PermissionResult> ask(PermissionOperation operation);
    // Asks whether the permission is granted and stores the answer.
    QCoro::Task<Result<bool>> checkPermission(Permission permission);
    // Checks, then prompts the first time or opens the settings page later.
    QCoro::Task<RequestStep> requestPermission(Permission permission);
    static void reportRequestFailure(const PermissionFlow &flow, const QString &error);
    QCoro::Task<> loadPageWindowOptions();
    // The placements still to save; shared with the save under way, which may outlive the holder.
    struct PlacementSaves
    {
        std::optional<QMap<QString, WindowManagerPostion>> latest;
        bool running = false;
    };
    static QCoro::Task<> savePlacements(SettingDb *db, std::shared_ptr<PlacementSaves> saves);
    QCoro::Task<> loadWelcomeFlag();
    QCoro::Task<> loadFirstPromptFlags();
    void loadLogToFileFlag();
    void onAccessPollTick();

    SettingDb &m_db;
    std::shared_ptr<PermissionFacility> m_permissions;
    AppInfoSource m_appInfoSource;

    bool m_isAccessAllowed = false;
    bool m_isScreenRecordingAllowed = false;
    bool m_accessibilityPrompted = false;
    bool m_screenRecordingPrompted = false;
    bool m_dontShowWelcomePage = false;
    bool m_welcomeDismissed = false;
    bool m_useClientDirectMode = true;
    std::optional<QString> m_uiLanguageCode;
    std::optional<QString> m_uiCountryCode;
    std::optional<AppInfo> m_appInfo;
    bool m_logToFileEnabled = false;
    QTimer m_accessCheckTimer;
    QMap<QString, WindowManagerPostion> m_pageWindowOptions;
    std::shared_ptr<PlacementSaves> m_placementSaves = std::make_shared<PlacementSaves>();

    static inline SettingProvider *s_instance = nullptr;
};
