#include "db/translation_history_database.h"

#include "core/app_paths.h"

using namespace Qt::StringLiterals;

TranslationHistoryDatabase::TranslationHistoryDatabase(QString filePath, Clock &clock)
    : HistoryDatabase(
            HistoryTable{
                    u"translation_history_groups"_s,
                    u"translation_results_json"_s,
                    {u"CREATE INDEX IF NOT EXISTS idx_translation_created_at ON translation_history_groups(created_at DESC)"_s,
                     u"CREATE INDEX IF NOT EXISTS idx_translation_original_text ON translation_history_groups(original_text)"_s}},
            std::move(filePath), clock, u"反序列化翻译结果失败: "_s)
{}

TranslationHistoryDatabase &TranslationHistoryDatabase::instance()
{
    // Never released: Qt SQL's connection registry is gone when static destructors run.
    static auto *database = new TranslationHistoryDatabase;
    return *database;
}

QString TranslationHistoryDatabase::defaultFilePath()
{
    return app_paths::documentsDirectory() + u"/translation_history.db"_s;
}
