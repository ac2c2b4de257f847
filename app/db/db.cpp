#include "db/db.h"

#include "core/app_paths.h"
#include "db/base_db.h"
#include "db/favorite_db.h"
#include "db/notice_db.h"
#include "db/polish_history_db.h"
#include "db/qr_code_db.h"
#include "db/setting_db.h"
#include "db/translation_history_db.h"

Db &Db::instance()
{
    static Db db;
    return db;
}

QCoro::Task<Result<void>> Db::init()
{
    BaseDb::setDirectory(app_paths::documentsDirectory());
    // The order of the stores is fixed; each later store joins the list here.
    BaseDb *const stores[] = {
            &SettingDb::instance(),
            &FavoriteDb::instance(),
            &TranslationHistoryDb::instance(),
            &PolishHistoryDb::instance(),
            &QrCodeDb::instance(),
            &NoticeDb::instance(),
    };
    for (BaseDb *store : stores) {
        auto binding = store->init();
        const Result<void> bound = co_await std::move(binding);
        if (!bound)
            co_return bound;
    }
    co_return Result<void>();
}
