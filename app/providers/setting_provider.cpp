#include "providers/setting_provider.h"

#include "core/detach.h"
#include "db/preference_store.h"
#include "utils/log_service.h"

#include "host_api/permission_facility.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

void logPermission(const QString &message, const QString &error = {})
{
    LogService::logPermission(message, error);
}

PermissionResult missingFacility()
{
    return PermissionResult::failure(u"no permission facility"_s);
}

// Sets allowAutoHide again on every way out of a check.
struct AutoHideSuspension
{
    AutoHideSuspension() { allowAutoHide = false; }
    ~AutoHideSuspension() { allowAutoHide = true; }
    AutoHideSuspension(const AutoHideSuspension &) = delete;
    AutoHideSuspension &operator=(const AutoHideSuspension &) = delete;
};

} // namespace

SettingProvider::SettingProvider(SettingDb &db, std::shared_ptr<PermissionFacility> permissions,
                                 AppInfoSource appInfoSource, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_permissions(std::move(permissions))
    , m_appInfoSource(std::move(appInfoSource))
{
    s_instance = this;
    m_accessCheckTimer.setInterval(kAccessPollInterval);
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
