#include "app_delegate.h"
#include "entry/app_entry.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "host_api/plugin_registry.h"
#include "main_window.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Key grabs, XTest and window placement need X11; under Wayland run through XWayland.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // No Qt::AA_ShareOpenGLContexts here: it makes a GL context at once and so loads the GL
    // driver into every start; the web tool pages' module makes the shared one when it is opened.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavolune"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quenby"));
    QApplication::setDesktopFileName(QStringLiteral("tavolune"));
    QApplication::setQuitOnLastWindowClosed(
            AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    BinaryMessenger messenger;
    PluginRegistry registry;
    MainWindow window(messenger, registry);
    AppDelegate delegate(messenger);

    HostContext context{window.hostWidget(), &messenger, &registry};
    tavolune_app_run(context);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);

    return QApplication::exec();
}
