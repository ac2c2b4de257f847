// An engine import of a hostile file: every element holds an encrypted key that the password
// does not open, so each costs a key derivation before it is left out. What the whole import
// takes, and the longest the event loop went without turning meanwhile (a 5 ms timer's widest
// gap): the interface must keep running while the derivations are made. Figures for comparison,
// not pass/fail limits.
#include "db/private_engines_database.h"
#include "host_api/file_dialogs.h"
#include "services/engine_export_service.h"
#include "support/fake_secret_store.h"
#include "support/manual_clock.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <qcorotask.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

class NoDialogs final : public FileDialogs
{
public:
    QCoro::Task<QString> openFile(QString, QString) override { co_return QString(); }
    QCoro::Task<QString> saveFile(QString, QString, QString) override { co_return QString(); }
};

QCoro::Task<> noRefresh()
{
    co_return;
}

QString hostileFile(const QTemporaryDir &dir, int elements)
{
    const QString cipher = *EngineExportService::encryptField(u"sk"_s, u"another"_s);
    Json engines = Json::array();
    for (int i = 0; i < elements; ++i)
        engines.push_back(Json{{"id", "hostile-" + std::to_string(i)},
                               {"name", "H"},
                               {"encryptedApiKey", cipher.toStdString()}});
    const QString path = dir.filePath(u"hostile.json"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(json::dumpUtf8(Json{{"version", "1.0"}, {"engines", engines}}));
    return path;
}

void hostileImport(benchmark::State &state)
{
    QTemporaryDir dir;
    FakeSecretStore secrets;
    ManualClock clock;
    PrivateEnginesDatabase store(secrets, dir.filePath(u"private_engines.db"_s), clock);
    NoDialogs dialogs;
    EngineExportService exporter(store, dialogs, noRefresh, clock);
    const QString path = hostileFile(dir, int(state.range(0)));

    qint64 widestGap = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, &ticker,
                         [&] { widestGap = std::max(widestGap, sinceTick.restart()); });
        ticker.start();
        const EngineExportService::ImportResult result =
                QCoro::waitFor(exporter.importEngines(path, u"pw123456"_s));
        widestGap = std::max(widestGap, sinceTick.elapsed());
        ticker.stop();
        if (result.added != 0 || result.failed != state.range(0))
            state.SkipWithError("the import did not leave every element out");
    }
    state.counters["widest_loop_gap_ms"] = double(widestGap);
    state.counters["elements_per_s"] = benchmark::Counter(
            double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(hostileImport)
        ->Arg(100)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    // A throw-away home: nothing touches the user's files.
    testsupport::TempEnvironment environment;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tavolune"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
