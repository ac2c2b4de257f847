// The clipboard history with 100,000 stored entries of about 300 characters: what one copy
// costs from the clipboard's change to the committed row and the reloaded first page (the
// 300 ms debounce aside), and what the history page waits for when it opens, searches and
// filters by kind.
#include "clipboard/clipboard_manager.h"
#include "providers/clipboard_history_provider.h"
#include "support/fake_desktop.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

constexpr int kEntries = 100'000;

QString body(int i)
{
    QString text = QStringLiteral("Entry %1: ").arg(i);
    while (text.size() < 300)
        text += QStringLiteral("a sentence somebody copied from a page or a document, ");
    return text.left(300);
}

// One file for the whole run, filled once through a side connection in one transaction.
struct History
{
    QTemporaryDir dir;
    std::unique_ptr<ClipboardDatabase> db;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<ClipboardManager> manager;
    std::unique_ptr<ClipboardHistoryProvider> provider;

    History()
    {
        const QString path = dir.filePath(QStringLiteral("clipboard_history.db"));
        db = std::make_unique<ClipboardDatabase>(path);
        (void)db->queryPage(0, {}); // the store makes the schema
        {
            QSqlDatabase side =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            side.setDatabaseName(path);
            side.open();
            side.transaction();
            QSqlQuery insert(side);
            insert.prepare(QStringLiteral(
                    "INSERT INTO clipboard_items (id, group_id, text_content, file_path, "
                    "content_type, is_favorite, is_pinned, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const char *kinds[] = {"text", "text", "text", "text", "text",
                                   "text", "text", "code", "link", "file"};
            for (int i = 0; i < kEntries; ++i) {
                const qint64 at = now - qint64(i) * 25; // about 29 days in all
                const QString kind = QLatin1String(kinds[i % 10]);
                const bool isFile = kind == QLatin1String("file");
                insert.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
                insert.addBindValue(QString::number(i));
                insert.addBindValue(isFile ? QVariant(QMetaType::fromType<QString>())
                                           : QVariant(body(i)));
                insert.addBindValue(
                        isFile ? QVariant(QStringLiteral("/home/u/file%20%1.txt").arg(i))
                               : QVariant(QMetaType::fromType<QString>()));
                insert.addBindValue(kind);
                insert.addBindValue(i % 1000 == 0 ? 1 : 0);
                insert.addBindValue(i % 10'000 == 0 ? 1 : 0);
                insert.addBindValue(at);
                insert.addBindValue(at);
                insert.exec();
            }
            side.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));

        manager = std::make_unique<ClipboardManager>([this] { return clipboard; });
        ClipboardDatabase *database = db.get();
        provider = std::make_unique<ClipboardHistoryProvider>(
                *manager, [this] { return std::shared_ptr<Clipboard>(clipboard); },
                [] { return true; }, [database] { return database; });
        provider->init();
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
        const bool stored = h.provider->addHistoryItems(*h.provider->latestClipboardContents());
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
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
