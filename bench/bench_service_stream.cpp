// How fast streamed service answers go through the client: chunks per second with the UTF-8
// reassembly, once from a scripted source (the reader alone) and once over loopback HTTP from the
// fake service. Figures for comparison, not pass/fail limits.
#include "services/api_client.h"
#include "services/service_stream.h"
#include "support/scripted_chunk_source.h"

#ifdef TAVOLUNE_BENCH_FAKE_SERVICE
#include "support/fake_service.h"
#endif

#include <QCoreApplication>
#include <QEventLoop>
#include <qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

// Text cut every 7 bytes, so that most chunks end inside a Chinese character.
QList<QByteArray> splitText(int chunks)
{
    const QByteArray text = QStringLiteral("流式翻译结果：the quick brown fox 😀\n").toUtf8();
    QByteArray all;
    while (all.size() < qsizetype(chunks) * 7)
        all += text;
    QList<QByteArray> pieces;
    for (int i = 0; i < chunks; ++i)
        pieces.append(all.mid(qsizetype(i) * 7, 7));
    return pieces;
}

void scriptedSource(benchmark::State &state)
{
    const QList<QByteArray> chunks = splitText(static_cast<int>(state.range(0)));
    qsizetype characters = 0;
    for (auto _ : state) {
        ServiceStream stream;
        QObject::connect(&stream, &ServiceStream::item,
                         [&characters](const QString &text) { characters += text.size(); });
        stream.readBody(std::make_unique<ScriptedChunkSource>(chunks));
    }
    benchmark::DoNotOptimize(characters);
    state.counters["chunks/s"] = benchmark::Counter(
            double(state.iterations()) * double(chunks.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(scriptedSource)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

#ifdef TAVOLUNE_BENCH_FAKE_SERVICE
void overLoopback(benchmark::State &state)
{
    qputenv("TAVOLUNE_PAYLOAD_KEY",
            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    FakeService service;
    if (!service.listen()) {
        state.SkipWithError("cannot listen");
        return;
    }
    qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
    ApiClient client;
    if (!QCoro::waitFor(client.init())) {
        state.SkipWithError("client init failed");
        return;
    }
    const QList<QByteArray> chunks = splitText(static_cast<int>(state.range(0)));
    service.script(QStringLiteral("/translate"), FakeService::Reply::stream(chunks));
    qint64 reads = 0;
    for (auto _ : state) {
        std::unique_ptr<ServiceStream> stream =
                client.postStream(QStringLiteral("/translate"), Json::object(), false);
        QEventLoop loop;
        QObject::connect(stream.get(), &ServiceStream::item, [&reads] { ++reads; });
        QObject::connect(stream.get(), &ServiceStream::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["chunks/s"] = benchmark::Counter(
            double(state.iterations()) * double(chunks.size()), benchmark::Counter::kIsRate);
    state.counters["reads"] = double(reads) / double(state.iterations());
}
BENCHMARK(overLoopback)->Arg(1000)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false"); // the stream's per-call lines would dominate
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
