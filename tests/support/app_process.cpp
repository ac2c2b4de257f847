#include "support/app_process.h"

#include "support/e2e_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace testsupport {

AppProcess::AppProcess()
{
    m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tavolune"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &AppProcess::readOutput);
}

quint16 AppProcess::webModulesPort()
{
    // A port of the run's own, free when asked for: a Tavolune of the user's, or another run of
    // the suite, keeps the usual one.
    if (m_webModulesPort == 0) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            m_webModulesPort = probe.serverPort();
    }
    return m_webModulesPort;
}

void AppProcess::opensWebTools()
{
    const QString options = qEnvironmentVariable("ASAN_OPTIONS");
    // Each block's stack is its allocation and the direct caller: the web engine's suppressions
    // then name only what its own code allocated.
    setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                   (options.isEmpty() ? QString() : options + u':')
                           + QStringLiteral("new_delete_type_mismatch=0:malloc_context_size=2"));
#ifdef TAVOLUNE_LSAN_SUPPRESSIONS
    const QString suppressions = QFileInfo(QStringLiteral(TAVOLUNE_LSAN_SUPPRESSIONS)).path()
            + QStringLiteral("/lsan-web-engine.supp");
    setEnvironment(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=") + suppressions
                           + QStringLiteral(":print_suppressions=0:intercept_tls_get_addr=0"));
#endif
}

bool AppProcess::roundTrip(int timeoutMs)
{
    QTcpSocket server;
    server.connectToHost(QHostAddress::LocalHost, webModulesPort());
    if (!QTest::qWaitFor([&server] { return server.state() == QAbstractSocket::ConnectedState; },
                         timeoutMs)) {
        qWarning().noquote() << QStringLiteral("the program's local server takes no connection:")
                             << server.errorString();
        return false;
    }
    server.write("HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    if (!QTest::qWaitFor([&server] { return server.canReadLine(); }, timeoutMs)) {
        qWarning("the program's local server does not answer");
        return false;
    }
    return server.readLine().startsWith("HTTP/1.1 ");
}

AppProcess::~AppProcess()
{
    stop();
}

bool AppProcess::start(const QUrl &serviceUrl)
{
    if (!m_home.isValid())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    const QList<std::pair<QString, QString>> folders{
            {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
            {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
            {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
            {QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state")},
            {QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp")}};
    for (const auto &[name, path] : folders) {
        QDir().mkpath(path);
        environment.insert(name, path);
    }
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TAVOLUNE_SERVICE_URL"), serviceUrl.toString());
    environment.insert(QStringLiteral("TAVOLUNE_WEB_MODULES_PORT"),
                       QString::number(webModulesPort()));
    const QByteArray owner = ownerMark();
    const qsizetype equals = owner.indexOf('=');
    if (m_marked)
        environment.insert(QString::fromLocal8Bit(owner.left(equals)),
                           QString::fromLocal8Bit(owner.mid(equals + 1)));
    else
        environment.remove(QString::fromLocal8Bit(owner.left(equals)));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
#ifdef TAVOLUNE_LSAN_SUPPRESSIONS
    if (!environment.contains(QStringLiteral("LSAN_OPTIONS"))) {
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("suppressions=" TAVOLUNE_LSAN_SUPPRESSIONS
                                          ":print_suppressions=0:intercept_tls_get_addr=0"));
    }
#endif
    for (auto it = m_extraEnvironment.cbegin(); it != m_extraEnvironment.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(home);

    static int started = 0;
    const QString folder = QStringLiteral(TAVOLUNE_PROGRAM_OUTPUT_DIR);
    QDir().mkpath(folder);
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    m_log.setFileName(QStringLiteral("%1/%2-%3-%4.log")
                              .arg(folder, function.isEmpty() ? QStringLiteral("init") : function)
                              .arg(QCoreApplication::applicationPid())
                              .arg(++started));
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        qWarning().noquote() << QStringLiteral("cannot keep the program's output:")
                             << m_log.fileName() << m_log.errorString();
    m_process.start();
    return m_process.waitForStarted(10000);
}

void AppProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The last lines, also those of a program that ended by itself.
    if (m_outputFile.fileName().isEmpty())
        readOutput();
    else
        readOutputFile();
    failOnSanitizerReport();
}

void AppProcess::takeOutput(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_log.isOpen())
        m_log.write(bytes);
    m_partial += bytes;
    qsizetype end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}

void AppProcess::failOnSanitizerReport()
{
    if (m_reportChecked || !m_log.isOpen())
        return;
    m_reportChecked = true;
    m_log.close();
    QFile log(m_log.fileName());
    if (!log.open(QIODevice::ReadOnly))
        return;
    const QString report = sanitizerReport(QString::fromUtf8(log.readAll()));
    if (report.isEmpty())
        return;
    // Whole, however long: a report cut to its last lines loses what it is about.
    qWarning().noquote() << QStringLiteral(
                                    "sanitizer report of the program (all of it is in %1):\n")
                                    .arg(m_log.fileName())
                    + report;
    QTest::qFail("the program's output holds a sanitizer report", __FILE__, __LINE__);
}

QString sanitizerReport(const QString &output)
{
    static const QRegularExpression marker(
            QStringLiteral("^(==\\d+==ERROR: (Address|Leak|Memory|Thread)Sanitizer"
                           "|WARNING: ThreadSanitizer"
                           "|\\S+:\\d+:\\d+: runtime error: "
                           "|SUMMARY: \\w+Sanitizer)"),
            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = marker.match(output);
    if (!found.hasMatch())
        return {};
    // The report's ruler line stands just before its first line.
    qsizetype start = found.capturedStart();
    const qsizetype previous = output.lastIndexOf(u'\n', start - 2);
    if (start > 0
        && output.mid(previous + 1, start - previous - 1).startsWith(QStringLiteral("=====")))
        start = previous + 1;
    return output.mid(start);
}

QString AppProcess::dataDirectory() const
{
    return m_home.path() + QStringLiteral("/.local/share/tavolune");
}

bool AppProcess::hasLine(const QString &text) const
{
    return countLines(text) > 0;
}

int AppProcess::countLines(const QString &text) const
{
    return int(std::count_if(m_lines.cbegin(), m_lines.cend(),
                             [&text](const QString &line) { return line.contains(text); }));
}

QString AppProcess::tail(int count) const
{
    return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - count)).join(u'\n');
}

void AppProcess::readOutput()
{
    takeOutput(m_process.readAllStandardOutput());
}

void AppProcess::followOutputFile()
{
    m_process.setStandardOutputFile(outputFile());
    m_outputFile.setFileName(outputFile());
    connect(&m_outputTimer, &QTimer::timeout, this, &AppProcess::readOutputFile);
    m_outputTimer.start(100);
}

void AppProcess::readOutputFile()
{
    if (!m_outputFile.isOpen() && !m_outputFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    takeOutput(m_outputFile.readAll());
}

QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input,
                   int *exitCode)
{
    QProcess tool;
    // The background half of xclip keeps the pipes: leave its output alone.
    if (program == QStringLiteral("xclip") && !arguments.contains(QStringLiteral("-o")))
        tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000))
        return {};
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    if (exitCode)
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return tool.readAllStandardOutput();
}

} // namespace testsupport
