/*
 * Builds the root widget that wires the program together: the state holders, clipboard watching,
 * feature actions, page stack and window events. Construction makes the holders first, because the
 * start-up coroutine and the pages use them. After that, control arrives through callbacks:
 * clipboard changes go to a hook, application states and window events to the window rules or the
 * route controller, and a regained connection to a second initialisation of the services. Detached
 * work relies on the objects living until exit. dispose() takes back the registrations before the
 * destructor deletes the pages.
 */
#include "main/my_app.h"

#include "clipboard/clipboard_manager.h"
#include "clipboard/enhanced_clipboard_watcher.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/host.h"
#include "core/localhost_server.h"
#include "core/window_manager_setting.h"
#include "db/favorite_db.h"
#include "db/polish_history_database.h"
#include "db/qr_code_db.h"
#include "db/setting_db.h"
#include "db/translation_history_database.h"
#include "features/feature_actions.h"
#include "features/feature_callbacks.h"
#include "features/feature_manager.h"
#include "features/zephora_holders.h"
#include "features/zephora_manager.h"
#include "host_api/file_dialogs.h"
#include "host_api/host_context.h"
#include "i18n/translation_lookup.h"
#include "main/app_objects.h"
#include "main/connectivity.h"
#include "main/connectivity_listener.h"
#include "models/polish_mode.h"
#include "providers/app_common_provider.h"
#include "providers/clipboard_history_provider.h"
#include "providers/favorite_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/language_provider.h"
#include "providers/polish_history_provider.h"
#include "providers/polish_manager_provider.h"
#include "providers/qr_code_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "providers/translation_history_provider.h"
#include "providers/user_info_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "router/my_navigation_service.h"
#include "router/my_router.h"
#include "router/route_controller.h"
#include "router/route_stack.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "theme/app_theme.h"
#include "widgets/page_window.h"
#include "widgets/qt_speech.h"
#include "widgets/speech.h"
#include "widgets/update_dialog.h"
#include "window_rules/window_rules.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kConnectivityCheckDelay = std::chrono::milliseconds(1000);

// Only the three polish styles are kept as polishes; explanations come through their own call.
QCoro::Task<> addPolishToHistory(PolishHistoryProvider &history, QString engineId,
                                 QString engineName, int mode, QString modelName,
                                 QString originalText, QString polishedText)
{
    // A value outside the known styles gives no mode, and the answer is left out of the history
    // without an error.
    const std::optional<PolishMode> polishMode = models::polishModeFromValue(mode);
    if (!polishMode)
        co_return;
    auto adding = history.addPolishResult(std::move(engineId), std::move(engineName), *polishMode,
                                          std::move(modelName), std::move(originalText),
                                          std::move(polishedText));
    co_await std::move(adding);
}

// An image to translate goes through the image-recognition holder; `done` comes exactly once.
QCoro::Task<> recogniseForTranslation(ImageRecognitionProvider &recognition, QByteArray image,
                                      std::function<void()> done,
                                      std::function<void(QString)> recognised)
{
    // `done` is copied into the call, not moved, because the failure branch below still has to
    // call it when the recognition did not start.
    auto recognising = recognition.recognizeWithImageNoUI(
            std::move(image), done, [recognised](const QString &text) { recognised(text); });
    const Result<void> started = co_await std::move(recognising);
    if (!started) {
        qDebug().noquote() << u"图片识别失败: "_s + started.error().message;
        done();
    }
}

// One step of the disposal: a failure is printed with its text and the next step runs.
template <typename Step>
void guarded(const QString &message, Step step)
{
    // Reached from the destructor by way of dispose(), where an escaping exception would end the
    // program. Only what `step` throws before it returns is caught here.
    try {
        step();
    } catch (const std::exception &e) {
        qDebug().noquote() << message + QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << message + u"unknown error"_s;
    }
}

