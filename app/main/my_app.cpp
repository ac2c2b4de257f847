#include "main/my_app.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/window_manager_setting.h"
#include "db/favorite_db.h"
#include "db/polish_history_database.h"
#include "db/setting_db.h"
#include "db/translation_history_database.h"
#include "features/feature_manager.h"
#include "host_api/host_context.h"
#include "main/app_objects.h"
#include "models/polish_mode.h"
#include "providers/favorite_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/language_provider.h"
#include "providers/polish_history_provider.h"
#include "providers/polish_manager_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "providers/translation_history_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "router/my_navigation_service.h"
#include "router/my_router.h"
#include "router/route_controller.h"
#include "router/route_stack.h"
#include "window_rules/window_rules.h"

#include <QDebug>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Only the three polish styles are kept as polishes; explanations come through their own call.
QCoro::Task<> addPolishToHistory(PolishHistoryProvider &history, QString engineId,
                                 QString engineName, int mode, QString modelName,
                                 QString originalText, QString polishedText)
{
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
    auto recognising = recognition.recognizeWithImageNoUI(
            std::move(image), done, [recognised](const QString &text) { recognised(text); });
    const Result<void> started = co_await std::move(recognising);
    if (!started) {
        qDebug().noquote() << u"图片识别失败: "_s + started.error().message;
        done();
    }
}

} // namespace

MyApp::MyApp(HostContext &context, AppObjects &objects, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_objects(objects)
    , m_pages(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    s_instance = this;
    createStateHolders();
    initWindowManager();
    initRoutes();
}

MyApp::~MyApp()
{
    if (WindowControl *window = WindowManagerSetting::window())
        window->removeListener(this);
    if (s_instance == this)
        s_instance = nullptr;
}

MyApp *MyApp::instance()
{
    return s_instance;
}

void MyApp::createStateHolders()
{
    AppObjects &o = m_objects;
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
    m_translateManager->setImageRecognizer([&recognition](QByteArray image,
                                                          std::function<void()> done,
                                                          std::function<void(QString)> recognised) {
        core::detach(recogniseForTranslation(recognition, std::move(image), std::move(done),
                                             std::move(recognised)));
    });
    PolishHistoryProvider &polishHistory = *m_polishHistory;
    m_polishManager->setHistoryHandOver({
            .addPolishResult =
                    [&polishHistory](QString engineId, QString engineName, int mode,
                                     QString modelName, QString originalText,
                                     QString polishedText) {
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

void MyApp::initWindowManager()
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window)
        return;
    window->addListener(this);
    window->setSkipTaskbar(true);
}

void MyApp::initRoutes()
{
    // Texts of the stored features follow the interface language from the start.
    m_objects.features->resetFeaturesLanguage();
    m_routeController = std::make_unique<RouteController>(*m_objects.features, *m_objects.settings);
    m_routes = new RouteStack(MyRouter::getPages(), m_pages, this);
    connect(m_routes, &RouteStack::routeChanged, m_routeController.get(),
            &RouteController::onRouteChanged);
    const Result<void> started = m_routes->start(u"/home"_s);
    if (!started)
        qDebug().noquote() << u"导航失败: "_s + started.error().message;
}

void MyApp::onWindowBlur()
{
    qDebug().noquote() << u"🔴 onWindowBlur"_s;
    if (WindowRules::hidesOnBlur(*m_objects.settings, *m_objects.features))
        WindowManagerSetting::windowHide();
}

void MyApp::onWindowClose()
{
    qDebug().noquote() << u"🔴 onWindowClose"_s;
    if (MyNavigationService::currentRouteName() != u"/home"_s)
        return;
    if (WindowControl *window = WindowManagerSetting::window())
        window->setSkipTaskbar(true);
    m_objects.settings->setWelcomeDismissed();
}

void MyApp::onWindowMoved()
{
    qDebug().noquote() << u"🔴 onWindowMoved:"_s + MyNavigationService::currentRouteName();
    m_routeController->saveCurrentWindowConfig();
}

void MyApp::onWindowResized()
{
    qDebug().noquote() << u"🔴 onWindowResized:"_s + MyNavigationService::currentRouteName();
    m_routeController->saveCurrentWindowConfig();
}

void MyApp::onWindowFocus()
{
    qDebug().noquote() << u"🔴 onWindowFocus"_s;
}

void MyApp::onWindowMinimize()
{
    qDebug().noquote() << u"🔴 onWindowMinimize"_s;
}
