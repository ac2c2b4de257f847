#pragma once

#include "models/learning_translation_result.h"

#include <QFrame>

class Speech;

// The study of a non-English input: the input with its phonetic (clicking it speaks the input),
// the corresponding words as chips, numbered example sentences and the usage context, each block
// only when it has content. Stateless; speech is its only action.
class OtherLanguageSection final : public QFrame
{
    Q_OBJECT

public:
    OtherLanguageSection(const LearningTranslationResult &result, Speech *speech,
                         const QString &languageCode, QWidget *parent = nullptr);
};

// One example sentence, numbered from 1, with its translation below in grey.
class ExampleSentenceCard final : public QFrame
{
    Q_OBJECT

public:
    ExampleSentenceCard(const ExampleSentence &sentence, int index, QWidget *parent = nullptr);
};
