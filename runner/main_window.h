#pragma once

#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <memory>

class BinaryMessenger;
class MacosDeviceChannel;
class PluginRegistry;

// The one main window. Sets up the host's window channels and the platform plugins, and hosts
// App's widget. Closing it only hides it; the process goes on. Lives until exit.
//
// The window spends most of its life hidden, so once it has stayed hidden for a while its X window
// and backing store (an image the size of the window, shared with the X server) are given back,
// with the heap's free pages; the next show creates them anew where the window was.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kReleaseDelay{5000};

    MainWindow(BinaryMessenger &messenger, PluginRegistry &registry, QWidget *parent = nullptr);
    ~MainWindow() override;

    QWidget *hostWidget() const { return m_host; }

    // How long the window stays hidden before its platform window is released; tests shorten it.
    void setReleaseDelay(std::chrono::milliseconds delay) { m_release.setInterval(delay); }
    bool isReleasePending() const { return m_release.isActive(); }

Q_SIGNALS:
    // The platform window and the backing store were released while hidden.
    void platformWindowReleased();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void releasePlatformWindow();

    QWidget *m_host = nullptr;
    std::shared_ptr<MacosDeviceChannel> m_device;
    QTimer m_release;
};
