#pragma once

#include "core/app_paths.h"
#include "core/clock.h"
#include "db/db.h"
#include "db/key_value_box.h"

#include <QDir>
#include <qcorotask.h>

// A fresh, empty key-value box for each test of the settings area.
inline bool openFreshBox(qsizetype mapSize = KeyValueBox::kDefaultMapSize)
{
    intervals::setScale(1.0);
    Db::closeForTesting();
    QDir(app_paths::documentsDirectory() + QStringLiteral("/box")).removeRecursively();
    Db::setMapSizeForTesting(mapSize);
    return bool(QCoro::waitFor(Db::instance().init()));
}
