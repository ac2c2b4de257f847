#include "main/start_up.h"

#include "clipboard/clipboard_manager.h"
#include "clipboard/enhanced_clipboard_watcher.h"
#include "core/detach.h"
#include "core/host.h"
#include "core/localhost_server.h"
#include "core/package_info.h"
#include "core/window_manager_setting.h"
#include "db/base_db.h"
#include "db/clipboard_database.h"
#include "db/db.h"
#include "db/notice_db.h"
#include "db/preference_store.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "desktop/helper.h"
#include "features/feature_callbacks.h"
#include "features/feature_manager.h"
#include "host_api/answer_of.h"
#include "host_api/clipboard.h"
#include "host_api/host_context.h"
#include "host_api/hotkey_registrar.h"
#include "host_api/method_channel.h"
#include "host_api/permission_facility.h"
#include "host_api/secret_store.h"
#include "host_api/tray_icon.h"
#include "host_api/window_control.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "main/app_control.h"
#include "main/app_objects.h"
#include "main/my_app.h"
#include "pages/settings/settings_app_hooks.h"
#include "providers/clipboard_history_provider.h"
#include "providers/engines_provider.h"
#include "providers/hotkey_provider.h"
#include "providers/menu_bar_provider.h"
#include "providers/notice_provider.h"
#include "providers/setting_provider.h"
#include "providers/tray_manager_setting.h"
#include "providers/user_info_provider.h"
#include "recognition/adaptive_timeout_manager.h"
#include "recognition/recognition_cache_manager.h"
#include "router/my_navigation_service.h"
#include "services/api_client.h"
#include "services/device_service.h"
#include "services/engine_service.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "services/user_service.h"
#include "utils/launch_at_startup.h"
#include "utils/log_service.h"
#include "widgets/overlay_notifier.h"
#include "window_rules/window_rules.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the secure store on a host without one: every operation fails, so credentials
// are never kept anywhere else.
class NoSecretStore final : public SecretStore
{
public:
    QCoro::Task<SecretResult> write(QString, QString) override { co_return unavailable(); }
    QCoro::Task<SecretResult> read(QString) override { co_return unavailable(); }
    QCoro::Task<SecretResult> remove(QString) override { co_return unavailable(); }

private:
    static SecretResult unavailable()
    {
        return {SecretResult::Status::Failed, {}, u"no secure store"_s};
    }
};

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

// The interface language before the settings holder exists: the stored choice, else Chinese.
void installStoredLocale()
{
    const PreferenceStore preferences;
    TranslationLookup::instance().install(
            AppTranslations().keys(),
            AppLocale{preferences.string(PreferenceStore::kLocaleLanguageCode).value_or(u"zh"_s),
                      preferences.string(PreferenceStore::kLocaleCountryCode).value_or(u"CN"_s)});
}

// A start that cannot go on says why where the user sees it, then ends the process: without a
// window, a tray icon or a hotkey it would stay on invisibly.
QCoro::Task<> endStart(QString message)
{
    qDebug().noquote() << message;
    auto *box = new QMessageBox(QMessageBox::Critical, u"Quenby"_s, message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse); // the path can be copied
    // Button, Return, Escape or the window manager's close: every way out ends the process.
    auto closing = answerOf(box, &QMessageBox::finished);
    box->open();
    co_await closing;
    QCoreApplication::exit(1);
}

QCoro::Task<> endStartWith(const Error &error)
{
    installStoredLocale();
    return endStart(localizedTextWith(u"start_failed"_s, {{u"reason"_s, error.message}}));
}

// The last look at the clipboard before the process ends: a copy made just before is stored
// instead of lost with its debounce. A change no check has seen yet is read now; a read already
// running is shared.
QCoro::Task<> captureBeforeQuit(AppObjects *objects)
{
    ClipboardHistoryProvider *history = objects->clipboardHistory.get();
    if (!history)
        co_return;
    bool changed = false;
    if (EnhancedClipboardWatcher *watcher = objects->clipboardWatcher.get();
        watcher && watcher->isWatching()) {
        auto looking = watcher->takeUnreportedChange();
        changed = co_await std::move(looking);
    }
    ClipboardManager *reader = objects->clipboard.get();
    if (changed || (reader && reader->isReading())) {
        auto checking = history->checkClipboard(!(reader && reader->isPaused()));
        co_await std::move(checking);
    }
    history->storePending();
}

