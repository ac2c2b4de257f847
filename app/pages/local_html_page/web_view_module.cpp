#include "pages/local_html_page/web_view_module.h"

#include "pages/local_html_page/web_tool_view.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPluginLoader>

// Qt Gui's setter of the context every other one shares with (exported, declared privately).
Q_DECL_IMPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

using namespace Qt::StringLiterals;

namespace {

// Qt WebEngine composites through a GL context shared with all others. It is made here, when the
// module is first opened, rather than by the application at start: that would load the GL driver
// (tens of MiB) into every start, also those that never show a web page. Without it WebEngine
// falls back to software compositing.
void shareOneGlContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    // Qt::AA_ShareOpenGLContexts stays unset: Qt reads it as the application is made and warns
    // when it is set later. The engine and its views look for this context.
    auto *context = new QOpenGLContext;
    if (!context->create()) {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
    // Before the application takes the platform's GL support down with it.
    qAddPostRoutine([] {
        QOpenGLContext *shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

} // namespace

WebToolViewFactory *loadWebViewModule(QString &error)
{
    static WebToolViewFactory *factory = nullptr;
    if (factory)
        return factory;
    shareOneGlContext();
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
