#include "pages/local_html_page/web_view_module.h"

#include "pages/local_html_page/web_tool_view.h"

#include <QCoreApplication>
#include <QPluginLoader>

using namespace Qt::StringLiterals;

WebToolViewFactory *loadWebViewModule(QString &error)
{
    static WebToolViewFactory *factory = nullptr;
    if (factory)
        return factory;
    QPluginLoader loader(defaultWebViewModulePath());
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject *root = loader.instance();
    if (!root) {
        error = u"Web view module not available: "_s + loader.errorString();
        return nullptr;
    }
    factory = qobject_cast<WebToolViewFactory *>(root);
    if (!factory)
        error = u"Web view module not available: not a web view module"_s;
    return factory;
}

QString defaultWebViewModulePath()
{
    return QCoreApplication::applicationDirPath() + u'/'
            + QString::fromLatin1(TAVOLUNE_WEB_VIEW_MODULE);
}
