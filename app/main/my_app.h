#pragma once

#include "host_api/window_control.h"

#include <QWidget>

struct HostContext;
class QStackedWidget;
class RouteStack;

// The root of the interface: owns the process-wide listeners and hosts the routed pages.
// One instance, created by start-up inside the host widget and alive until exit.
class MyApp final : public QWidget, public WindowListener
{
    Q_OBJECT

public:
    MyApp(HostContext &context, QWidget *parent = nullptr);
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
    void initWindowManager();
    void initRoutes();

    HostContext &m_context;
    QStackedWidget *m_pages = nullptr;
    RouteStack *m_routes = nullptr;
    static inline MyApp *s_instance = nullptr;
};
