#include "web_view/web_view_plugin.h"

#include "web_view/web_engine_tool_view.h"

std::unique_ptr<WebToolView> WebViewPlugin::createView(WebToolView::Callbacks callbacks,
                                                       QWidget *parent)
{
    return std::make_unique<WebEngineToolView>(std::move(callbacks), parent);
}
