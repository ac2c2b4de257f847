#pragma once

#include "db/history_database.h"
#include "models/polish_history_group.h"

// The polish history: the SQLite file "polish_history.db" with one table of groups, one per
// original text, polishes and explanations together. One instance for the application
// (instance()), alive until exit; tests make their own on a file of theirs. UI thread only.
class PolishHistoryDatabase final
    : public HistoryDatabase<PolishHistoryGroup, PolishHistory, &PolishHistoryGroup::polishResults>
{
public:
    explicit PolishHistoryDatabase(QString filePath = defaultFilePath(),
                                   Clock &clock = Clock::system());

    static PolishHistoryDatabase &instance();
    static QString defaultFilePath();
};