QCoro::Task<> swallowFailures(QCoro::Task<> task)
{
    try {
        // An exception from the task would otherwise surface in init() and skip the update check
        // that follows there.
        co_await std::move(task);
    } catch (...) {
        // The hook reports its own failures; nothing here depends on them.
    }
}

// A popup (the tray icon's menu) or a dialog of the program makes the program active without the
// user coming back to its window: the menu must open, the dialog keep the keyboard, and the
// window stay as it was.
bool activatedByOwnPopupOrDialog()
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return true;
    // Catches popups and dialogs that hold the focus as windows without being the active popup or
    // modal widget.
    const QWindow *focused = QGuiApplication::focusWindow();
    if (focused && (focused->type() == Qt::Popup || focused->type() == Qt::Dialog))
        return true;
    // A modeless dialog is neither a popup nor modal, so the active window is tested as well.
    return qobject_cast<const QDialog *>(QApplication::activeWindow()) != nullptr;
}

} // namespace

MyApp::MyApp(HostContext &context, AppObjects &objects, RootHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_objects(objects)
    , m_hooks(std::move(hooks))
    , m_pages(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // Published before the rest is built, so code called during construction can already reach the
    // root through instance(), though its members may still be null.
    s_instance = this;
    // Every screen's look (colours, cards, buttons) comes from the application's style sheet.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_theme = std::make_unique<AppTheme>(*application);
    // Has to come before the lines below: init() uses m_appCommon, and initRoutes() opens pages
    // that use the holders.
    createStateHolders();

    // The clipboard watcher reports every change; the watcher lives until exit.
    if (EnhancedClipboardWatcher *watcher = m_objects.clipboardWatcher.get()) {
        // The listener is registered by object and method; dispose() removes it with the same
        // pair.
        watcher->addListener(this, &MyApp::onClipboardChanged);
        core::detach(watcher->start());
    }
    initWindowManager();
    // QCoro tasks start at once, so the part of init() up to its first suspension runs inside this
    // constructor.
    core::detach(init()); // the root lives until exit
    // The hook lets the creator of the root supply its own facility; without one, Qt's network
    // information is used.
    m_connectivity = m_hooks.makeConnectivity ? m_hooks.makeConnectivity()
                                              : std::make_unique<NetworkInformationConnectivity>();
    m_connectivityListener = std::make_unique<ConnectivityListener>(
            *m_connectivity, [this] { reinitializeServices(); });
    // Asked after the window is up: loading the platform's network backends (plugins, a system
    // bus round trip) costs start-up tens of milliseconds, and nothing waits for the answer.
    QTimer::singleShot(intervals::scaled(kConnectivityCheckDelay), m_connectivityListener.get(),
                       &ConnectivityListener::start);
    postClipboard(); // what the clipboard holds at start becomes the latest contents
    // Comes last, as the first page is opened from here and may need what was made above.
    initRoutes();
}

MyApp::~MyApp()
{
    dispose();
    // The pages go first: they still use the speech and the holders this root owns.
    delete m_routes;
    m_routes = nullptr;
    // Left to the widget's own child clean-up, the pages would be deleted only after the members
    // they use are gone.
    delete m_pages;
    m_pages = nullptr;
    // The callbacks start the holders this root owns.
    m_objects.featureCallbacks.reset();
    // Another root may have taken the place in the meantime; its pointer is then kept.
    if (s_instance == this)
        s_instance = nullptr;
}

void MyApp::dispose()
{
    guarded(u"移除托盘监听器失败: "_s, [this] {
        if (m_hooks.removeTrayListener)
            m_hooks.removeTrayListener(*this);
    });
    guarded(u"停止剪贴板监听失败: "_s, [this] {
        if (EnhancedClipboardWatcher *watcher = m_objects.clipboardWatcher.get()) {
            // The listener goes before the stop is started, so no change reaches this object while
            // the watcher is still stopping.
            watcher->removeListener(this, &MyApp::onClipboardChanged);
            core::detach(watcher->stop());
        }
    });
    guarded(u"释放剪贴板历史失败: "_s, [this] {
        if (m_objects.clipboardHistory)
            m_objects.clipboardHistory->dispose();
    });
    guarded(u"关闭本地服务器失败: "_s, [] { LocalhostServer::instance().close(); });
    guarded(u"移除生命周期监听器失败: "_s, [this] {
        // A QObject drops its connections by itself only after the derived class's members are
        // destroyed. Cutting them here keeps a late application state from reaching a
        // half-destroyed root.
        for (const QMetaObject::Connection &connection : std::as_const(m_lifecycle))
            disconnect(connection);
        m_lifecycle.clear();
    });
    // The function set in createStateHolders() refers to the object m_appCommon owns, which goes
    // with this root; an empty one replaces it before that happens.
    MyNavigationService::setForcedUpdatePending({});
}

QCoro::Task<> MyApp::init()
{
    // The tray listener, the application states and the hotkeys are set up before the first await,
    // so they are in place when the constructor goes on.
    if (m_hooks.addTrayListener)
        m_hooks.addTrayListener(*this);
    initLifecycle();
    if (m_hooks.initHotKeySettings)
        m_hooks.initHotKeySettings();
    if (m_hooks.initTray) {
        auto building = swallowFailures(m_hooks.initTray());
        co_await std::move(building);
    }
    // `this` outlives the await: the root lives until exit.
    m_appCommon->scheduleAutoCheck();
}

void MyApp::initLifecycle()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Under a plain QCoreApplication the cast gives null and no states are watched.
    if (!application)
        return;
    m_lifecycle.append(connect(application, &QGuiApplication::applicationStateChanged, this,
                               [this](Qt::ApplicationState state) {
                                   switch (state) {
                                   case Qt::ApplicationActive:
                                       didChangeAppLifecycleState(AppLifecycleState::Resumed);
                                       break;
                                   case Qt::ApplicationInactive:
                                       didChangeAppLifecycleState(AppLifecycleState::Inactive);
                                       break;
                                   case Qt::ApplicationHidden:
                                       didChangeAppLifecycleState(AppLifecycleState::Hidden);
                                       break;
                                   case Qt::ApplicationSuspended:
                                       didChangeAppLifecycleState(AppLifecycleState::Paused);
                                       break;
                                   }
                               }));
    // Quitting is not an application state in Qt, so it is taken from aboutToQuit and passed on as
    // Detached.
    m_lifecycle.append(connect(application, &QCoreApplication::aboutToQuit, this, [this] {
        didChangeAppLifecycleState(AppLifecycleState::Detached);
    }));
}

