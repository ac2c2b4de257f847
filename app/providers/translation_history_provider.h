#pragma once

#include "db/translation_history_database.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"
#include "providers/history_provider.h"
#include "providers/translation_history_sink.h"

// State holder of the translation history: the loaded pages of groups for the history page, and
// the finished engine answers that the translate manager hands in. Deletes groups older than 30
// days once after creation and every 24 hours. One instance, created by the root of the
// interface and alive until exit; UI thread only.
class TranslationHistoryProvider final
    : public HistoryProvider<TranslationHistoryDatabase, TranslationHistoryGroup,
                             TranslationHistory, &TranslationHistoryGroup::translationResults>
{
    Q_OBJECT

public:
    explicit TranslationHistoryProvider(TranslationHistoryDatabase &database,
                                        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~TranslationHistoryProvider() override; // clears s_instance

    static TranslationHistoryProvider &instance(); // glue code only

    // Adds or replaces the engine's entry in the group of the original text, then refreshes from
    // page 0. Failures are printed.
    QCoro::Task<> addTranslationResult(QString engineId, QString engineName, QString modelName,
                                       QString originalText, TranslationResult result,
                                       QString sourceLanguage, QString targetLanguage,
                                       QString translatedText);
    QCoro::Task<> addLearningTranslationResult(QString engineId, QString engineName,
                                               QString modelName, QString originalText,
                                               LearningTranslationResult result,
                                               QString sourceLanguage, QString targetLanguage);

    // The hand-over the translate manager calls for every finished answer; this holder must
    // outlive it. Failures are printed here, so the sink reports success.
    TranslationHistorySink historySink();

    // Deletes every group, then empties the list (search text and filter stay). Whether the store
    // deleted them; on failure the state stays as it was.
    QCoro::Task<bool> clearAllHistoryGroups();

    // At exit: no more clean-ups.
    void dispose();

private:
    QCoro::Task<> addEntryOf(QString engineId, QString originalText, TranslationHistory entry,
                             QString failureMessage);

    static inline TranslationHistoryProvider *s_instance = nullptr;
};
