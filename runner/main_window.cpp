#include "main_window.h"

#include "channels/launch_at_startup_channel.h"
#include "channels/macos_device_channel.h"
#include "channels/macos_language_channel.h"
#include "plugins/plugin_table.h"
#include "plugins/x11_window_control.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>

#include <malloc.h>

MainWindow::MainWindow(BinaryMessenger &messenger, PluginRegistry &registry, QWidget *parent)
    : QMainWindow(parent)
    , m_host(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Quenby"));
    resize(800, 600);
    setCentralWidget(m_host);

    m_release.setSingleShot(true);
    m_release.setInterval(kReleaseDelay);
    connect(&m_release, &QTimer::timeout, this, &MainWindow::releasePlatformWindow);

    // Window channels first, in their fixed order, then the platform plugins.
    launch_at_startup::registerChannel(messenger);
    macos_language::registerChannel(messenger);
    m_device = std::make_shared<MacosDeviceChannel>();
    MacosDeviceChannel::registerChannel(messenger, m_device);
    registerPlatformPlugins(registry, this);
}

MainWindow::~MainWindow() = default;

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys no widget handled end here and go no further.
    event->accept();
}

void MainWindow::showEvent(QShowEvent *event)
{
    m_release.stop();
    QMainWindow::showEvent(event);
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // A minimised window keeps its platform window: the taskbar still shows it.
    if (!event->spontaneous() && !isMinimized())
        m_release.start();
}

void MainWindow::releasePlatformWindow()
{
    // A show that waits for the window manager maps this native window.
    if (isVisible() || !windowHandle() || property(X11WindowControl::kShowPendingProperty).toBool())
        return;
    // The web tool pages' views (Qt Quick inside) were never tried without their window, and a
    // dialog still open stacks over it: those keep it for as long as they live.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (const QWidget *child : children) {
        if (child->inherits("QOpenGLWidget") || child->inherits("QQuickWidget")
            || (child->isWindow() && child->isVisible()))
            return;
    }
    // The widget keeps its geometry, title and flags: show() creates the window again from them.
    destroy();
    malloc_trim(0);
    Q_EMIT platformWindowReleased();
}