void MyApp::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::Detached:
        qDebug().noquote() << u"应用已关闭"_s;
        break;
    // The one state that acts on the window; the others print a line or do nothing.
    case AppLifecycleState::Resumed:
        if (!activatedByOwnPopupOrDialog()) {
            const WindowControl *window = WindowManagerSetting::window();
            // A window that already has the focus is left alone, and without a window control
            // there is nothing to show.
            if (window && !window->isFocused())
                WindowRules::showOnReopen(*m_objects.settings);
        }
        break;
    case AppLifecycleState::Inactive:
        qDebug().noquote() << u"应用非活动状态"_s;
        break;
    case AppLifecycleState::Hidden:
        qDebug().noquote() << u"应用已关闭-hidden"_s;
        break;
    case AppLifecycleState::Paused:
        break;
    }
}

// Repeats the loads that need the network once the connectivity listener has seen a connection
// come up: the user, the prompts, the update check and the application info. None of them waits
// for another's result.
void MyApp::reinitializeServices()
{
    // Not awaited; every object involved lives until exit.
    AppObjects &o = m_objects;
    if (o.user)
        o.user->init();
    if (o.prompts && o.services)
        core::detach(o.prompts->fetchPrompts(o.services->apiClient()));
    core::detach(m_appCommon->autoCheckUpdate());
    if (o.settings)
        core::detach(o.settings->getAppInfo());
}

