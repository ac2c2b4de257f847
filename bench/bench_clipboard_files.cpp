// A copy of many files at once (one text/uri-list, as a file manager puts it on the clipboard),
// over the real clipboard plugin: what the watcher's fingerprint, the reader's records and the
// history's store of all of them cost for 1,000 and 10,000 files, with the peak memory of the
// process. Each run stores into a fresh history file.
#include "bench_event_loop.h"
#include "bench_main.h"
#include "clipboard/clipboard_manager.h"
#include "clipboard/enhanced_clipboard_watcher.h"
#include "plugins/system_clipboard.h"
#include "providers/clipboard_history_provider.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

// The peak resident memory of the process so far, in MiB.
double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void copyFiles(int count)
{
    QList<QUrl> files;
    files.reserve(count);
    for (int i = 0; i < count; ++i)
        files.append(QUrl::fromLocalFile(
                QStringLiteral("/home/someone/Pictures/holiday 2024/photo-%1.jpeg").arg(i)));
    auto *mime = new QMimeData;
    mime->setUrls(files);
    QGuiApplication::clipboard()->setMimeData(mime);
}

std::shared_ptr<Clipboard> systemClipboard()
{
    static const auto clipboard = std::make_shared<SystemClipboard>();
    return clipboard;
}

// The watcher's fingerprint of the list: what every change and every poll tick pays.
void fileListFingerprint(benchmark::State &state)
{
    copyFiles(int(state.range(0)));
    EnhancedClipboardWatcher watcher([] { return systemClipboard(); });
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(watcher.clipboardHash()));
    state.counters["peak_MiB"] = peakMemoryMiB();
}
BENCHMARK(fileListFingerprint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One change from the clipboard to every file stored: the read, the refinement and the store.
void fileListCapture(benchmark::State &state)
{
    const int count = int(state.range(0));
    copyFiles(count);
    ClipboardManager manager([] { return systemClipboard(); });
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        ClipboardDatabase database(dir.filePath(QStringLiteral("clipboard_history.db")));
        ClipboardHistoryProvider provider(
                manager, [] { return systemClipboard(); }, [] { return true; },
                [&database] { return &database; });
        provider.init();
        state.ResumeTiming();

        const bool read = QCoro::waitFor(provider.checkClipboard(false));
        if (read)
            provider.addHistoryItems(*provider.latestClipboardContents());
        // The write runs on the store's thread: stored once its outcome is in.
        const bool stored = read
                && bench::runUntil([&provider] { return !provider.isStorePending(); }, 60'000, 1)
                && provider.unsavedCount() == 0;
        if (!stored || provider.items().isEmpty())
            state.SkipWithError("nothing stored");

        state.PauseTiming();
        database.close();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peakMemoryMiB();
}
BENCHMARK(fileListCapture)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return bench::runQuietly(argc, argv);
}
