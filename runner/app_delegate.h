#pragma once

#include <QObject>

#include <memory>

class BinaryMessenger;
class NativeOcrChannel;

// The application's delegate: finishes launching once the event loop runs. Lives until exit.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(BinaryMessenger &messenger, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Runs once the event loop has started: the host's late channels are created here.
    void applicationDidFinishLaunching();
    // Closing the last window never ends the process.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

private:
    BinaryMessenger &m_messenger;
    std::shared_ptr<NativeOcrChannel> m_ocr;
};
