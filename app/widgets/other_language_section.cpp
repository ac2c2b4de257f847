/*
 * Builds the whole study panel in one pass inside the constructor, top to bottom: title, input
 * row, then up to three optional blocks taken from the result. The result is read only while
 * building, so a different result needs a new section. The optional blocks share one pattern: a
 * divider, a caption and the content, so a skipped block leaves no stray line behind. Example
 * sentences are handed to small cards that number themselves from a zero-based index.
 */
#include "widgets/other_language_section.h"

#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/flow_layout.h"
#include "widgets/speech.h"
#include "widgets/study_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OtherLanguageSection::OtherLanguageSection(const LearningTranslationResult &result, Speech *speech,
                                           const QString &languageCode, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"otherLanguageSection"_s);
    setStyleSheet(study::styleSheet());
    // A dynamic property that style sheet selectors can match. It is set here, before the section
    // is first shown, because Qt does not restyle a polished widget when such a property changes.
    setProperty("tint", u"teal"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto *head = new QWidget(this);
    auto *headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    auto *glyph = new QLabel(head);
    glyph->setPixmap(MaterialIcon::pixmap(u"translate"_s, QColor(0x0D9488), 16));
    auto *title = new QLabel(localizedText(u"translation_analysis"_s), head);
    title->setObjectName(u"studyHeader"_s);
    headLayout->addWidget(glyph);
    headLayout->addWidget(title);
    headLayout->addStretch();
    layout->addWidget(head);

    auto *inputRow = new QWidget(this);
    auto *inputLayout = new QHBoxLayout(inputRow);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the input text all the spare width and leaves the phonetic button at its
    // natural size.
    inputLayout->addWidget(study::selectableLabel(result.inputText, u"studyWord"_s, inputRow), 1);
    // The phonetic button is also what speaks the input, so a result without a phonetic offers no
    // speech here.
    if (!result.phonetic.isEmpty()) {
        auto *phonetic = new QToolButton(inputRow);
        phonetic->setObjectName(u"phoneticItem"_s);
        phonetic->setAutoRaise(true);
        phonetic->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        phonetic->setLayoutDirection(Qt::RightToLeft); // the speaker after the text
        phonetic->setText(result.phonetic);
        phonetic->setIcon(MaterialIcon::icon(u"volume_up"_s, theme::color(theme::colors::success)));
        phonetic->setCursor(Qt::PointingHandCursor);
        // The click comes long after the constructor has returned, when the result reference may
        // no longer be valid, so the handler keeps its own copies of the text and the language
        // code.
        const QString text = result.inputText;
        const QString language = LanguageData::getTtsLanguageCode(languageCode).toString();
        // With the section as context object, Qt drops the connection when the section is
        // destroyed. A null speech leaves the button visible but makes the click do nothing.
        connect(phonetic, &QToolButton::clicked, this, [speech, text, language] {
            if (!speech)
                return;
            speech->setLanguage(language);
            speech->speak(text);
        });
        inputLayout->addWidget(phonetic);
    }
    layout->addWidget(inputRow);

    // An unset list and an empty one are treated alike: no divider, no caption, no chips. The two
    // blocks below follow the same rule.
    if (result.correspondingWords && !result.correspondingWords->isEmpty()) {
        layout->addWidget(study::divider(this));
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(localizedText(u"corresponding_words"_s) + u": "_s, row);
        label->setObjectName(u"studyLabel"_s);
        // Aligned to the top so that the caption stays level with the first chips when they need
        // more height than one line.
        rowLayout->addWidget(label, 0, Qt::AlignTop);
        auto *chips = new QWidget(row);
        chips->setObjectName(u"correspondingWords"_s);
        auto *flow = new FlowLayout(chips, 0, 8, 8);
        for (const QString &word : *result.correspondingWords)
            flow->addWidget(study::selectableLabel(word, u"wordChip"_s, chips));
        rowLayout->addWidget(chips, 1);
        layout->addWidget(row);
    }
    if (result.exampleSentences && !result.exampleSentences->isEmpty()) {
        layout->addWidget(study::divider(this));
        auto *label = new QLabel(localizedText(u"example_sentences"_s) + u":"_s, this);
        label->setObjectName(u"studyLabel"_s);
        layout->addWidget(label);
        // Passes the zero-based position; the card adds one, so three sentences at 0, 1 and 2 show
        // as 1, 2 and 3.
        for (int i = 0; i < result.exampleSentences->size(); ++i)
            layout->addWidget(new ExampleSentenceCard(result.exampleSentences->at(i), i, this));
    }
    if (result.usageContext && !result.usageContext->isEmpty()) {
        layout->addWidget(study::divider(this));
        auto *label = new QLabel(localizedText(u"usage_context"_s) + u":"_s, this);
        label->setObjectName(u"studyLabel"_s);
        layout->addWidget(label);
        layout->addWidget(study::selectableLabel(*result.usageContext, u"usageContext"_s, this));
    }
}

ExampleSentenceCard::ExampleSentenceCard(const ExampleSentence &sentence, int index,
                                         QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"exampleSentenceCard"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto *number = new QLabel(QString::number(index + 1), this);
    number->setObjectName(u"exampleNumber"_s);
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(20, 20);
    // The fixed 20 by 20 number stays beside the first line when a long sentence wraps.
    layout->addWidget(number, 0, Qt::AlignTop);
    // Created without a parent: addLayout() below hands it to the card's layout, while the labels
    // are children of the card itself.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(study::selectableLabel(sentence.source, u"exampleSource"_s, this));
    texts->addWidget(study::selectableLabel(sentence.translation, u"exampleTranslation"_s, this));
    layout->addLayout(texts, 1);
}