QCoro::Task<> quitAfterCapture(AppObjects *objects)
{
    auto capturing = captureBeforeQuit(objects);
    co_await std::move(capturing);
    QCoreApplication::exit(0);
}

QCoro::Task<> answerTermination(AppObjects *objects, MethodReply reply)
{
    auto capturing = captureBeforeQuit(objects);
    co_await std::move(capturing);
    reply.success(true);
}

// Before a successor starts, this process lets go of what it must take: the hotkeys and the
// local server's port.
QCoro::Task<> letGoForSuccessor(HotkeyProvider *hotkeys)
{
    if (hotkeys) {
        auto releasing = hotkeys->unregisterAll();
        co_await std::move(releasing);
    }
    LocalhostServer::instance().close();
}

QCoro::Task<Result<void>> restartAfterCapture(AppObjects *objects)
{
    AppControl::RestartSteps steps;
    HotkeyProvider *hotkeys = objects->hotkeys.get();
    steps.letGo = [hotkeys] {
        return letGoForSuccessor(hotkeys);
    };
    steps.finish = [objects] {
        return captureBeforeQuit(objects);
    };
    auto restarting = AppControl::restartApp(std::move(steps));
    co_await std::move(restarting);
    co_return Result<void>();
}

AppObjects *s_objects = nullptr;
RootHooks s_hooks;
QtMessageHandler s_previousMessageHandler = nullptr;
bool s_errorHandlingInstalled = false;

// Qt reports the errors of building, laying out and painting widgets as critical or fatal
// messages; they are printed like the uncaught asynchronous errors, then handled as before.
void printUiErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Through the previous handler: qDebug here would come back to this one.
    const auto forward = [&context](QtMsgType as, const QString &text) {
        if (s_previousMessageHandler)
            s_previousMessageHandler(as, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(as, context, text)));
    };
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        forward(QtDebugMsg, u"🔴 Qt 界面框架错误: "_s + message);
        forward(QtDebugMsg, u"堆栈: (不可用)"_s);
    }
    forward(type, message);
}

void setupGlobalErrorHandling()
{
    // Once per process; uncaught asynchronous errors are printed where tasks are detached.
    if (s_errorHandlingInstalled)
        return;
    s_errorHandlingInstalled = true;
    s_previousMessageHandler = qInstallMessageHandler(&printUiErrors);
}

QCoro::Task<> initHotKeys()
{
    if (!s_hooks.addHotKeyListener)
        co_return;
    try {
        auto adding = s_hooks.addHotKeyListener();
        co_await std::move(adding);
    } catch (...) {
        // Swallowed: the application runs without its hotkeys.
    }
}

// The clipboard history decides once whether it stores anything, from the feature switch: it
// starts when the stored feature list has loaded.
QCoro::Task<> initFeaturesAndClipboardHistory(FeatureManager *features,
                                              ClipboardHistoryProvider *history)
{
    auto loading = features->initFeatures();
    co_await std::move(loading);
    history->init();
}

QCoro::Task<> checkClipboardOf(ClipboardHistoryProvider *history, bool record)
{
    auto checking = history->checkClipboard(record);
    co_await std::move(checking);
}

QCoro::Task<> addHotKeyListenerOf(HotkeyProvider *hotkeys)
{
    hotkeys->addHotKeyListener();
    co_return;
}

