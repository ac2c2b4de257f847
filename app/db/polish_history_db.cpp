/*
 * Hands callers of instance() one shared object.
 */
#include "db/polish_history_db.h"

PolishHistoryDb &PolishHistoryDb::instance()
{
    // Built once, on first call; concurrent first callers wait.
    static PolishHistoryDb db;
    return db;
}
