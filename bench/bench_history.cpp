// A page of the translation history and a search over it, with 100,000 stored groups: what the
// history page waits for when it opens, scrolls and filters.
#include "bench_main.h"
#include "bench_stores.h"
#include "db/translation_history_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kGroups = 100'000;

QString resultsJson(int group, const QDateTime &at)
{
    QList<TranslationHistory> entries;
    for (const char *engine : {"deepl", "openai", "qwen"}) {
        TranslationHistory entry;
        entry.id = QStringLiteral("answer-%1-%2").arg(group).arg(QLatin1String(engine));
        entry.translatedText =
                QStringLiteral("这是第 %1 段文字的译文，长度和真实的译文差不多。").arg(group);
        entry.sourceLanguage = QStringLiteral("英语");
        entry.targetLanguage = QStringLiteral("中文");
        entry.engineId = QLatin1String(engine);
        entry.engineName = QLatin1String(engine);
        entry.modelName = QStringLiteral("unknown");
        entry.createdAt = at;
        entries.append(entry);
    }
    return TranslationHistoryDatabase::serializeResults(entries);
}

// One file for the whole run, filled once: 100,000 groups spread over the last 30 days.
struct Store
{
    QTemporaryDir dir;
    std::unique_ptr<TranslationHistoryDatabase> db;

    Store()
    {
        const QString path = dir.filePath(QStringLiteral("translation_history.db"));
        db = std::make_unique<TranslationHistoryDatabase>(path);
        (void)QCoro::waitFor(db->getFilteredCount(std::nullopt, std::nullopt)); // makes the schema
        const QDateTime now = QDateTime::currentDateTime();
        bench::fillTable(path,
                         QStringLiteral("INSERT INTO translation_history_groups "
                                        "(id, original_text, created_at, translation_results_json) "
                                        "VALUES (?, ?, ?, ?)"),
                         kGroups, [&now](QSqlQuery &insert, int i) {
                             const QDateTime at = now.addSecs(-qint64(i) * 25); // about 29 days
                             insert.addBindValue(QString::number(at.toMSecsSinceEpoch() + i));
                             insert.addBindValue(
                                     QStringLiteral("Sentence number %1 that the user translated, "
                                                    "about as long as a real one.")
                                             .arg(i));
                             insert.addBindValue(at.toSecsSinceEpoch());
                             insert.addBindValue(resultsJson(i, at));
                         });
    }
};

Store &store()
{
    static Store s;
    return s;
}

void historyPage(benchmark::State &state)
{
    TranslationHistoryDatabase &db = *store().db;
    const int page = int(state.range(0));
    for (auto _ : state) {
        auto groups = QCoro::waitFor(db.queryPage(page, std::nullopt, std::nullopt));
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(historyPage)->Arg(0)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// What a refresh from page 0 costs: the count, then the page.
void historyRefresh(benchmark::State &state)
{
    TranslationHistoryDatabase &db = *store().db;
    const std::optional<QString> filter =
            state.range(0) ? std::optional<QString>(QStringLiteral("week")) : std::nullopt;
    for (auto _ : state) {
        auto count = QCoro::waitFor(db.getFilteredCount(std::nullopt, filter));
        auto groups = QCoro::waitFor(db.queryPage(0, std::nullopt, filter));
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(historyRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The search: LIKE '%text%' over every original text. Arg 0: a text in few rows; 1: in all.
void historySearch(benchmark::State &state)
{
    TranslationHistoryDatabase &db = *store().db;
    const QString search =
            state.range(0) ? QStringLiteral("translated") : QStringLiteral("number 99999 ");
    for (auto _ : state) {
        auto count = QCoro::waitFor(db.getFilteredCount(search, std::nullopt));
        auto groups = QCoro::waitFor(db.queryPage(0, search, std::nullopt));
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(historySearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two halves of a search with few matches: the count reads the original-text index only,
// the page walks the creation-time index and reads every row to test it.
void historySearchParts(benchmark::State &state)
{
    TranslationHistoryDatabase &db = *store().db;
    const QString search = QStringLiteral("number 99999 ");
    for (auto _ : state) {
        if (state.range(0)) {
            auto groups = QCoro::waitFor(db.queryPage(0, search, std::nullopt));
            benchmark::DoNotOptimize(groups);
        } else {
            auto count = QCoro::waitFor(db.getFilteredCount(search, std::nullopt));
            benchmark::DoNotOptimize(count);
        }
    }
}
BENCHMARK(historySearchParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runQuietly(argc, argv);
}
