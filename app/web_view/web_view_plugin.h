#pragma once

#include "pages/local_html_page/web_tool_view.h"

#include <QObject>

// The module's entry: makes the tool pages' web views.
class WebViewPlugin final : public QObject, public WebToolViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TAVOLUNE_WEB_TOOL_VIEW_IID)
    Q_INTERFACES(WebToolViewFactory)

public:
    std::unique_ptr<WebToolView> createView(WebToolView::Callbacks callbacks,
                                            QWidget *parent) override;
};
