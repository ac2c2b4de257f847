#include "main/my_app.h"

#include "host_api/host_context.h"
#include "providers/setting_provider.h"
#include "router/my_navigation_service.h"
#include "router/my_router.h"
#include "router/route_controller.h"
#include "router/route_stack.h"
#include "utils/feature_manager.h"
#include "utils/window_manager_setting.h"

#include <QDebug>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MyApp::MyApp(HostContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_pages(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    s_instance = this;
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
    FeatureManager::instance().resetFeaturesLanguage();
    m_routes = new RouteStack(MyRouter::getPages(), m_pages, this);
    connect(m_routes, &RouteStack::routeChanged, this,
            [] { RouteController::instance().onRouteChanged(); });
    const Result<void> started = m_routes->start(u"/home"_s);
    if (!started)
        qDebug().noquote() << u"导航失败: "_s + started.error().message;
}

void MyApp::onWindowBlur()
{
    qDebug().noquote() << u"🔴 onWindowBlur"_s;
    const QString route = MyNavigationService::currentRouteName();
    const SettingProvider &settings = SettingProvider::instance();
    if (route == u"/home"_s && !settings.dontShowWelcomePage() && !settings.welcomeDismissed())
        return; // the welcome page stays until the user is done with it
    if (FeatureManager::instance().checkAutoHideFeature(route) == false)
        return;
    if (allowAutoHide)
        WindowManagerSetting::windowHide();
}

void MyApp::onWindowClose()
{
    qDebug().noquote() << u"🔴 onWindowClose"_s;
    if (MyNavigationService::currentRouteName() != u"/home"_s)
        return;
    if (WindowControl *window = WindowManagerSetting::window())
        window->setSkipTaskbar(true);
    SettingProvider::instance().setWelcomeDismissed();
}

void MyApp::onWindowMoved()
{
    qDebug().noquote() << u"🔴 onWindowMoved:"_s + MyNavigationService::currentRouteName();
    RouteController::instance().saveCurrentWindowConfig();
}

void MyApp::onWindowResized()
{
    qDebug().noquote() << u"🔴 onWindowResized:"_s + MyNavigationService::currentRouteName();
    RouteController::instance().saveCurrentWindowConfig();
}

void MyApp::onWindowFocus()
{
    qDebug().noquote() << u"🔴 onWindowFocus"_s;
}

void MyApp::onWindowMinimize()
{
    qDebug().noquote() << u"🔴 onWindowMinimize"_s;
}
