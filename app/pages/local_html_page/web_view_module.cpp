#include "pages/local_html_page/web_view_module.h"

#include "core/module_loader.h"
#include "pages/local_html_page/web_tool_view.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Qt Gui's setter of the context every other one shares with (exported, declared privately).
Q_DECL_IMPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

using namespace Qt::StringLiterals;

namespace {

// The tool pages' views draw in software (the module chooses so) and nothing of the program draws
// through OpenGL: the X platform's GL support stays unloaded, and with it the GL driver (tens of
// MiB, and its blocks left behind when it is unloaded at exit). Qt WebEngine still reads the format
// of the context every other one shares with as it starts, and Qt sets one up only for an
// application that links the engine from its start: an uncreated one answers that read.
void leaveOpenGlOut()
{
    if (QOpenGLContext::globalShareContext())
        return;
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        // Read once, when Qt first asks what the platform's GL can do, which this question does;
        // then taken out again, so that programs started from here (a browser) keep their GL.
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        (void)QOpenGLContext::supportsThreadedOpenGL();
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }
    qt_gl_set_global_share_context(new QOpenGLContext);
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
    leaveOpenGlOut();
    factory = openModuleAs<WebToolViewFactory>(QString::fromLatin1(TAVOLUNE_WEB_VIEW_MODULE),
                                               u"Web view module"_s, error);
    return factory;
}

QString defaultWebViewModulePath()
{
    return QCoreApplication::applicationDirPath() + u'/'
            + QString::fromLatin1(TAVOLUNE_WEB_VIEW_MODULE);
}
