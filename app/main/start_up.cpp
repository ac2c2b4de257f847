#include "main/start_up.h"

#include "core/detach.h"
#include "core/package_info.h"
#include "db/setting_db.h"
#include "host_api/host_context.h"
#include "host_api/permission_facility.h"
#include "host_api/plugin_registry.h"
#include "host_api/window_control.h"
#include "i18n/translation_lookup.h"
#include "main/my_app.h"
#include "providers/setting_provider.h"
#include "utils/feature_manager.h"
#include "utils/window_manager_setting.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// A failed screen-recording check at start has nobody waiting for it.
QCoro::Task<> checkScreenRecordingAtStart(SettingProvider &settings)
{
    const Result<bool> allowed = co_await settings.checkScreenRecordingAllowed();
    if (!allowed)
        core::printUncaughtAsyncError(allowed.error().message.toUtf8().constData());
}

} // namespace

QCoro::Task<> startUp(HostContext &context)
{
    const PackageInfo package = PackageInfo::current();
    qDebug().noquote() << u"Bundle ID = "_s + package.packageName;

    // The window facility.
    if (context.registry) {
        std::shared_ptr<WindowControl> window = context.registry->get<WindowControl>();
        if (window && !window->ensureInitialized())
            co_return;
        WindowManagerSetting::setWindowControl(std::move(window));
    }

    // The settings holder starts its loads; the start locale is read before the root is built.
    auto *settings =
            new SettingProvider(SettingDb::instance(),
                                context.registry ? context.registry->get<PermissionFacility>()
                                                 : nullptr); // never released
    co_await settings->getLocaleLanguageCode();
    const AppLocale startLocale{settings->uiLanguageCode().value_or(u"zh"_s),
                                settings->uiCountryCode().value_or(u"CN"_s)};
    // The root's application object answers in the start locale from here on.
    TranslationLookup::instance().install(AppTranslations().keys(), startLocale);

    core::detach(FeatureManager::instance().initFeatures()); // the registry lives until exit

    // Nobody waits for the permission checks; the holder lives until exit.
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