void MyApp::onClipboardChanged()
{
    postClipboard();
}

void MyApp::postClipboard()
{
    if (!m_hooks.checkClipboard)
        return;
    // False only when a clipboard manager exists and is paused; without a manager the copy is
    // recorded. The hook runs either way: a change during a pause arrives as
    // checkClipboard(false).
    const bool record = !(m_objects.clipboard && m_objects.clipboard->isPaused());
    core::detach(m_hooks.checkClipboard(record));
}

void MyApp::onTrayIconRightMouseDown()
{
    qDebug().noquote() << u"🔴 onTrayIconRightMouseDown"_s;
    WindowRules::switchWindowShowAndFocus(*m_objects.settings);
}

MyApp *MyApp::instance()
{
    return s_instance;
}

// Makes the holders and connects them in the order they need each other: the QR holder must exist
// before createFeatureActions(), which dereferences it. The services, engines, settings, prompts
// and recognition cache are dereferenced without a test, so start-up has to have made them.
void MyApp::createStateHolders()
{
    AppObjects &o = m_objects;
    m_appCommon = std::make_unique<AppCommonProvider>(
            AppCommonProvider::versionServiceCheck(o.services->apiClient()));
    m_appCommon->setDialogOpener(UpdateDialog::opener());
    // Navigation is refused while the last update answer demands a forced update.
    AppCommonProvider &appCommon = *m_appCommon;
    MyNavigationService::setForcedUpdatePending(
            [&appCommon] { return appCommon.forcedUpdatePending(); });
    m_translateManager = std::make_unique<TranslateManagerProvider>(
            *o.services, *o.engines, *o.settings, SettingDb::instance(), *o.prompts);
    m_language = std::make_unique<LanguageProvider>();
    m_favorites = std::make_unique<FavoriteProvider>(FavoriteDb::instance(), Clock::system());
    m_translationHistory =
            std::make_unique<TranslationHistoryProvider>(TranslationHistoryDatabase::instance());
    m_polishManager = std::make_unique<PolishManagerProvider>(*o.services, *o.engines, *o.settings,
                                                              SettingDb::instance(), *o.prompts);
    m_polishHistory = std::make_unique<PolishHistoryProvider>(PolishHistoryDatabase::instance());
    m_imageRecognition = std::make_unique<ImageRecognitionProvider>(
            *o.services, *o.engines, *o.settings, SettingDb::instance(), *o.prompts,
            *o.recognitionCache);

    // Every finished answer lands in its history, and an image to translate is recognised first;
    // the holders live as long as the root.
    m_translateManager->setHistorySink(m_translationHistory->historySink());
    ImageRecognitionProvider &recognition = *m_imageRecognition;
    // The recogniser itself returns nothing: the outcome comes back through the two callbacks,
    // which the coroutine keeps in its own frame.
    m_translateManager->setImageRecognizer([&recognition](QByteArray image,
                                                          std::function<void()> done,
                                                          std::function<void(QString)> recognised) {
        core::detach(recogniseForTranslation(recognition, std::move(image), std::move(done),
                                             std::move(recognised)));
    });
    // The recognition page's "select from files": the system's open dialog for images.
    m_imageRecognition->setImagePicker([]() -> QCoro::Task<Result<std::optional<QString>>> {
        // Looked up on each pick and held over the await, so the dialogs object cannot go away
        // while the dialog is open.
        const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
        if (!dialogs)
            co_return Result<std::optional<QString>>(std::nullopt);
        // The title is looked up at this moment, so it follows a language switch made after start.
        auto opening = dialogs->openFile(localizedText(u"select_image_to_recognize"_s),
                                         u"png jpg jpeg bmp gif webp tif tiff"_s);
        const QString path = co_await std::move(opening);
        // An empty path and a missing dialog plugin both give an empty optional: a success with no
        // file chosen, not an error.
        co_return Result<std::optional<QString>>(path.isEmpty() ? std::nullopt
                                                                : std::optional<QString>(path));
    });
    m_qrCode = std::make_unique<QrCodeProvider>(QrCodeDb::instance(), *o.recognitionCache);
    PolishHistoryProvider &polishHistory = *m_polishHistory;
    createFeatureActions();
    m_polishManager->setHistoryHandOver({
            .addPolishResult =
                    [&polishHistory](QString engineId, QString engineName, int mode,
                                     QString modelName, QString originalText,
                                     QString polishedText) {
                        // The texts are moved into the coroutine's by-value parameters, which live
                        // in its frame for as long as the adding takes.
                        return addPolishToHistory(polishHistory, std::move(engineId),
                                                  std::move(engineName), mode, std::move(modelName),
                                                  std::move(originalText), std::move(polishedText));
                    },
            .addExplainResult =
                    [&polishHistory](auto... arguments) {
                        return polishHistory.addExplainResult(std::move(arguments)...);
                    },
    });
}

