#include "support/temp_environment.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QTest>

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
    int failures = 0;
    for (const auto &[name, factory] : testsupport::registry()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(name)))
            continue;
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
