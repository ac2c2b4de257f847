#include "main/start_up.h"

#include "core/detach.h"
#include "core/host.h"
#include "core/package_info.h"
#include "db/db.h"
#include "db/preference_store.h"
#include "db/setting_db.h"
#include "main/my_app.h"
#include "providers/user_info_provider.h"
#include "services/api_client.h"
#include "services/device_service.h"
#include "services/prompt_service.h"
#include "utils/helper.h"
#include "utils/launch_at_startup.h"
#include "utils/log_service.h"
#include "widgets/overlay_notifier.h"

#include "host_api/host_context.h"
#include "host_api/plugin_registry.h"
#include "host_api/secret_store.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> cleanupScreenshots()
{
    co_await Helper::cleanupOldScreenshots();
    qDebug().noquote() << u"临时截图文件清理完成"_s;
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
    const Result<void> opened = co_await Db::instance().init();
    if (!opened) {
        core::printUncaughtAsyncError(opened.error().message.toUtf8().constData());
        co_return;
    }

    // Started without waiting; the provider and the prompt holder live until exit.
    DeviceService::getDeviceId();
    UserInfoProvider::instance().init();
    core::detach(PromptService::instance().fetchPrompts(ApiClient::instance()));

    // Until the settings holder exists, the stored log switch is read from the preferences here.
    co_await LogService::init(
            PreferenceStore().boolean(PreferenceStore::kLogToFileEnabled).value_or(false));

    // Without waiting: stale screenshots go.
    core::detach(cleanupScreenshots());

    // Not awaited: the settings store and the messenger live until exit.
    if (context.messenger)
        core::detach(utils::initAutoLaunch(settingDb(), *context.messenger));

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
