#include "app_delegate.h"
#include "entry/app_entry.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "host_api/plugin_registry.h"
#include "main_window.h"
#include "single_instance.h"
#include "termination_signals.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>
#include <qcorotask.h>

#include <malloc.h>

int main(int argc, char *argv[])
{
    // Buffers of megabytes (pictures, their base64 and JSON, the web engine's copies) are mapped
    // of their own and given back when freed. glibc's default raises its limits after the first
    // such free, keeps the next ones in its heaps and holds them until the program ends: a
    // picture of 7 MB handed to a web tool and cleared left 47 MB resident.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    // Key grabs, XTest and window placement need X11; under Wayland run through XWayland.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // No Qt::AA_ShareOpenGLContexts here: it makes a GL context at once and so loads the GL
    // driver into every start; the web tool pages draw in software and load none.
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
    SingleInstance instance(SingleInstance::defaultFolders(), SingleInstance::defaultProfile());
    // A start that must not go on still says why in a dialog, as App's start does for its own
    // failures; App shows it and ends the process.
    QVariant refusal;
    switch (instance.claim(predecessor)) {
    case SingleInstance::Claim::Primary:
        break;
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Unanswered:
        qWarning("tavolune is already running for this profile but does not answer");
        refusal = QVariantMap{
                {QStringLiteral("refusal"), QString::fromLatin1(kRefusalRunningUnanswered)}};
        break;
    case SingleInstance::Claim::Unguarded:
        qWarning("tavolune cannot open a lock file, so it cannot tell whether it runs already");
        refusal = QVariantMap{
                {QStringLiteral("refusal"), QString::fromLatin1(kRefusalNoInstanceLock)},
                {QStringLiteral("detail"), instance.lockFailures().join(u'\n')}};
        break;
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

    MethodChannel(messenger, QString::fromLatin1(kStartChannel))
            .setMethodCallHandler([refusal](const MethodCall &call, const MethodReply &reply) {
                if (call.method == QStringLiteral("startRefusal"))
                    reply.success(refusal);
                else
                    reply.notImplemented();
            });

    HostContext context{window.hostWidget(), &messenger, &registry};
    tavolune_app_run(context);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);

    // The instance lock goes after the window and the plugins (their hotkey grabs, App's server),
    // before the display connection: a successor waiting for it finds them free.
    const int status = QApplication::exec();
    // The global pool's idle workers end now rather than by their expiry at some moment of the
    // exit, which the application's end does not wait for: the leak check of a sanitizer build
    // stops every thread at exit and must not meet one on its way out.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
