#pragma once

#include "host_api/tray_icon.h"
#include "host_api/window_control.h"
#include "main/root_hooks.h"

#include <QWidget>

#include <memory>

struct AppObjects;
struct HostContext;
class AppCommonProvider;
class Connectivity;
class ConnectivityListener;
class FavoriteProvider;
class ImageRecognitionProvider;
class LanguageProvider;
class PolishHistoryProvider;
class PolishManagerProvider;
class TranslateManagerProvider;
class TranslationHistoryProvider;
class ZephoraHolders;
class ZephoraManager;
class QrCodeProvider;
class AppTheme;
class QStackedWidget;
class QtSpeech;
class RouteController;
class RouteStack;

// The application's lifecycle states as the root hears them.
enum class AppLifecycleState {
    Detached,
    Resumed,
    Inactive,
    Hidden,
    Paused,
};

// The root of the interface: owns the process-wide listeners (clipboard, window, menu-bar icon,
// lifecycle and, after an offline start, connectivity), makes the state holders that start-up has
// not made (in their registration order, freed in reverse), schedules the automatic update check
// and hosts the routed pages. One instance, created by start-up inside the host widget and alive
// until exit; its destruction releases the listeners. The window's events come to it from the
// one window listener, the page shown's holder (`CurrentPageWindow`), which hears them first.
class MyApp final : public QWidget, public TrayListener
{
    Q_OBJECT

public:
    MyApp(HostContext &context, AppObjects &objects, RootHooks hooks = {},
          QWidget *parent = nullptr);
    ~MyApp() override;

    static MyApp *instance(); // glue code only

    AppCommonProvider &appCommon() { return *m_appCommon; }
    const ConnectivityListener &connectivity() const { return *m_connectivityListener; }

    // The menu-bar icon listener.
    void onTrayIconRightMouseDown() override;
    // The application lifecycle listener.
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Hands one clipboard read to the clipboard history; not awaited by anyone.
    void postClipboard();

    // The window's events, handed on by the page shown's holder after the page's own.
    void onWindowFocus();
    void onWindowBlur();
    void onWindowMoved();
    void onWindowResized();
    void onWindowClose();
    void onWindowMinimize();

private:
    void createStateHolders();
    void createFeatureActions();
    void initWindowManager();
    void initRoutes();
    void initLifecycle();
    QCoro::Task<> init();
    void reinitializeServices();
    void onClipboardChanged();
    void dispose();

    HostContext &m_context;
    AppObjects &m_objects;
    RootHooks m_hooks;
    std::unique_ptr<Connectivity> m_connectivity;
    std::unique_ptr<ConnectivityListener> m_connectivityListener;
    // The holders the root makes, in their registration order.
    std::unique_ptr<AppCommonProvider> m_appCommon;
    std::unique_ptr<TranslateManagerProvider> m_translateManager;
    std::unique_ptr<LanguageProvider> m_language;
    std::unique_ptr<FavoriteProvider> m_favorites;
    std::unique_ptr<TranslationHistoryProvider> m_translationHistory;
    std::unique_ptr<PolishManagerProvider> m_polishManager;
    std::unique_ptr<PolishHistoryProvider> m_polishHistory;
    std::unique_ptr<ImageRecognitionProvider> m_imageRecognition;
    std::unique_ptr<AppTheme> m_theme;
    std::unique_ptr<QrCodeProvider> m_qrCode;
    std::unique_ptr<ZephoraHolders> m_zephoraHolders;
    std::unique_ptr<ZephoraManager> m_zephora;
    std::unique_ptr<QtSpeech> m_speech; // its engine starts on the first speak
    std::unique_ptr<RouteController> m_routeController;
    QStackedWidget *m_pages = nullptr;
    RouteStack *m_routes = nullptr;
    QList<QMetaObject::Connection> m_lifecycle;
    static inline MyApp *s_instance = nullptr;
};
