#include "web_view/web_view_plugin.h"

#include "web_view/web_engine_tool_view.h"

#include <QQuickWindow>

std::unique_ptr<WebToolView> WebViewPlugin::createView(WebToolView::Callbacks callbacks,
                                                       QWidget *parent)
{
    // The view draws through Qt Quick. Drawn in software it paints into the window as any widget
    // does; drawn through OpenGL it would make Qt re-create the shown main window's native window
    // for it, and the window manager would hand the focus elsewhere as the old one goes. Chosen
    // before the first view exists, as Qt Quick asks.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)software;
    return std::make_unique<WebEngineToolView>(std::move(callbacks), parent);
}
