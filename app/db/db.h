#pragma once

#include "core/result.h"

#include <qcorotask.h>

// Opens the shared key-value box at start-up and binds every key-value store to it.
// One instance (Db::instance()), no state of its own.
class Db
{
public:
    static Db &instance();

    // Sets the box's folder to the application documents directory, then binds the stores in
    // their fixed order. Start-up waits for it before any store is used.
    QCoro::Task<Result<void>> init();
};
