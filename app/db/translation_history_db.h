#pragma once

#include "db/base_db.h"

// The key-value wrapper of the translation history: bound to the shared box by Db.init, it owns no
// keys (the history lives in its own SQLite file). One instance, alive until exit.
class TranslationHistoryDb final : public BaseDb
{
public:
    static TranslationHistoryDb &instance();
};
