#include "main/start_up.h"

#include "core/detach.h"
#include "core/host.h"
#include "core/package_info.h"
#include "db/db.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "host_api/host_context.h"
#include "host_api/permission_facility.h"
#include "host_api/plugin_registry.h"
#include "host_api/secret_store.h"
#include "host_api/window_control.h"
#include "i18n/translation_lookup.h"
#include "main/my_app.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "providers/user_info_provider.h"
#include "services/api_client.h"
#include "services/device_service.h"
#include "services/engine_service.h"
#include "services/prompt_service.h"
#include "services/user_service.h"
#include "utils/feature_manager.h"
#include "utils/helper.h"
#include "utils/launch_at_startup.h"
#include "utils/log_service.h"
#include "utils/window_manager_setting.h"
#include "widgets/overlay_notifier.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> cleanupScreenshots()
{
    auto cleaning = Helper::cleanupOldScreenshots();
    co_await std::move(cleaning);
    qDebug().noquote() << u"临时截图文件清理完成"_s;
}

// A failed screen-recording check at start has nobody waiting for it.
QCoro::Task<> checkScreenRecordingAtStart(SettingProvider &settings)
{
    auto checking = settings.checkScreenRecordingAllowed();
    const Result<bool> allowed = co_await std::move(checking);
    if (!allowed)
        core::printUncaughtAsyncError(allowed.error().message.toUtf8().constData());
}

// The application information, with the direct-mode switch, from the service.
QCoro::Task<Result<AppInfo>> fetchAppInfo()
{
    static UserService service(ApiClient::instance()); // the client lives until exit
    auto call = service.getAppInfo();
    co_return co_await std::move(call);
}

} // namespace

QCoro::Task<> startUp(HostContext &context)
{
    host::setContext(&context);

    // Toasts and the loading indicator of every page, the service client's included.
    if (context.hostWidget)
        new OverlayNotifier(context.hostWidget);

    // The service client and its device header; a failure here stops the start.
    auto initialising = ApiClient::instance().init();
    const Result<void> client = co_await std::move(initialising);
    if (!client) {
        core::printUncaughtAsyncError(client.error().message.toUtf8().constData());
        co_return;
    }

    const PackageInfo package = PackageInfo::current();
    qDebug().noquote() << u"Bundle ID = "_s + package.packageName;

    // The box and its stores come before anything that reads a setting; without them no start.
    if (context.registry)
        SettingDb::instance().setSecretStore(context.registry->get<SecretStore>());
    auto opening = Db::instance().init();
    const Result<void> opened = co_await std::move(opening);
    if (!opened) {
        core::printUncaughtAsyncError(opened.error().message.toUtf8().constData());
        co_return;
    }

    // The engine list, which every sign-in reloads. Created once and alive until exit; the
    // secure store belongs to the host's registry, which outlives the application.
    if (const std::shared_ptr<SecretStore> secrets = host::plugin<SecretStore>()) {
        auto *engineService = new EngineService(ApiClient::instance());
        auto *engineStore = new PrivateEnginesDatabase(*secrets);
        auto *engines = new EnginesProvider(*engineService, *engineStore, SettingDb::instance());
        UserInfoProvider::instance().setEnginesProvider(engines);
    }

    // The window facility.
    if (context.registry) {
        std::shared_ptr<WindowControl> window = context.registry->get<WindowControl>();
        if (window && !window->ensureInitialized()) {
            core::printUncaughtAsyncError("the window facility cannot be initialised");
            co_return;
        }
        WindowManagerSetting::setWindowControl(std::move(window));
    }

    // The settings holder starts its loads; the start locale is read before the root is built.
    auto *settings = new SettingProvider(
            SettingDb::instance(),
            context.registry ? context.registry->get<PermissionFacility>() : nullptr,
            fetchAppInfo); // never released
    auto readingLocale = settings->getLocaleLanguageCode();
    co_await std::move(readingLocale);
    const AppLocale startLocale{settings->uiLanguageCode().value_or(u"zh"_s),
                                settings->uiCountryCode().value_or(u"CN"_s)};
    // The root's application object answers in the start locale from here on.
    TranslationLookup::instance().install(AppTranslations().keys(), startLocale);

    // Started without waiting; every object involved lives until exit.
    DeviceService::getDeviceId();
    core::detach(cleanupScreenshots());
    core::detach(FeatureManager::instance().initFeatures());
    UserInfoProvider::instance().init();
    core::detach(PromptService::instance().fetchPrompts(ApiClient::instance()));

    auto logging = LogService::init(settings->logToFileEnabled());
    co_await std::move(logging);

    // Not awaited: the settings store, the holder and the messenger live until exit.
    if (context.messenger)
        core::detach(utils::initAutoLaunch(settingDb(), *context.messenger));
    core::detach(settings->checkAccessAllowed());
    core::detach(checkScreenRecordingAtStart(*settings));

    auto *root = new MyApp(context, context.hostWidget);
    if (context.hostWidget) {
        if (!context.hostWidget->layout()) {
            auto *layout = new QVBoxLayout(context.hostWidget);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        context.hostWidget->layout()->addWidget(root);
        context.hostWidget->window()->setWindowTitle(u"Quenby"_s);
        context.hostWidget->window()->show();
    }
    root->show();
    co_return;
}
