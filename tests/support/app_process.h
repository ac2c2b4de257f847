#pragma once

#include <QFile>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace testsupport {

// The real program (bin/tavolune beside the test) started with a home and XDG folders of its own
// and pointed at a service; its debug lines are collected as they arrive, and its whole output is
// kept in a file of its own under the build's Testing/program-output. Ending the object ends the
// program; a sanitizer report in its output, during the run or at its exit, fails the current test
// with the report printed whole.
class AppProcess final : public QObject
{
    Q_OBJECT

public:
    AppProcess();
    ~AppProcess() override;

    bool start(const QUrl &serviceUrl);
    // Before start(): the program goes without the suite's mark, as a Tavolune that nobody
    // started from a test (a user's own), which the suite must never end.
    void leaveUnmarked() { m_marked = false; }
    // Before start(): the program will open a web tool. Chromium inside the web engine is not
    // built with the sanitizer and frees some of its objects with a size that is not theirs
    // (WebContentsAdapter's teardown): ASan's new/delete type check is off for such a program
    // alone. Its leak check reads scripts/lsan-web-engine.supp, which passes over only the blocks
    // that the web engine's own code allocated; every other check stays on.
    void opensWebTools();
    // Before start(): one more environment variable for the program (it wins over the others).
    void setEnvironment(const QString &name, const QString &value)
    {
        m_extraEnvironment.insert(name, value);
    }
    // Asks the program to end (SIGTERM, so that it exits and LeakSanitizer reports), then kills
    // it if it stays; then fails the current test if its output holds a sanitizer report.
    void stop();
    // The file that keeps everything the program (and a restart of it) wrote.
    QString logFile() const { return m_log.fileName(); }

    // The port its web tool pages' local server listens on (the same for a restart of it).
    quint16 webModulesPort();
    // A request the program answers on its event loop (a HEAD to its local server, which takes
    // a pass to accept and another to read): once it is answered, every event the program had
    // before it (a key, a window manager's message, a queued call) has been handled. True once
    // answered.
    bool roundTrip(int timeoutMs);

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
    void takeOutput(const QByteArray &bytes);
    void failOnSanitizerReport();

    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    QFile m_outputFile;
    QTimer m_outputTimer;
    QFile m_log;
    bool m_reportChecked = false;
    bool m_marked = true;
    QHash<QString, QString> m_extraEnvironment;
    quint16 m_webModulesPort = 0;
};

// Runs a desktop tool (xdotool, xclip) to its end and gives its standard output; `input` is
// written to its standard input. A tool that forks into the background (xclip) ends at once.
// The first sanitizer report in a program's output and everything after it (a report ends the
// program, or is the last thing it writes at its exit); empty when there is none.
QString sanitizerReport(const QString &output);

QByteArray runTool(const QString &program, const QStringList &arguments,
                   const QByteArray &input = {}, int *exitCode = nullptr);

} // namespace testsupport