// Completes the actions bound from the holders with those for navigation, the window, the one-key
// action and the QR holder, wraps them all in the feature callbacks, and then builds the one-key
// action on top of those callbacks.
void MyApp::createFeatureActions()
{
    AppObjects &o = m_objects;
    SettingProvider &settings = *o.settings;
    features::FeatureActions actions = features::bindFeatureActions(
            *o.user, *m_translateManager, *m_polishManager, *m_imageRecognition,
            *o.recognitionCache, *o.clipboard, SettingDb::instance(), settings);
    actions.goNamed = [](const QString &route, const QMap<QString, QString> &parameters) {
        MyNavigationService::goNamed(route, parameters);
    };
    actions.switchWindowShowAndFocus = [&settings] {
        WindowRules::switchWindowShowAndFocus(settings);
    };
    actions.runZephora = [] {
        // The manager is asked for at the time of the call, since it is made only at the end of
        // this method.
        core::detach(ZephoraManager::instance().go());
    };
    QrCodeProvider &qrCode = *m_qrCode;
    actions.generateQrCode = [&qrCode](QString text) {
        core::detach(qrCode.generateQrCode(std::move(text)));
    };
    actions.recognizeQrCodeCached = [&qrCode](QByteArray image, std::optional<qint64> version) {
        core::detach(qrCode.recognizeQrCodeCached(std::move(image), version));
    };
    // `actions` is moved away here, so any further action has to be set above this line.
    o.featureCallbacks =
            std::make_unique<features::FeatureCallbacks>(std::move(actions), localizedText);

    // The one-key action rates and runs the same callbacks.
    features::FeatureCallbacks &callbacks = *o.featureCallbacks;
    ClipboardHistoryProvider *history = o.clipboardHistory.get();
    ZephoraHolders::Hooks hooks;
    hooks.latestClipboard = [history]() -> Result<std::optional<ClipboardItems>> {
        // A missing history answers with an empty optional, which is a success without contents.
        if (!history)
            return std::optional<ClipboardItems>();
        return history->latestClipboardContents();
    };
    hooks.canHandle = [&callbacks](const Feature &feature,
                                   const std::optional<ClipboardItems> &screenTexts,
                                   const std::optional<ClipboardItems> &clipboard,
                                   qint64) -> Result<ZephoraRating> {
        // The version parameter is left unnamed because the rating does not use it; only the
        // priority and the label are passed on.
        const CanHandleResult rating = callbacks.canHandle(feature.key, screenTexts, clipboard);
        return ZephoraRating{rating.priority, rating.label};
    };
    hooks.execute = [&callbacks](const Feature &feature, std::optional<ClipboardItems> screenTexts,
                                 std::optional<ClipboardItems> clipboard,
                                 qint64 version) -> Result<void> {
        // Success tells only that the feature was started: the work is detached, and its outcome
        // does not reach the caller.
        core::detach(callbacks.execute(feature.key,
                                       {.screenTexts = std::move(screenTexts),
                                        .clipboard = std::move(clipboard),
                                        .keyType = std::nullopt,
                                        .version = version}));
        return {};
    };
    hooks.pushRoute = [](const QString &route, const QVariantMap &arguments) -> Result<void> {
        // Detached like the feature above, so success does not say whether the page opened.
        core::detach(MyNavigationService::pushNamed(route, arguments));
        return {};
    };
    // The manager is built on these holders, so they come first, and the hooks must be filled by
    // now because they are moved in.
    m_zephoraHolders = std::make_unique<ZephoraHolders>(settings, *m_translateManager,
                                                        *m_imageRecognition, std::move(hooks));
    m_zephora = std::make_unique<ZephoraManager>(*m_zephoraHolders, *o.features,
                                                 *o.recognitionCache, *o.adaptiveTimeouts);
    m_zephora->setQrCodeProbe(m_qrCode.get());
}

