#pragma once

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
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

    // Sends the program's output to a file in its home instead of a pipe, read into lines()
    // every 100 ms; call before start(). A program it starts itself (a restart) inherits the
    // file, so its lines follow the first one's.
    void followOutputFile();
    QString outputFile() const { return m_home.path() + QStringLiteral("/output.log"); }

private:
    void readOutput();
    void readOutputFile();

    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    QFile m_outputFile;
    QTimer m_outputTimer;
};

// Runs a desktop tool (xdotool, xclip) to its end and gives its standard output; `input` is
// written to its standard input. A tool that forks into the background (xclip) ends at once.
QByteArray runTool(const QString &program, const QStringList &arguments,
                   const QByteArray &input = {}, int *exitCode = nullptr);

} // namespace testsupport
