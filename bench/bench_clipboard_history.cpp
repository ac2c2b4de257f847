// The clipboard history with 100,000 stored entries of about 300 characters: what one copy
// costs from the clipboard's change to the committed row and the reloaded first page (the
// 300 ms debounce aside), and what the history page waits for when it opens, searches and
// filters by kind.
#include "bench_clipboard_store.h"
#include "bench_event_loop.h"
#include "bench_main.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 100'000;

QString body(int i)
{
    QString text = QStringLiteral("Entry %1: ").arg(i);
    while (text.size() < 300)
        text += QStringLiteral("a sentence somebody copied from a page or a document, ");
    return text.left(300);
}

// One file for the whole run, filled once: of every ten entries, seven texts, a code, a link and
// a file; one in a thousand a favourite, one in ten thousand pinned.
struct History : bench::ClipboardHistoryStore
{
    History()
    {
        const char *kinds[] = {"text", "text", "text", "text", "text",
                               "text", "text", "code", "link", "file"};
        fill(kEntries, [&kinds](int i) {
            const QString kind = QLatin1String(kinds[i % 10]);
            const bool isFile = kind == QLatin1String("file");
            return bench::ClipboardEntry{
                    .text = isFile ? std::nullopt : std::optional(body(i)),
                    .path = isFile ? std::optional(QStringLiteral("/home/u/file%20%1.txt").arg(i))
                                   : std::nullopt,
                    .kind = kind,
                    .favorite = i % 1000 == 0,
                    .pinned = i % 10'000 == 0};
        });
        start();
    }
};

History &history()
{
    static History h;
    return h;
}

// A new text on the clipboard: read, refined, looked up, inserted, first page reloaded.
void clipboardCapture(benchmark::State &state)
{
    History &h = history();
    int serial = 0;
    for (auto _ : state) {
        h.clipboard->setEntries({FakeClipboard::Entry{
                QStringLiteral("copied %1 ").arg(++serial) + body(serial), {}, {}}});
        const bool read = QCoro::waitFor(h.provider->checkClipboard(false));
        h.provider->addHistoryItems(*h.provider->latestClipboardContents());
        // The write runs on the store's thread: stored once its outcome is in.
        const bool stored =
                bench::runUntil([&h] { return !h.provider->isStorePending(); }, 60'000, 1);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(clipboardCapture)->Unit(benchmark::kMillisecond);

// The page opens: the first page, converted and published.
void clipboardFirstPage(benchmark::State &state)
{
    History &h = history();
    for (auto _ : state) {
        h.provider->filterByContentType(std::nullopt);
        benchmark::DoNotOptimize(h.provider->items().size());
    }
}
BENCHMARK(clipboardFirstPage)->Unit(benchmark::kMillisecond);

// A search (a substring match over every text and path). Arg 0: a text in one entry; 1: in all.
void clipboardSearch(benchmark::State &state)
{
    History &h = history();
    const QString text =
            state.range(0) ? QStringLiteral("somebody copied") : QStringLiteral("Entry 99999:");
    for (auto _ : state) {
        h.provider->search(text);
        benchmark::DoNotOptimize(h.provider->items().size());
    }
    h.provider->clearSearch();
}
BENCHMARK(clipboardSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The kind filter. Arg 0: links (one entry in ten); 1: images (none stored).
void clipboardKindFilter(benchmark::State &state)
{
    History &h = history();
    const ContentType type = state.range(0) ? ContentType::image : ContentType::link;
    for (auto _ : state) {
        h.provider->filterByContentType(type);
        benchmark::DoNotOptimize(h.provider->items().size());
    }
    h.provider->filterByContentType(std::nullopt);
}
BENCHMARK(clipboardKindFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runQuietly(argc, argv);
}