// Hotkeys, the menu-bar menu and the clipboard history, made once the registry, the account and
// the settings exist. The hooks a test set stay as they are.
void makeDesktopHolders(AppObjects &objects, RootHooks &hooks)
{
    FeatureManager *featureManager = objects.features.get();
    AppObjects *all = &objects;
    // The callbacks come with the root; nothing runs a feature before it exists.
    const FeatureExecutor execute = [all](const Feature &feature, std::optional<KeyType> keyType) {
        if (all->featureCallbacks)
            core::detach(all->featureCallbacks->execute(feature.key,
                                                        {.screenTexts = std::nullopt,
                                                         .clipboard = std::nullopt,
                                                         .keyType = keyType,
                                                         .version = std::nullopt}));
    };
    objects.hotkeys = std::make_unique<HotkeyProvider>(
            SettingDb::instance(), host::plugin<HotkeyRegistrar>(),
            [featureManager] { return featureManager->currentFeatures(); }, execute);
    objects.notices =
            std::make_unique<NoticeProvider>(objects.services->apiClient(), NoticeDb::instance());
    NoticeProvider *notices = objects.notices.get();
    TrayMenuHooks trayHooks = TrayMenuHooks::forHolders(*objects.settings, *objects.user);
    trayHooks.unreadCount = [notices]() -> QCoro::Task<std::optional<int>> {
        auto counting = notices->getUnreadCount();
        co_return std::optional<int>(co_await std::move(counting));
    };
    trayHooks.pushNamed = [](const QString &route) {
        core::detach(MyNavigationService::pushNamed(route));
    };
    trayHooks.exit = [all] {
        core::detach(quitAfterCapture(all));
    };
    objects.tray = std::make_unique<TrayManagerSetting>(
            host::plugin<TrayIcon>(), *objects.hotkeys,
            [featureManager] { return featureManager->features(); }, execute, std::move(trayHooks));
    objects.tray->followChanges(*objects.settings);
    objects.tray->followChanges(*objects.user);
    objects.tray->followChanges(*notices);
    objects.menuBar = std::make_unique<MenuBarProvider>(
            [featureManager] { return featureManager->features(); }, *objects.tray);

    HotkeyProvider *hotkeys = objects.hotkeys.get();
    TrayManagerSetting *tray = objects.tray.get();
    MenuBarProvider *menuBar = objects.menuBar.get();
    hotkeys->setMenuRebuild([tray] { core::detach(tray->setItem()); });
    featureManager->setMenuBarSync([menuBar, hotkeys] {
        core::detach(menuBar->syncWithFeatureManager());
        core::detach(hotkeys->syncWithFeatures());
    });

    objects.clipboardHistory = std::make_unique<ClipboardHistoryProvider>(
            *objects.clipboard, [] { return host::plugin<Clipboard>(); },
            [featureManager] {
                const std::optional<Feature> feature =
                        featureManager->getFeature(FeatureKey::clipboardHistory);
                return feature && feature->isEnabled;
            },
            [] { return &ClipboardDatabase::instance(); });
    ClipboardHistoryProvider *history = objects.clipboardHistory.get();
    objects.clipboard->setClipboardHandler(
            [history](bool record) { return history->checkClipboard(record); });
    Helper::setLatestClipboardSource([history] { return history->latestClipboardContent(); });
    // However the event loop ends, or the session is about to: nothing waits out its debounce.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, history,
                         &ClipboardHistoryProvider::storePending);
        QObject::connect(application, &QGuiApplication::commitDataRequest, history,
                         [history](QSessionManager &) { history->storePending(); });
    }

    if (!hooks.unregisterAllHotkeys)
        hooks.unregisterAllHotkeys = [hotkeys] {
            core::detach(hotkeys->unregisterAll());
        };
    if (!hooks.addHotKeyListener)
        hooks.addHotKeyListener = [hotkeys] {
            return addHotKeyListenerOf(hotkeys);
        };
    if (!hooks.initHotKeySettings)
        hooks.initHotKeySettings = [hotkeys] {
            core::detach(hotkeys->initHotKeySettings());
        };
    if (!hooks.addTrayListener) {
        hooks.addTrayListener = [](MyApp &root) {
            if (const std::shared_ptr<TrayIcon> icon = host::plugin<TrayIcon>())
                icon->addListener(&root);
        };
    }
    if (!hooks.removeTrayListener) {
        hooks.removeTrayListener = [](MyApp &root) {
            if (const std::shared_ptr<TrayIcon> icon = host::plugin<TrayIcon>())
                icon->removeListener(&root);
        };
    }
    if (!hooks.initTray)
        hooks.initTray = [tray] {
            return tray->init();
        };
    if (!hooks.checkClipboard)
        hooks.checkClipboard = [history](bool record) {
            return checkClipboardOf(history, record);
        };
}

} // namespace

