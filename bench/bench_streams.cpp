// Parse throughput of the stream readers (alone, and with the JSON decoding of every record), and
// the cost of turning one partial answer into the result record the workspace shows; and one
// long answer in a single line, read as the direct client reads it.
#include "bench_event_loop.h"
#include "bench_main.h"
#include "services/chat_answer_decoding.h"
#include "services/protocol/chat_results.h"
#include "services/protocol/chat_stream_decoder.h"
#include "services/protocol/raw_content.h"
#include "services/protocol/stream_readers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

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

// A fresh reader fed the body in network-sized reads; what it gave, counted.
template <typename Reader, typename Body>
qsizetype feedInReads(const Body &body)
{
    Reader reader;
    qsizetype items = 0;
    for (qsizetype at = 0; at < body.size(); at += kReadSize)
        items += reader.feed(body.mid(at, kReadSize)).size();
    return items;
}

void sseReader(benchmark::State &state)
{
    const QByteArray body = sseBody(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(feedInReads<ChatStreamDecoder>(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(sseReader);

// The SSE reader alone: the same body cut into the "data: " payloads, without decoding them.
void sseDataReader(benchmark::State &state)
{
    const QByteArray body = sseBody(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(feedInReads<SseEventReader>(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(sseDataReader);

// The NDJSON reader with every line parsed as JSON, the work the SSE decoder does per event.
void ndjsonReaderParsed(benchmark::State &state)
{
    const QString body = ndjsonBody(2000);
    for (auto _ : state) {
        NdjsonReader reader;
        qsizetype records = 0;
        for (qsizetype at = 0; at < body.size(); at += kReadSize) {
            for (const QString &line : reader.feed(body.mid(at, kReadSize)))
                records += json::parse(line).has_value();
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * body.toUtf8().size());
}
BENCHMARK(ndjsonReaderParsed);

void ndjsonReader(benchmark::State &state)
{
    const QString body = ndjsonBody(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(feedInReads<NdjsonReader>(body));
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
QString learningAnswer(qsizetype size)
{
    QString whole = QStringLiteral(
            "{\"basic_translation\":\"苹果\",\"phonetic_us\":\"ˈæpəl\",\"word_details\":{\"word\":"
            "\"apple\",\"meanings\":[");
    while (whole.size() < size)
        whole += QStringLiteral("{\"part_of_speech\":\"n.\",\"usages\":[\"a round fruit\",\"the "
                                "tree\"],\"examples\":[\"An apple a day - 一天一苹果\"]},");
    return whole;
}

void learningPartialToRecord(benchmark::State &state)
{
    const QString cut = learningAnswer(8192).left(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(raw_content::learningResult(cut));
    state.SetLabel(std::to_string(cut.size()) + " chars");
}
BENCHMARK(learningPartialToRecord)->Arg(256)->Arg(1024)->Arg(4096);

// The learning-mode stream as the service reads it: the content grows by one piece per chunk
// and every chunk goes through LearningPartialReader. The time per chunk, from the first chunk
// until the content is state.range(0) characters long, stays flat however long the answer is.
void learningStreamPerChunk(benchmark::State &state)
{
    constexpr qsizetype kPiece = 24; // a few tokens
    const QString whole = learningAnswer(state.range(0)).left(state.range(0));
    QStringList contents;
    for (qsizetype end = kPiece; end < whole.size() + kPiece; end += kPiece)
        contents.append(whole.left(end));
    for (auto _ : state) {
        LearningPartialReader reader;
        for (const QString &content : contents)
            benchmark::DoNotOptimize(reader.update(content));
        benchmark::DoNotOptimize(reader.finish());
    }
    state.counters["per_chunk"] = benchmark::Counter(double(contents.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(whole.size()) + " chars");
}
BENCHMARK(learningStreamPerChunk)
        ->Arg(256)
        ->Arg(1024)
        ->Arg(4096)
        ->Arg(16384)
        ->Unit(benchmark::kMillisecond);

constexpr qsizetype kNetworkRead = 64 * 1024;

// One answer of `size` bytes without a break point in a single "data:" line (a server that sends
// the whole answer as one chunk).
QByteArray longLineBody(qsizetype size)
{
    return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + QByteArray(size, 'x')
            + "\"},\"finish_reason\":\"stop\"}]}\n\n" + "data: [DONE]\n\n";
}

// That answer read in 64 KiB reads all on one thread, as the direct client did: the decoder's
// events read into the translation result. The longest a single read takes, and the whole.
void longLineToResult(benchmark::State &state)
{
    const QByteArray body = longLineBody(state.range(0));
    qint64 longestNs = 0;
    for (auto _ : state) {
        ChatStreamDecoder decoder;
        ChatTranslationReader reader(QStringLiteral("source"), {}, false);
        qsizetype shown = 0;
        for (qsizetype at = 0; at < body.size(); at += kNetworkRead) {
            QElapsedTimer read;
            read.start();
            for (const Json &event : decoder.feed(body.mid(at, kNetworkRead))) {
                if (const std::optional<TranslationResult> result = reader.read(event))
                    shown = result->transResults.value(0).dst.size();
            }
            longestNs = std::max(longestNs, read.nsecsElapsed());
        }
        benchmark::DoNotOptimize(shown);
    }
    state.counters["longest read ms"] = double(longestNs) / 1e6;
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(longLineToResult)
        ->Arg(256 * 1024)
        ->Arg(1024 * 1024)
        ->Arg(8 * 1024 * 1024 - 1024)
        ->Unit(benchmark::kMillisecond);

// The same answer as the direct client takes it now: one network read per turn of the event
// loop handed to ChatAnswerDecoding, the events read into the result on the interface thread.
// The widest gap between the loop's turns, the longest piece of work on the interface thread
// (a read handed over, a delivery read into the result), and the time to the whole answer.
void longLineDecodedAside(benchmark::State &state)
{
    const QByteArray body = longLineBody(state.range(0));
    qint64 widestMs = 0;
    qint64 longestNs = 0;
    qint64 wholeNs = 0;
    for (auto _ : state) {
        QObject owner;
        auto decoding = ChatAnswerDecoding::create(&owner, std::make_shared<ChatStreamDecoder>());
        ChatTranslationReader reader(QStringLiteral("source"), {}, false);
        qsizetype shown = 0;
        bool ended = false;
        const auto take = [&](const QList<Json> &events) {
            QElapsedTimer step;
            step.start();
            for (const Json &event : events) {
                if (const std::optional<TranslationResult> result = reader.read(event))
                    shown = result->transResults.value(0).dst.size();
            }
            longestNs = std::max(longestNs, step.nsecsElapsed());
        };
        bench::StallMeter meter;
        QElapsedTimer whole;
        whole.start();
        qsizetype at = 0;
        QTimer reads;
        reads.setInterval(0);
        QObject::connect(&reads, &QTimer::timeout, &owner, [&] {
            QElapsedTimer step;
            step.start();
            if (at < body.size()) {
                decoding->feed(body.mid(at, kNetworkRead), take);
                at += kNetworkRead;
            } else {
                reads.stop();
                decoding->end(QByteArray(), std::nullopt, [&](const QList<Json> &events) {
                    take(events);
                    ended = true;
                });
            }
            longestNs = std::max(longestNs, step.nsecsElapsed());
        });
        reads.start();
        if (!bench::runUntil([&] { return ended; }, 120000, 1))
            state.SkipWithError("the answer did not end");
        wholeNs = std::max(wholeNs, whole.nsecsElapsed());
        widestMs = std::max(widestMs, meter.widestMs());
        benchmark::DoNotOptimize(shown);
    }
    state.counters["widest stall ms"] = double(widestMs);
    state.counters["longest step ms"] = double(longestNs) / 1e6;
    state.counters["to whole ms"] = double(wholeNs) / 1e6;
}
BENCHMARK(longLineDecodedAside)
        ->Arg(256 * 1024)
        ->Arg(1024 * 1024)
        ->Arg(8 * 1024 * 1024 - 1024)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runQuietly(argc, argv);
}
