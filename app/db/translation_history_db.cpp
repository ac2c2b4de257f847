#include "db/translation_history_db.h"

TranslationHistoryDb &TranslationHistoryDb::instance()
{
    static TranslationHistoryDb db;
    return db;
}
