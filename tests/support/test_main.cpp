#include "support/temp_environment.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include <array>
#include <csignal>
#include <vector>

namespace testsupport {

namespace {
std::vector<std::pair<const char *, TestFactory>> &registry()
{
    static std::vector<std::pair<const char *, TestFactory>> tests;
    return tests;
}
} // namespace

bool registerTest(const char *name, TestFactory factory)
{
    registry().emplace_back(name, std::move(factory));
    return true;
}

} // namespace testsupport

int main(int argc, char *argv[])
{
    // Fresh XDG dirs and HOME before Qt reads any of them: nothing touches the user's files.
    testsupport::TempEnvironment environment;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavolune"));
    QApplication::setQuitOnLastWindowClosed(false);

    // TAVOLUNE_TEST_CLASS=TestA,TestB runs only those classes of the executable.
    const QStringList only =
            qEnvironmentVariable("TAVOLUNE_TEST_CLASS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Each class's run installs Qt's crash handler and leaves it behind; the next one then takes
    // it for the handler to hand on to, and a fatal error (an abort, the watchdog's timeout)
    // prints stack traces in a loop instead of ending the run. Each run starts from the
    // handlers there were before the first.
    constexpr std::array kFatalSignals{SIGHUP, SIGINT, SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
                                       SIGBUS, SIGFPE, SIGSEGV, SIGPIPE, SIGTERM};
    std::array<struct sigaction, kFatalSignals.size()> before{};
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        sigaction(kFatalSignals[i], nullptr, &before[i]);
    int failures = 0;
    for (const auto &[name, factory] : testsupport::registry()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(name)))
            continue;
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), argc, argv);
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
            sigaction(kFatalSignals[i], &before[i], nullptr);
    }
    // The global pool's idle workers would otherwise end by their expiry, at any moment of the
    // exit, and the application's own end does not wait for them: the leak check at exit stops
    // every thread and must not meet one on its way out. They end here, while the application is
    // still there.
    QThreadPool::globalInstance()->waitForDone();
    return failures == 0 ? 0 : 1;
}
