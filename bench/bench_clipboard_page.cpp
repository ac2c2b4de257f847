// The clipboard history page over 100,000 stored entries (80 % short texts, 15 % code and links
// of a few KB, 5 % files and images): opening it to its first paint, one keystroke of a
// five-character search that matches or matches nothing (search, cards, paint) beside the
// store's own time for the same search, and one more page arriving while 2,000 entries are
// loaded; and a first paint while the newest entry is an image of 20000 x 20000 px. Goals: first
// paint under 50 ms; a keystroke under the store's time plus 10 ms.
#include "bench_clipboard_store.h"
#include "bench_main.h"
#include "pages/clipboard_history/clipboard_history_page.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <benchmark/benchmark.h>
#include <map>

namespace {

constexpr int kEntries = 100'000;

QString entryText(int i, const char *kind)
{
    const QString kindName = QLatin1String(kind);
    if (kindName == QLatin1String("text"))
        return QStringLiteral("Short note %1 copied from a chat").arg(i);
    QString text = kindName == QLatin1String("link")
            ? QStringLiteral("https://example.org/page/%1?q=").arg(i)
            : QStringLiteral("function step%1(value) {\n").arg(i);
    while (text.size() < 3000)
        text += kindName == QLatin1String("link") ? QStringLiteral("%E4%BD%A0%E5%A5%BD")
                                                  : QStringLiteral("  return value * 2;\n");
    return text;
}

// Of every 20 entries: 16 texts, 3 code and links, one file or image.
struct History : bench::ClipboardHistoryStore
{
    History()
    {
        const char *kinds[] = {"text", "text", "text", "text", "text", "text", "text",
                               "text", "text", "text", "text", "text", "text", "text",
                               "text", "text", "code", "link", "code", "file"};
        fill(kEntries, [&kinds](int i) {
            const char *kind = kinds[i % 20];
            const bool withPath = QLatin1String(kind) == QLatin1String("file");
            const bool image = withPath && (i / 20) % 2 == 1;
            return bench::ClipboardEntry{
                    .text = withPath ? std::nullopt : std::optional(entryText(i, kind)),
                    .path = withPath ? std::optional(QStringLiteral("/home/u/item%20%1.%2")
                                                             .arg(i)
                                                             .arg(image ? QStringLiteral("png")
                                                                        : QStringLiteral("txt")))
                                     : std::nullopt,
                    .kind = image ? QStringLiteral("image") : QLatin1String(kind)};
        });
        start();
    }
};

History &history()
{
    static History h;
    return h;
}

std::unique_ptr<ClipboardHistoryPage> openPage(ClipboardHistoryProvider &provider)
{
    auto page = std::make_unique<ClipboardHistoryPage>(provider, [] {});
    page->resize(640, 720);
    page->show();
    return page;
}

// Each run: from a new page to its first painted frame; the page is closed untimed.
void timeFirstPaints(benchmark::State &state, ClipboardHistoryProvider &provider)
{
    for (auto _ : state) {
        std::unique_ptr<ClipboardHistoryPage> page = openPage(provider);
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        page.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// From a new page to its first painted frame.
void pageFirstPaint(benchmark::State &state)
{
    History &h = history();
    h.provider->clearSearch();
    timeFirstPaints(state, *h.provider);
}
BENCHMARK(pageFirstPaint)->Unit(benchmark::kMillisecond);

// The five characters typed: arg 0 matches (the short texts "note 9…"), arg 1 matches nothing.
QString typedText(const benchmark::State &state)
{
    return state.range(0) ? QStringLiteral("zqxjv") : QStringLiteral("ote 9");
}

// A write between searches, as a new copy makes one, untimed: the store answers the next search
// afresh rather than from what it knows of the last one that matched nothing.
void newCopy(benchmark::State &state, History &h)
{
    state.PauseTiming();
    ClipboardItemsCompanion touch;
    touch.isPinned = false;
    static_cast<void>(h.db->updateItem(QStringLiteral("no such entry"), touch));
    state.ResumeTiming();
}

// One keystroke in the search field, to the painted result; the field holds 1 to 5 characters
// in turn.
void pageSearchKeystroke(benchmark::State &state)
{
    History &h = history();
    h.provider->clearSearch();
    std::unique_ptr<ClipboardHistoryPage> page = openPage(*h.provider);
    page->openSearch();
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("searchField"));
    const QString typed = typedText(state);
    int step = 0;
    for (auto _ : state) {
        if (step % typed.size() == 0)
            newCopy(state, h);
        field->setText(typed.left(1 + step++ % typed.size()));
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
    }
    page->closeSearch();
}
BENCHMARK(pageSearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The store's part of the same keystroke: the first page of the search, read alone.
void storeSearchKeystroke(benchmark::State &state)
{
    History &h = history();
    const QString typed = typedText(state);
    int step = 0;
    for (auto _ : state) {
        if (step % typed.size() == 0)
            newCopy(state, h);
        ClipboardFilters filters;
        filters.searchQuery = typed.left(1 + step++ % typed.size());
        benchmark::DoNotOptimize(h.db->queryPage(0, filters));
    }
}
BENCHMARK(storeSearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same search by the length typed (1 to 5 characters; second arg as above): texts of three
// characters or more are looked up by their trigrams, shorter ones by the trigrams they begin.
void storeSearchByLength(benchmark::State &state)
{
    History &h = history();
    ClipboardFilters filters;
    const QString typed = state.range(1) ? QStringLiteral("zqxjv") : QStringLiteral("ote 9");
    filters.searchQuery = typed.left(int(state.range(0)));
    for (auto _ : state) {
        newCopy(state, h);
        benchmark::DoNotOptimize(h.db->queryPage(0, filters));
    }
}
BENCHMARK(storeSearchByLength)->ArgsProduct({{1, 2, 3, 5}, {0, 1}})->Unit(benchmark::kMillisecond);

// With 2,000 entries loaded, the next page of 20 arrives: the page keeps its 2,000 cards and
// adds 20.
void pageLoadMoreLongList(benchmark::State &state)
{
    History &h = history();
    h.provider->clearSearch();
    std::unique_ptr<ClipboardHistoryPage> page = openPage(*h.provider);
    while (h.provider->items().size() < 2000 && h.provider->hasMore())
        h.provider->loadMore();
    QApplication::processEvents();
    for (auto _ : state) {
        h.provider->loadMore();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->cardOrder().size());
    }
}
BENCHMARK(pageLoadMoreLongList)->Unit(benchmark::kMillisecond)->Iterations(10);

// A small history whose newest entry is an image of side x side px (1 bit per pixel, as a
// scanned page or a diagram export can be).
struct ImageHistory : bench::ClipboardHistoryStore
{
    explicit ImageHistory(int side)
        : ClipboardHistoryStore(QStringLiteral("c.db"))
    {
        QImage image(side, side, QImage::Format_Mono);
        image.fill(0);
        for (int y = 0; y < image.height(); y += 97)
            std::fill_n(image.scanLine(y), image.bytesPerLine(), uchar(0xAA));
        const QString picture = dir.filePath(QStringLiteral("scan.png"));
        image.save(picture);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 5; ++i) {
            (void)db->insertItem(ClipboardItemsCompanion::insert(
                    QStringLiteral("t%1").arg(i), QStringLiteral("text"), now.addSecs(-60 - i),
                    now.addSecs(-60 - i), std::nullopt, QStringLiteral("note %1").arg(i)));
        }
        (void)db->insertItem(ClipboardItemsCompanion::insert(QStringLiteral("huge"),
                                                             QStringLiteral("image"), now, now,
                                                             std::nullopt, std::nullopt, picture));
        start();
    }
};

// From a new page to its first painted frame while its newest entry is such an image, of 200 px
// and of 20000 px: the picture is decoded away from the interface thread, so both take the same.
// Goal: under 50 ms, as any first paint.
void pageFirstPaintImage(benchmark::State &state)
{
    // Never released: Qt SQL's connection registry is gone when static destructors run.
    static auto *histories = new std::map<int, std::unique_ptr<ImageHistory>>;
    std::unique_ptr<ImageHistory> &made = (*histories)[int(state.range(0))];
    if (!made)
        made = std::make_unique<ImageHistory>(int(state.range(0)));
    ImageHistory &h = *made;
    timeFirstPaints(state, *h.provider);
}
BENCHMARK(pageFirstPaintImage)->Arg(200)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runQuietly(argc, argv);
}
