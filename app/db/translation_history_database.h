#pragma once

#include "db/history_database.h"
#include "models/translation_history_group.h"

// The translation history: the SQLite file "translation_history.db" with one table of groups,
// one per original text. One instance for the application (instance()), alive until exit;
// tests make their own on a file of theirs. UI thread only.
class TranslationHistoryDatabase final
    : public HistoryDatabase<TranslationHistoryGroup, TranslationHistory,
                             &TranslationHistoryGroup::translationResults>
{
public:
    explicit TranslationHistoryDatabase(QString filePath = defaultFilePath(),
                                        Clock &clock = Clock::system());

    static TranslationHistoryDatabase &instance();
    static QString defaultFilePath();
};
