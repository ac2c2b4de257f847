#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

// The real program (bin/tavolune beside the test) started with a home and XDG folders of its own
// and pointed at a service; its debug lines are collected as they arrive and kept in a log file
// that is printed when a test fails. Ending the object ends the program.
class AppProcess final : public QObject
{
    Q_OBJECT

public:
    AppProcess();
    ~AppProcess() override;

    bool start(const QUrl &serviceUrl);
    // Asks the program to end (SIGTERM), then kills it if it stays.
    void stop();

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QProcess &process() { return m_process; }

    // The folder of the program's stores: $XDG_DATA_HOME/tavolune.
    QString dataDirectory() const;
    QString homeDirectory() const { return m_home.path(); }

    const QStringList &lines() const { return m_lines; }
    bool hasLine(const QString &text) const; // a line containing the text
    int countLines(const QString &text) const;
    // The last lines, for a failure message.
    QString tail(int count = 40) const;

private:
    void readOutput();

    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};

// Runs a desktop tool (xdotool, xclip) to its end and gives its standard output; `input` is
// written to its standard input. A tool that forks into the background (xclip) ends at once.
QByteArray runTool(const QString &program, const QStringList &arguments,
                   const QByteArray &input = {}, int *exitCode = nullptr);

} // namespace testsupport
