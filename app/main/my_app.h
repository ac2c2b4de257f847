#pragma once

#include "host_api/window_control.h"

#include <QWidget>

#include <memory>

struct AppObjects;
struct HostContext;
class FavoriteProvider;
class ImageRecognitionProvider;
class LanguageProvider;
class PolishHistoryProvider;
class PolishManagerProvider;
class TranslateManagerProvider;
class TranslationHistoryProvider;
class QStackedWidget;
class RouteController;
class RouteStack;

// The root of the interface: owns the process-wide listeners, makes the state holders that
// start-up has not made (in their registration order, freed in reverse) and hosts the routed
// pages. One instance, created by start-up inside the host widget and alive until exit.
class MyApp final : public QWidget, public WindowListener
{
    Q_OBJECT

public:
    MyApp(HostContext &context, AppObjects &objects, QWidget *parent = nullptr);
    ~MyApp() override;

    static MyApp *instance(); // glue code only

    // The window listener.
    void onWindowFocus() override;
    void onWindowBlur() override;
    void onWindowMoved() override;
    void onWindowResized() override;
    void onWindowClose() override;
    void onWindowMinimize() override;

private:
    void createStateHolders();
    void initWindowManager();
    void initRoutes();

    HostContext &m_context;
    AppObjects &m_objects;
    // The holders the root makes, in their registration order.
    std::unique_ptr<TranslateManagerProvider> m_translateManager;
    std::unique_ptr<LanguageProvider> m_language;
    std::unique_ptr<FavoriteProvider> m_favorites;
    std::unique_ptr<TranslationHistoryProvider> m_translationHistory;
    std::unique_ptr<PolishManagerProvider> m_polishManager;
    std::unique_ptr<PolishHistoryProvider> m_polishHistory;
    std::unique_ptr<ImageRecognitionProvider> m_imageRecognition;
    std::unique_ptr<RouteController> m_routeController;
    QStackedWidget *m_pages = nullptr;
    RouteStack *m_routes = nullptr;
    static inline MyApp *s_instance = nullptr;
};
