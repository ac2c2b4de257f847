#pragma once

#include <QObject>

#include <chrono>

class BinaryMessenger;
class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, `kill`, a closed terminal) into an orderly
// quit: App is asked to finish (it stores the last copy) and the event loop ends once it has
// answered, at the latest after kFinishLimit. A second signal while finishing ends the process at
// once, as the default action would. One instance, in main(); main thread only.
class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFinishLimit{3000};

    explicit TerminationSignals(BinaryMessenger &messenger, QObject *parent = nullptr);
    ~TerminationSignals() override; // the default actions are back

    // Asks App to finish, then ends the event loop with exit code 0.
    void requestQuit();

private:
    BinaryMessenger &m_messenger;
    QSocketNotifier *m_notifier = nullptr;
    bool m_quitting = false;
};
