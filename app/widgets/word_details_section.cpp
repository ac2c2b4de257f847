/*
 * Builds two nested boxes of labels for one word. The section's constructor lays out a header, a
 * row of clickable phonetics and, when details are present, a card, whose constructor turns the
 * details into text through static helpers that need no widget. All labels are filled once, at
 * construction. After that only a click on a phonetic does anything: it ends in speak(), which
 * reads the stored word, language code and engine pointer.
 */
#include "widgets/word_details_section.h"

#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/click_filter.h"
#include "widgets/flow_layout.h"
#include "widgets/speech.h"
#include "widgets/study_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QWidget *header(const QString &icon, const QString &key, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(MaterialIcon::pixmap(icon, QColor(0x0D9488), 16));
    auto *title = new QLabel(localizedText(key), row);
    title->setObjectName(u"studyHeader"_s);
    layout->addWidget(glyph);
    layout->addWidget(title);
    layout->addStretch();
    return row;
}

} // namespace

// The details are moved into m_details, so the body must test and read that member, not the
// moved-from parameter. The context summary is shown only inside the card, so without details it
// is dropped.
WordDetailsSection::WordDetailsSection(std::optional<WordDetail> details, Speech *speech,
                                       std::optional<QString> contextSummary,
                                       const QString &languageCode, const QString &phoneticUs,
                                       const QString &phoneticUk, const QString &phonetic,
                                       QWidget *parent)
    : QFrame(parent)
    , m_details(std::move(details))
    , m_speech(speech)
    , m_languageCode(languageCode)
{
    setObjectName(u"wordDetailsSection"_s);
    setStyleSheet(study::styleSheet());
    setProperty("tint", u"teal"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(header(u"menu_book"_s, u"word_details"_s, this));

    // With all three transcriptions empty the row is left out, as an empty one would still take up
    // layout spacing.
    if (!phoneticUs.isEmpty() || !phoneticUk.isEmpty() || !phonetic.isEmpty()) {
        auto *row = new QWidget(this);
        row->setObjectName(u"phoneticRow"_s);
        auto *flow = new FlowLayout(row, 0, 16, 8);
        if (!phoneticUs.isEmpty())
            flow->addWidget(buildPhoneticItem(localizedText(u"us_phonetic"_s), phoneticUs));
        if (!phoneticUk.isEmpty())
            flow->addWidget(buildPhoneticItem(localizedText(u"uk_phonetic"_s), phoneticUk));
        if (!phonetic.isEmpty())
            flow->addWidget(buildPhoneticItem(QString(), phonetic));
        layout->addWidget(row);
    }
    if (m_details)
        layout->addWidget(new WordDetailCard(*m_details, std::move(contextSummary), this));
}

QWidget *WordDetailsSection::buildPhoneticItem(const QString &label, const QString &phonetic)
{
    auto *item = new QWidget(this);
    item->setObjectName(u"phoneticItem"_s);
    auto *layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Label "US" and phonetic "x" give "US: x"; the general phonetic passes an empty label and
    // appears alone, without a leading colon.
    auto *text = study::selectableLabel(label.isEmpty() ? phonetic : label + u": "_s + phonetic,
                                        u"phoneticText"_s, item);
    text->setWordWrap(false);
    auto *speaker = new QLabel(item);
    speaker->setPixmap(
            MaterialIcon::pixmap(u"volume_up"_s, theme::color(theme::colors::success), 16));
    layout->addWidget(text);
    layout->addWidget(speaker);
    new ClickFilter(item, [this] { speak(); });
    new ClickFilter(speaker, [this] { speak(); });
    return item;
}

// The language is set before each utterance because the engine comes from outside and may have
// been left on another one, as workspace::prepareVoice() does with en-US. The pointer is not owned
// and not cleared on deletion, so the engine must outlive this section. Without details an empty
// text is passed on.
void WordDetailsSection::speak()
{
    if (!m_speech)
        return;
    // The word is spoken, never the transcription.
    m_speech->setLanguage(LanguageData::getTtsLanguageCode(m_languageCode).toString());
    m_speech->speak(m_details ? m_details->word : QString());
}

WordDetailCard::WordDetailCard(const WordDetail &details, std::optional<QString> contextSummary,
                               QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"wordDetailCard"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(study::selectableLabel(details.word, u"studyWord"_s, this));

    for (const WordMeaning &meaning : details.meanings) {
        const QString line = meaningLine(meaning);
        // An empty line is skipped, but the meaning's examples are still added below.
        if (!line.isEmpty())
            layout->addWidget(study::selectableLabel(line, u"meaningLine"_s, this));
        for (const QString &example : meaning.examples)
            layout->addWidget(study::selectableLabel(exampleLines(example).join(u'\n'),
                                                     u"exampleLine"_s, this));
    }

    const QStringList chips = formChips(details.wordForms);
    if (!chips.isEmpty()) {
        layout->addWidget(study::divider(this));
        auto *row = new QWidget(this);
        row->setObjectName(u"formChips"_s);
        auto *flow = new FlowLayout(row, 0, 8, 8);
        for (const QString &chip : chips) {
            auto *label = new QLabel(chip, row);
            label->setObjectName(u"formChip"_s);
            // QLabel's default format detects rich text; plain text shows any markup characters in
            // a form literally.
            label->setTextFormat(Qt::PlainText);
            flow->addWidget(label);
        }
        layout->addWidget(row);
    }
    if (contextSummary && !contextSummary->isEmpty()) {
        layout->addWidget(study::divider(this));
        layout->addWidget(study::selectableLabel(*contextSummary, u"contextSummary"_s, this));
    }
}

// Part of speech "n." with usages "a" and "b" gives "n. a；b". A part of speech without usages
// still yields a line.
QString WordDetailCard::meaningLine(const WordMeaning &meaning)
{
    const QString definitions = meaning.usages.join(u"；"_s);
    if (meaning.partOfSpeech.isEmpty())
        return definitions;
    return meaning.partOfSpeech + u' ' + definitions;
}

// "Hi - Salut - x" splits into three parts and yields "Hi" and "Salut"; text without the separator
// comes back as one line. The blanks belong to the separator, so "well-known" stays whole.
QStringList WordDetailCard::exampleLines(const QString &example)
{
    const QStringList parts = example.split(u" - "_s);
    return parts.mid(0, 2);
}

QStringList WordDetailCard::formChips(const WordForms &forms)
{
    // The table's order is the chips' order. It holds pointers into `forms`, so no string is
    // copied and they are used only during this call.
    const std::pair<const char16_t *, const std::optional<QString> *> ordered[] = {
            {u"plural", &forms.plural},
            {u"third_person_singular", &forms.thirdPerson},
            {u"past_tense", &forms.pastTense},
            {u"past_participle", &forms.pastParticiple},
            {u"present_participle", &forms.presentParticiple},
            {u"comparative", &forms.comparative},
            {u"superlative", &forms.superlative},
    };
    QStringList chips;
    for (const auto &[key, form] : ordered) {
        // `*form` is the optional and `**form` its string: an absent form and an empty one are
        // both skipped.
        if (*form && !(*form)->isEmpty())
            chips.append(localizedText(QString::fromUtf16(key)) + u": "_s + **form);
    }
    return chips;
}
