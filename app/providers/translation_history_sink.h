#pragma once

#include "core/result.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"

#include <QString>
#include <qcorotask.h>

#include <functional>

// Where completed answers go: the translation history, wired by the composition root. The
// arguments are the engine's id, its name, its model's name, the translated text, the answer,
// the source and target language names (and, for plain answers, the first item's translation).
struct TranslationHistorySink
{
    std::function<QCoro::Task<Result<void>>(QString engineId, QString engineName, QString modelName,
                                            QString text, TranslationResult result,
                                            QString sourceName, QString targetName, QString dst)>
            addTranslationResult;
    std::function<QCoro::Task<Result<void>>(QString engineId, QString engineName, QString modelName,
                                            QString text, LearningTranslationResult result,
                                            QString sourceName, QString targetName)>
            addLearningTranslationResult;
};
