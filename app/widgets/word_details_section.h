#pragma once

#include "models/word_detail.h"

#include <QFrame>

#include <optional>

class Speech;

// The study of an English word: a teal box with the "word_details" header, a row of the US, UK
// and general phonetics (each speaks the word when clicked) and, when there are word details, a
// WordDetailCard. Stateless; speech is its only action. A null speech engine makes the phonetics
// silent.
class WordDetailsSection final : public QFrame
{
    Q_OBJECT

public:
    WordDetailsSection(std::optional<WordDetail> details, Speech *speech,
                       std::optional<QString> contextSummary, const QString &languageCode,
                       const QString &phoneticUs, const QString &phoneticUk,
                       const QString &phonetic, QWidget *parent = nullptr);

private:
    QWidget *buildPhoneticItem(const QString &label, const QString &phonetic);
    void speak();

    std::optional<WordDetail> m_details;
    Speech *m_speech;
    QString m_languageCode;
};

// The word, its meanings with examples, its inflected forms and a note on the word in context.
class WordDetailCard final : public QFrame
{
    Q_OBJECT

public:
    WordDetailCard(const WordDetail &details, std::optional<QString> contextSummary,
                   QWidget *parent = nullptr);

    // A meaning's line: the part of speech, a blank and the definitions joined with "；";
    // empty when there is nothing to show.
    static QString meaningLine(const WordMeaning &meaning);
    // The one or two lines an example is shown as: the text before the first " - " and the text
    // between the first and the second one.
    static QStringList exampleLines(const QString &example);
    // "label: form" for each form present and not empty, in the fixed order.
    static QStringList formChips(const WordForms &forms);
};
