#include "main_window.h"

#include "channels/launch_at_startup_channel.h"
#include "channels/macos_device_channel.h"
#include "channels/macos_language_channel.h"
#include "plugins/plugin_table.h"

#include <QKeyEvent>

MainWindow::MainWindow(BinaryMessenger &messenger, PluginRegistry &registry, QWidget *parent)
    : QMainWindow(parent)
    , m_host(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Quenby"));
    resize(800, 600);
    setCentralWidget(m_host);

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
