#include "app_delegate.h"
#include "entry/app_entry.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "host_api/plugin_registry.h"
#include "main_window.h"
#include "single_instance.h"
#include "termination_signals.h"

#include <QApplication>
#include <QTimer>
#include <qcorotask.h>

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

    // One program per profile: a second would record every copy again and fight for the
    // hotkeys. It hands over to the running one, which shows its window.
    const qint64 predecessor = qEnvironmentVariableIntValue(kRestartedFromVariable);
    qunsetenv(kRestartedFromVariable); // not for the programs this one starts
    SingleInstance instance(SingleInstance::defaultFolder(), SingleInstance::defaultProfile());
    switch (instance.claim(predecessor)) {
    case SingleInstance::Claim::Primary:
        break;
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Unanswered:
        qWarning("tavolune is already running for this profile but does not answer");
        return 1;
    }

    BinaryMessenger messenger;
    PluginRegistry registry;
    MainWindow window(messenger, registry);
    AppDelegate delegate(messenger);
    TerminationSignals termination(messenger);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &messenger, [&messenger] {
        QCoro::connect(messenger.invoke(QString::fromLatin1(kAppLifecycleChannel),
                                        QStringLiteral("applicationShouldHandleReopen")),
                       &messenger, [](const MethodResult &) {});
    });

    HostContext context{window.hostWidget(), &messenger, &registry};
    tavolune_app_run(context);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);

    // The instance lock goes after the window and the plugins (their hotkey grabs, App's server),
    // before the display connection: a successor waiting for it finds them free.
    return QApplication::exec();
}
