#pragma once

#include <QMainWindow>

#include <memory>

class BinaryMessenger;
class MacosDeviceChannel;
class PluginRegistry;

// The one main window. Sets up the host's window channels and the platform plugins, and hosts
// App's widget. Closing it only hides it; the process goes on. Lives until exit.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(BinaryMessenger &messenger, PluginRegistry &registry, QWidget *parent = nullptr);
    ~MainWindow() override;

    QWidget *hostWidget() const { return m_host; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_host = nullptr;
    std::shared_ptr<MacosDeviceChannel> m_device;
};
