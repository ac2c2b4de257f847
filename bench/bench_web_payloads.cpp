// Pictures handed to the image compressor's web page: dropped on it (20 MB, three of 17 MB,
// 100 MB) and picked through its chooser (the same). For each, from the drop or the dialog's answer
// until the page has every script it needs: the time, the longest the interface thread went
// without turning meanwhile (a 5 ms timer's widest gap; the goal is under 100 ms), the resident
// memory the process added at its peak and still holds afterwards, as a multiple of the pictures'
// size (the goal: back within 2x). Beside them, what the interface thread spent on one such drop
// when it read and encoded the pictures itself. Figures for comparison, not pass/fail limits.
#include "bench_event_loop.h"
#include "bench_main.h"
#include "bench_pictures.h"
#include "pages/local_html_page/local_html_handlers.h"
#include "pages/local_html_page/local_html_page.h"
#include "pages/local_html_page/web_tool_view.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

// A web view that takes the scripts as the web engine would (a copy each) and keeps only the
// count of their characters; it says whether the page has had the drop's or reply's last one.
class CountingView final : public WebToolView
{
public:
    explicit CountingView(Callbacks callbacks)
        : callbacks(std::move(callbacks))
    {}
    QWidget *widget() override { return &holder; }
    void setAllowedOrigin(const QUrl &) override {}
    void addDocumentScript(const QString &, const QString &) override {}
    void load(const QUrl &url) override { address = url; }
    void runJavaScript(const QString &source) override
    {
        const std::u16string copy(reinterpret_cast<const char16_t *>(source.utf16()),
                                  size_t(source.size()));
        characters += qint64(copy.size());
        lastWasDrop = !source.startsWith(u"window.tavolunePiece("_s)
                && source.contains(u"ostrel-files-dropped"_s);
    }
    void evaluate(const QString &source, std::function<void(const QVariant &)> done) override
    {
        runJavaScript(source);
        done(QVariant());
    }

    Callbacks callbacks;
    QWidget holder;
    QUrl address;
    qint64 characters = 0;
    bool lastWasDrop = false;
};

class CountingFactory final : public WebToolViewFactory
{
public:
    std::unique_ptr<WebToolView> createView(WebToolView::Callbacks callbacks, QWidget *) override
    {
        auto view = std::make_unique<CountingView>(std::move(callbacks));
        last = view.get();
        return view;
    }
    CountingView *last = nullptr;
};

using bench::kMegabyte;
using bench::StallMeter;
using bench::writePictures;

// Runs the event loop until `done` holds (checked every 1 ms) or the limit passes.
bool runUntil(const std::function<bool()> &done, int limitMs = 120000)
{
    return bench::runUntil(done, limitMs, 1);
}

// The image compressor's page over the counting view, loaded.
struct CompressorPage
{
    CompressorPage()
    {
        LocalHtmlEnvironment environment;
        environment.serverPort = 7002;
        environment.dialogs = dialogs;
        environment.hooks.showToast = [this](const QString &text) {
            toasts.append(text);
        };
        environment.loadModule = [this](QString &) -> WebToolViewFactory * {
            return &factory;
        };
        page = std::make_unique<LocalHtmlPage>(
                LocalHtmlPageConfig{u"image-compressor"_s, u"图片压缩工具"_s, QString(), {}},
                std::move(environment));
        page->show();
        runUntil([this] { return factory.last != nullptr; });
        factory.last->callbacks.loadFinished(factory.last->address, true);
    }

    std::shared_ptr<bench::PickedDialogs> dialogs = std::make_shared<bench::PickedDialogs>();
    CountingFactory factory;
    std::unique_ptr<LocalHtmlPage> page;
    QStringList toasts;
};

void handOver(benchmark::State &state, bool dropped)
{
    const int count = int(state.range(0));
    const int megabytes = int(state.range(1));
    QTemporaryDir dir;
    const QStringList paths = writePictures(dir, QList<int>(count, megabytes));
    if (paths.isEmpty()) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    const qint64 pictures = qint64(count) * megabytes * kMegabyte;
    CompressorPage p;
    CountingView &view = *p.factory.last;
    malloc_trim(0);
    bench::ResidentPeak resident;

    qint64 stall = 0;
    for (auto _ : state) {
        view.characters = 0;
        view.lastWasDrop = false;
        p.toasts.clear();
        resident.start();
        StallMeter meter;
        bool answered = false;
        if (dropped) {
            answered = !p.page->handleNativeDrop(paths);
        } else {
            p.dialogs->images = paths;
            view.callbacks.call(u"selectFiles"_s, {}, view.address,
                                [&answered](const QVariant &) { answered = true; });
        }
        // A drop is done when its last script ran, a pick once answered and its pieces ran;
        // a refusal at once.
        const bool done = runUntil([&] {
            if (!p.toasts.isEmpty())
                return true;
            return dropped ? view.lastWasDrop : answered && view.characters > pictures;
        });
        stall = meter.widestMs();
        resident.stop();
        if (!done)
            state.SkipWithError("the page never got the pictures");
        else if (!p.toasts.isEmpty() && megabytes <= 20 && count * megabytes <= 50)
            state.SkipWithError(qPrintable(u"refused: "_s + p.toasts.first()));
        else if (p.toasts.isEmpty() && megabytes > 20)
            state.SkipWithError("a picture past the limit was taken");
    }
    // What stays once the page has it all and the event loop had a few turns.
    runUntil([] { return false; }, 200);
    resident.report(state, stall, pictures, !p.toasts.isEmpty());
}
[[maybe_unused]] const bool handOversRegistered = bench::registerHandOvers(handOver);

// A drop read, encoded and turned into one script on the interface thread, as it was: the whole
// time is a stall of the interface.
void dropReadOnTheInterfaceThread(benchmark::State &state)
{
    QTemporaryDir dir;
    const QStringList paths =
            writePictures(dir, QList<int>(int(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        QVariantList records;
        for (const QString &path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                records.append(local_html::fileRecord(path, file.readAll()));
        }
        const QString script = local_html::droppedFilesScript(records);
        benchmark::DoNotOptimize(script.size());
    }
}
BENCHMARK(dropReadOnTheInterfaceThread)
        ->Args({1, 20})
        ->Args({3, 17})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    // A throw-away home and an offscreen screen: nothing touches the user's files or desktop.
    testsupport::TempEnvironment environment;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's main() does: buffers of megabytes are mapped and given back when freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QApplication application(argc, argv);
    return bench::runQuietly(argc, argv);
}
