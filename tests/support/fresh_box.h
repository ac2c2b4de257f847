#pragma once

#include "core/app_paths.h"
#include "core/clock.h"
#include "db/base_db.h"
#include "db/db.h"
#include "db/key_value_box.h"

#include <QDir>
#include <qcorotask.h>

// A fresh, empty key-value box (closed, its files removed, opened again) for each test.
inline bool openFreshBox(qsizetype mapSize = KeyValueBox::kDefaultMapSize)
{
    intervals::setScale(1.0);
    BaseDb::closeBoxForTesting();
    QDir(app_paths::documentsDirectory() + QStringLiteral("/box")).removeRecursively();
    BaseDb::setMapSizeForTesting(mapSize);
    return bool(QCoro::waitFor(Db::instance().init()));
}