void MyApp::initWindowManager()
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window)
        return;
    window->setSkipTaskbar(PageWindow::kSkipTaskbarByDefault);
}

void MyApp::initRoutes()
{
    // Pages that read aloud find the speech here.
    m_speech = std::make_unique<QtSpeech>();
    // Set before the route stack starts, so the first page already finds it.
    Speech::setCurrent(m_speech.get());
    // Texts of the stored features follow the interface language from the start.
    m_objects.features->resetFeaturesLanguage();
    m_routeController = std::make_unique<RouteController>(*m_objects.features, *m_objects.settings);
    // The window's events reach the application through the page shown, the one listener.
    m_routeController->pageWindow().setRules({
            .beforeClose = [this] { onWindowClose(); },
            .blur = [this] { onWindowBlur(); },
            .focus = [this] { onWindowFocus(); },
            .moved = [this] { onWindowMoved(); },
            .resized = [this] { onWindowResized(); },
            .minimized = [this] { onWindowMinimize(); },
    });
    m_routes = new RouteStack(MyRouter::getPages(), m_pages, this);
    // Connected before start(), so that the controller also hears of the first route. With the
    // controller as receiver, the connection ends when it is destroyed.
    connect(m_routes, &RouteStack::routeChanged, m_routeController.get(),
            &RouteController::onRouteChanged);
    // A failure is only printed; the construction of the root still completes.
    const Result<void> started = m_routes->start(u"/home"_s);
    if (!started)
        qDebug().noquote() << u"导航失败: "_s + started.error().message;
}

void MyApp::onWindowBlur()
{
    qDebug().noquote() << u"🔴 onWindowBlur"_s;
    WindowRules::blur(*m_objects.settings, *m_objects.features);
}

void MyApp::onWindowClose()
{
    qDebug().noquote() << u"🔴 onWindowClose"_s;
    WindowRules::closeOnWelcome(*m_objects.settings);
}

void MyApp::onWindowMoved()
{
    qDebug().noquote() << u"🔴 onWindowMoved:"_s + MyNavigationService::currentRouteName();
    // Moves and resizes go through the same save. The controller exists by then, because these
    // callbacks are set on its own page window.
    m_routeController->saveCurrentWindowConfig();
}

void MyApp::onWindowResized()
{
    qDebug().noquote() << u"🔴 onWindowResized:"_s + MyNavigationService::currentRouteName();
    m_routeController->saveCurrentWindowConfig();
}

void MyApp::onWindowFocus()
{
    // Prints only; bringing the window back is handled through the application state in
    // didChangeAppLifecycleState().
    qDebug().noquote() << u"🔴 onWindowFocus"_s;
}

void MyApp::onWindowMinimize()
{
    // Prints only; unlike a move or a resize, minimising saves no window configuration.
    qDebug().noquote() << u"🔴 onWindowMinimize"_s;
}
