#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>
#include <memory>

class QWidget;

// A web view that shows one local web tool module and carries its script bridge. Implemented by
// the web view module, which App opens when the first tool page is shown, so that start-up loads
// no web engine library.
class WebToolView
{
public:
    struct Callbacks
    {
        std::function<void(const QUrl &)> loadStarted;
        std::function<void(const QUrl &, bool ok)> loadFinished;
        // A link to a page of another origin: the view stays put; http(s) goes here instead.
        std::function<void(const QUrl &)> openExternally;
        // A handler call from the page shown at `page`; `reply` takes the result (once).
        std::function<void(const QString &name, const QVariantList &arguments, const QUrl &page,
                           std::function<void(const QVariant &)> reply)>
                call;
        // Files dragged over the view: whether a drag is over it, and the paths dropped.
        std::function<void(bool dragging)> dragState;
        std::function<void(const QStringList &paths)> filesDropped;
    };

    virtual ~WebToolView() = default;
    virtual QWidget *widget() = 0;
    // Only addresses of this origin (scheme, host and port) are shown.
    virtual void setAllowedOrigin(const QUrl &origin) = 0;
    // Scripts run at the creation of every document, before the page's own ones.
    virtual void addDocumentScript(const QString &name, const QString &source) = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void runJavaScript(const QString &source) = 0;
    // Runs `source` and hands its value (JSON-like values only) to `done`.
    virtual void evaluate(const QString &source, std::function<void(const QVariant &)> done) = 0;
};

class WebToolViewFactory
{
public:
    virtual ~WebToolViewFactory() = default;
    virtual std::unique_ptr<WebToolView> createView(WebToolView::Callbacks callbacks,
                                                    QWidget *parent) = 0;
};

#define TAVOLUNE_WEB_TOOL_VIEW_IID "org.tavolune.WebToolViewFactory/1.0"
Q_DECLARE_INTERFACE(WebToolViewFactory, TAVOLUNE_WEB_TOOL_VIEW_IID)