void setRootHooks(RootHooks hooks)
{
    s_hooks = std::move(hooks);
}

QCoro::Task<> startUp(HostContext &context)
{
    host::setContext(&context);

    // Runner may have found that this process must not run as the program: it says why and ends.
    if (context.messenger) {
        auto asking = MethodChannel(*context.messenger, QString::fromLatin1(kStartChannel))
                              .invokeMethod(u"startRefusal"_s);
        const MethodResult refusal = co_await std::move(asking);
        const QVariantMap refused = refusal.isSuccess() ? refusal.value().toMap() : QVariantMap();
        if (!refused.isEmpty()) {
            installStoredLocale();
            const bool unanswered = refused.value(u"refusal"_s).toString()
                    == QLatin1String(kRefusalRunningUnanswered);
            auto ending = endStart(
                    unanswered ? localizedText(u"instance_unanswered"_s)
                               : localizedTextWith(
                                       u"instance_unguarded"_s,
                                       {{u"files"_s, refused.value(u"detail"_s).toString()}}));
            co_await std::move(ending);
            co_return;
        }
    }

    // Toasts and the loading indicator of every page, the service client's included.
    if (context.hostWidget)
        new OverlayNotifier(context.hostWidget);

    // Never released (see AppObjects); the pointer keeps them reachable until exit.
    s_objects = new AppObjects;
    AppObjects *objects = s_objects;

    // The service client and its device header; a failure here stops the start.
    objects->services = std::make_unique<ServiceProvider>();
    ApiClient &client = objects->services->apiClient();
    auto initialising = client.init();
    const Result<void> initialised = co_await std::move(initialising);
    if (!initialised) {
        core::printUncaughtAsyncError(initialised.error().message.toUtf8().constData());
        auto ending = endStartWith(initialised.error());
        co_await std::move(ending);
        co_return;
    }

    const PackageInfo package = PackageInfo::current();
    qDebug().noquote() << u"Bundle ID = "_s + package.packageName;

    // The box and its stores come before anything that reads a setting; without them no start.
    SettingDb::instance().setSecretStore(host::plugin<SecretStore>());
    auto opening = Db::instance().init();
    const Result<void> opened = co_await std::move(opening);
    if (!opened) {
        // The box stays as it is: a damaged or foreign file is the user's to look at.
        core::printUncaughtAsyncError(opened.error().message.toUtf8().constData());
        installStoredLocale();
        auto ending =
                endStart(localizedTextWith(u"box_unreadable"_s,
                                           {{u"file"_s, BaseDb::boxDirectory() + u"/data.mdb"_s},
                                            {u"reason"_s, opened.error().message}}));
        co_await std::move(ending);
        co_return;
    }

    // The window facility.
    if (std::shared_ptr<WindowControl> window = host::plugin<WindowControl>()) {
        if (!window->ensureInitialized()) {
            core::printUncaughtAsyncError("the window facility cannot be initialised");
            auto ending = endStartWith(
                    fail(ErrorKind::Failed, u"the window facility cannot be initialised"_s));
            co_await std::move(ending);
            co_return;
        }
        WindowManagerSetting::setWindowControl(std::move(window));
    }

    // The settings holder starts its loads; the start locale is read before the root is built.
    objects->appInfoService = std::make_unique<UserService>(client);
    UserService &appInfo = *objects->appInfoService;
    objects->settings = std::make_unique<SettingProvider>(
            SettingDb::instance(), host::plugin<PermissionFacility>(),
            [&appInfo] { return appInfo.getAppInfo(); });
    SettingProvider &settings = *objects->settings;
    auto readingLocale = settings.getLocaleLanguageCode();
    co_await std::move(readingLocale);
    const AppLocale startLocale{settings.uiLanguageCode().value_or(u"zh"_s),
                                settings.uiCountryCode().value_or(u"CN"_s)};
    // The root's application object answers in the start locale from here on.
    TranslationLookup::instance().install(AppTranslations().keys(), startLocale);

    // The local server of the web modules starts afresh, once the window is up (below); a
    // failure to start leaves the tool pages without it and the start goes on.
    LocalhostServer &localServer = LocalhostServer::instance();
    localServer.close();
    qDebug().noquote() << u"isrunning in web"_s
                    + (localServer.isRunning() ? u"true"_s : u"false"_s);

    // What the steps below and the root hand on: the clipboard reader and watcher over the
    // host's clipboard, the feature registry, the engine list that every sign-in reloads, the
    // account and the prompt set.
    objects->clipboard =
            std::make_unique<ClipboardManager>([] { return host::plugin<Clipboard>(); });
    objects->clipboardWatcher =
            std::make_unique<EnhancedClipboardWatcher>([] { return host::plugin<Clipboard>(); });
    objects->features = std::make_unique<FeatureManager>(SettingDb::instance(), localizedText);
    // The engine list exists on every host; without a secure store its credentials can't be kept.
    objects->secrets = host::plugin<SecretStore>();
    if (!objects->secrets)
        objects->secrets = std::make_shared<NoSecretStore>();
    objects->engineStore = std::make_unique<PrivateEnginesDatabase>(*objects->secrets);
    objects->engines = std::make_unique<EnginesProvider>(
            objects->services->engineService(), *objects->engineStore, SettingDb::instance());
    objects->user = std::make_unique<UserInfoProvider>(client, SettingDb::instance());
    objects->user->setEnginesProvider(objects->engines.get());
    objects->prompts = std::make_unique<PromptService>();
    objects->recognitionCache = std::make_unique<RecognitionCacheManager>();
    objects->adaptiveTimeouts = std::make_unique<AdaptiveTimeoutManager>();
    makeDesktopHolders(*objects, s_hooks);

    // Started without waiting; every object involved lives until exit.
    if (s_hooks.unregisterAllHotkeys)
        s_hooks.unregisterAllHotkeys();
    DeviceService::getDeviceId();
    core::detach(cleanupScreenshots());
    core::detach(initFeaturesAndClipboardHistory(objects->features.get(),
                                                 objects->clipboardHistory.get()));
    objects->user->init();
    core::detach(objects->prompts->fetchPrompts(client));

    auto addingHotKeys = initHotKeys();
    co_await std::move(addingHotKeys);
    setupGlobalErrorHandling();

    auto logging = LogService::init(settings.logToFileEnabled());
    co_await std::move(logging);

    // Not awaited: the settings store, the holder and the messenger live until exit.
    if (context.messenger)
        core::detach(utils::initAutoLaunch(settingDb(), *context.messenger));
    // The settings pages' application-wide operations; the holders live until exit.
    {
        SettingsAppHooks &pageHooks = SettingsAppHooks::current();
        pageHooks.messenger = context.messenger;
        pageHooks.restartApp = [objects] {
            return restartAfterCapture(objects);
        };
        FeatureManager *features = objects->features.get();
        SettingProvider *settingHolder = &settings;
        pageHooks.changeAppLocale = [features, settingHolder,
                                     initTray = s_hooks.initTray](AppLocale locale) {
            return AppControl::changeAppLocale(std::move(locale), *features, *settingHolder,
                                               initTray);
        };
    }
    core::detach(settings.checkAccessAllowed());
    core::detach(checkScreenRecordingAtStart(settings));
    // The host's calls about the process: an orderly end and a second start of the program.
    if (context.messenger) {
        MethodChannel(*context.messenger, QString::fromLatin1(kAppLifecycleChannel))
                .setMethodCallHandler([objects](const MethodCall &call, MethodReply reply) {
                    if (call.method == u"applicationShouldTerminate"_s) {
                        core::detach(answerTermination(objects, std::move(reply)));
                    } else if (call.method == u"applicationShouldHandleReopen"_s) {
                        WindowRules::showOnReopen(*objects->settings);
                        reply.success();
                    } else {
                        reply.notImplemented();
                    }
                });
    }

    auto *root = new MyApp(context, *objects, s_hooks, context.hostWidget);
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
    // Qt's HTTP server sets up TLS as it is made (its backend plugins, the certificate store):
    // ten milliseconds that the window need not wait for, since only a tool page reads from it.
    QTimer::singleShot(0, &localServer, [&localServer] {
        [[maybe_unused]] const Result<void> serving = localServer.start();
    });
    co_return;
}
