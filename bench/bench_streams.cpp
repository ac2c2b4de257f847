// Parse throughput of the stream readers, and the cost of turning one partial answer into the
// result record the workspace shows.
#include "services/protocol/chat_stream_decoder.h"
#include "services/protocol/raw_content.h"
#include "services/protocol/stream_readers.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

constexpr qsizetype kReadSize = 1024; // a typical network read

QByteArray sseBody(int events)
{
    QByteArray body;
    for (int i = 0; i < events; ++i)
        body += "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"词语 word "
                + QByteArray::number(i) + "\"}}]}\n\n";
    return body + "data: [DONE]\n\n";
}

QString ndjsonBody(int records)
{
    QString body;
    for (int i = 0; i < records; ++i)
        body += QStringLiteral("{\"content\":\"词语 word %1\",\"reasoning_content\":null}\n")
                        .arg(i);
    return body;
}

void sseReader(benchmark::State &state)
{
    const QByteArray body = sseBody(2000);
    for (auto _ : state) {
        ChatStreamDecoder decoder;
        qsizetype events = 0;
        for (qsizetype at = 0; at < body.size(); at += kReadSize)
            events += decoder.feed(body.mid(at, kReadSize)).size();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(sseReader);

void ndjsonReader(benchmark::State &state)
{
    const QString body = ndjsonBody(2000);
    for (auto _ : state) {
        NdjsonReader reader;
        qsizetype lines = 0;
        for (qsizetype at = 0; at < body.size(); at += kReadSize)
            lines += reader.feed(body.mid(at, kReadSize)).size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * body.toUtf8().size());
}
BENCHMARK(ndjsonReader);

// One "/translate" record line: the growing translation as a partial TranslationResult.
void translationLineToRecord(benchmark::State &state)
{
    const QString line = QStringLiteral("{\"content\":\"词语 \"}");
    for (auto _ : state) {
        // A fresh parser each time: a shared one would grow its text, and each round would cost
        // more than the last.
        TranslationLineParser parser(QStringLiteral("source text"), QStringLiteral("en"),
                                     QStringLiteral("zh"), false);
        benchmark::DoNotOptimize(parser.handleLine(line));
    }
}
BENCHMARK(translationLineToRecord);

// A learning-mode answer cut off after state.range(0) characters: repaired and read as the
// record shown, as after every chunk. The cost grows with the answer.
void learningPartialToRecord(benchmark::State &state)
{
    QString whole = QStringLiteral(
            "{\"basic_translation\":\"苹果\",\"phonetic_us\":\"ˈæpəl\",\"word_details\":{\"word\":"
            "\"apple\",\"meanings\":[");
    while (whole.size() < 8192)
        whole += QStringLiteral("{\"part_of_speech\":\"n.\",\"usages\":[\"a round fruit\",\"the "
                                "tree\"],\"examples\":[\"An apple a day - 一天一苹果\"]},");
    const QString cut = whole.left(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(raw_content::learningResult(cut));
    state.SetLabel(std::to_string(cut.size()) + " chars");
}
BENCHMARK(learningPartialToRecord)->Arg(256)->Arg(1024)->Arg(4096);

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
