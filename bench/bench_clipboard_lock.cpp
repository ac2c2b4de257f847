// The clipboard history while another process holds its store's write lock: copies of files
// keep arriving (every 400 ms, through the clipboard read and its debounce) until 1,200 are held,
// then the process lets go and the held copies are stored. Arguments: the copies held, and the
// files of each copy (200: six copies; 1200: one). Over a store of 100,000 entries.
// The interface thread is watched from a thread of its own, as the tests do: lock_* while the
// copies are held, store_* while they are stored, each the longest stall of all runs and the
// median of each run's longest. The time of a run is how long the held copies take to be stored
// after the release. Goal: no stall near 100 ms.
//
// The lock is held by this same program started again with "--hold-lock FILE": it takes the
// write lock, says "locked" and keeps it until its standard input ends.
#include "bench_clipboard_store.h"
#include "bench_event_loop.h"
#include "bench_main.h"
#include "core/detach.h"
#include "support/interface_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using bench::runUntil;

constexpr int kEntries = 100'000;
constexpr int kCopyEveryMs = 400; // longer than the debounce: each copy is a read of its own
constexpr int kLimitMs = 60'000;
constexpr int kCheckMs = 5;

// The other process: holds the write lock until its standard input ends.
int holdLock(const QString &file)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(file);
        if (!db.open())
            return 2;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return 3;
        std::puts("locked");
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {}
        query.exec(QStringLiteral("COMMIT"));
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    return 0;
}

// One file for the whole run, filled once: texts, and a file in every ten entries.
struct History : bench::ClipboardHistoryStore
{
    History()
    {
        fill(kEntries, [](int i) {
            const bool isFile = i % 10 == 0;
            return bench::ClipboardEntry{
                    .text = isFile
                            ? std::nullopt
                            : std::optional(QStringLiteral("Entry %1: a sentence somebody "
                                                           "copied from a page or a document")
                                                    .arg(i)),
                    .path = isFile ? std::optional(QStringLiteral("/home/u/file%20%1.txt").arg(i))
                                   : std::nullopt,
                    .kind = isFile ? QStringLiteral("file") : QStringLiteral("text")};
        });
        start();
    }

    // The entries stored whose path begins so, read through a connection of its own.
    int storedUnder(const QString &folder)
    {
        int count = -1;
        {
            QSqlDatabase side =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
            side.setDatabaseName(path);
            QSqlQuery query(side);
            if (side.open()
                && query.prepare(QStringLiteral("SELECT count(*) FROM clipboard_items "
                                                "WHERE substr(file_path, 1, ?) = ?"))) {
                query.addBindValue(folder.size());
                query.addBindValue(folder);
            }
            if (query.exec() && query.next())
                count = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        return count;
    }

    // A copy of files under a folder of their own, as the file manager puts it.
    void copyFiles(const QString &folder, int count)
    {
        QList<FakeClipboard::Entry> files;
        for (int i = 0; i < count; ++i)
            files.append(
                    {{}, QUrl::fromLocalFile(folder + QStringLiteral("/f%1.jpeg").arg(i)), {}});
        clipboard->setEntries(std::move(files));
        core::detach(provider->checkClipboard(true));
    }
};

History &history()
{
    static History h;
    return h;
}

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? double(values[middle])
                             : double(values[middle - 1] + values[middle]) / 2.0;
}

void heldCopiesStored(benchmark::State &state)
{
    History &h = history();
    const int filesPerCopy = int(state.range(1));
    const int copies = int(state.range(0)) / filesPerCopy;
    std::vector<qint64> lockStalls;
    std::vector<qint64> storeStalls;
    int run = 0;
    for (auto _ : state) {
        ++run;
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-lock"), h.path});
        while (!holder.canReadLine() && holder.waitForReadyRead(10'000)) {}
        if (holder.readLine().trimmed() != "locked") {
            state.SkipWithError("the other process could not take the lock");
            break;
        }

        bool held = false;
        {
            const testsupport::InterfaceWatch watch;
            int copied = 0;
            QTimer copying;
            QObject::connect(&copying, &QTimer::timeout, &copying, [&] {
                h.copyFiles(QStringLiteral("/home/u/run-%1-of-%2/copy-%3")
                                    .arg(run)
                                    .arg(filesPerCopy)
                                    .arg(copied),
                            filesPerCopy);
                if (++copied == copies)
                    copying.stop();
            });
            copying.start(kCopyEveryMs);
            held = runUntil(
                    [&] {
                        return copied == copies
                                && h.provider->waitingCount() == copies * filesPerCopy
                                && h.provider->waitsForLock();
                    },
                    kLimitMs, kCheckMs);
            lockStalls.push_back(watch.longestMs());
        }
        if (!held) {
            state.SkipWithError("the copies were not held for the lock");
            break;
        }

        QElapsedTimer storing;
        bool stored = false;
        {
            const testsupport::InterfaceWatch watch;
            holder.closeWriteChannel(); // the other process lets go
            storing.start();
            stored = runUntil([&] { return !h.provider->isStorePending(); }, kLimitMs, kCheckMs);
            state.SetIterationTime(double(storing.elapsed()) / 1000.0);
            storeStalls.push_back(watch.longestMs());
        }
        holder.waitForFinished(10'000);
        if (!stored || h.provider->unsavedCount() != 0 || !h.provider->storeError().isEmpty()
            || h.storedUnder(QStringLiteral("/home/u/run-%1-of-%2/").arg(run).arg(filesPerCopy))
                    != copies * filesPerCopy) {
            state.SkipWithError("the held copies were not all stored");
            break;
        }
    }
    if (lockStalls.empty() || storeStalls.empty())
        return;
    state.counters["lock_longest_stall_ms"] =
            double(*std::max_element(lockStalls.begin(), lockStalls.end()));
    state.counters["lock_median_stall_ms"] = median(lockStalls);
    state.counters["store_longest_stall_ms"] =
            double(*std::max_element(storeStalls.begin(), storeStalls.end()));
    state.counters["store_median_stall_ms"] = median(storeStalls);
}
BENCHMARK(heldCopiesStored)
        ->Args({1200, 200})
        ->Args({1200, 1200})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return holdLock(QString::fromLocal8Bit(argv[2]));
    return bench::runQuietly(argc, argv);
}
