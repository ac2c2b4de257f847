/*
 * Supplies the shared history code with the polish table's names, indexes, message and file path.
 */
#include "db/polish_history_database.h"

#include "core/app_paths.h"

using namespace Qt::StringLiterals;

// The created_at index serves newest-first paging and the time limits, the original_text index the
// exact lookup. A search pattern starting with % can't use the latter to narrow its rows.
PolishHistoryDatabase::PolishHistoryDatabase(QString filePath, Clock &clock)
    : HistoryDatabase(
            HistoryTable{
                    u"polish_history_groups"_s,
                    u"polish_results_json"_s,
                    {u"CREATE INDEX IF NOT EXISTS idx_polish_created_at ON polish_history_groups(created_at DESC)"_s,
                     u"CREATE INDEX IF NOT EXISTS idx_polish_original_text ON polish_history_groups(original_text)"_s}},
            std::move(filePath), clock, u"反序列化润色结果失败: "_s)
{}

PolishHistoryDatabase &PolishHistoryDatabase::instance()
{
    // Never released: Qt SQL's connection registry is gone when static destructors run.
    static auto *database = new PolishHistoryDatabase;
    return *database;
}

QString PolishHistoryDatabase::defaultFilePath()
{
    return app_paths::documentsDirectory() + u"/polish_history.db"_s;
}
