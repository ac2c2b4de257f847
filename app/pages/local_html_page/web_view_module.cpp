#include "pages/local_html_page/web_view_module.h"

#include "core/module_loader.h"
#include "pages/local_html_page/web_tool_view.h"

#include <QCoreApplication>
#include <QOpenGLContext>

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
    factory = openModuleAs<WebToolViewFactory>(QString::fromLatin1(TAVOLUNE_WEB_VIEW_MODULE),
                                               u"Web view module"_s, error);
    return factory;
}

QString defaultWebViewModulePath()
{
    return QCoreApplication::applicationDirPath() + u'/'
            + QString::fromLatin1(TAVOLUNE_WEB_VIEW_MODULE);
}
