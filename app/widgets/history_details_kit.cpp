/*
 * Builds the shared pieces of a history details view: labels, buttons, chips, a header, text
 * sections and the learning content. The small builders at the top are used by the larger ones
 * below, so text roles and plain-text handling are set in one place. Widgets are created under the
 * parent passed in, which owns them; callers get plain pointers to place in their own layouts.
 * Some parts appear only when their input is present, such as the language caption, the speak chip
 * and the word details.
 */
#include "widgets/history_details_kit.h"

#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_chip_widget.h"
#include "widgets/learning_mode_badge.h"
#include "widgets/pill.h"
#include "widgets/word_details_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace historykit {

QLabel *label(const QString &role, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setProperty("role", role);
    // Without this QLabel guesses the format, and a text that looks like HTML would be rendered as
    // markup instead of shown as written.
    l->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A label that wraps, for text whose length is not known; label() alone stays on one line.
QLabel *textLabel(const QString &role, const QString &text, QWidget *parent, const QString &name)
{
    QLabel *l = label(role, parent, name);
    l->setText(text);
    l->setWordWrap(true);
    return l;
}

QPushButton *iconButton(const QString &icon, const QColor &color, QWidget *parent,
                        const QString &name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(MaterialIcon::icon(icon, color));
    b->setIconSize(QSize(22, 22));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The fixed square leaves (36 - 22) / 2 = 7 pixels around the icon that also take the click.
    b->setFixedSize(36, 36);
    return b;
}

// Goes through label(), so the text stays plain while mouse and keyboard can select it.
QLabel *selectableText(const QString &text, QWidget *parent)
{
    QLabel *l = label(u"body"_s, parent);
    l->setText(text);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return l;
}

ActionChipWidget *chip(const QString &icon, const QString &label, const QColor &color,
                       std::function<void()> onTap, QWidget *parent)
{
    return new ActionChipWidget(icon, label, std::move(onTap), color, parent);
}

// Adds only the heading row and returns the same column it was given, so the caller can go on
// adding the block's body beneath it. The layout is not a new one: whatever is added lands in the
// caller's column.
QVBoxLayout *block(QVBoxLayout *column, const QString &icon, const QColor &color,
                   const QString &heading, QWidget *parent)
{
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcon::label(icon, color, 16, parent));
    head->addWidget(textLabel(u"link"_s, heading, parent));
    head->addStretch();
    column->addLayout(head);
    return column;
}

// The model follows in brackets when it is known: "A" with "b" gives "A (b)". An empty model or
// exactly "unknown" gives the engine name alone; the comparison is case-sensitive.
QString engineTitle(const QString &engineName, const QString &modelName)
{
    if (modelName.isEmpty() || modelName == u"unknown"_s)
        return engineName;
    return engineName + u" ("_s + modelName + u')';
}

// A name the language lookup does not find gives "en", so the caller gets a code in that case too
// and needs no error path.
QString languageIsoCode(const QString &languageName)
{
    const Result<Language> language = LanguageData::getLanguagesByName(languageName);
    return language ? language->isoCode().toString() : u"en"_s;
}

QWidget *unreadableNotice(QWidget *parent)
{
    using namespace theme;
    auto *line = new QWidget(parent);
    line->setObjectName(u"entriesUnreadable"_s);
    line->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(line, "tint", u"warning"_s);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(spacing::m, spacing::s, spacing::m, spacing::s);
    // Aligned to the top so that the icon stays level with the first line when the notice wraps
    // onto several.
    row->addWidget(MaterialIcon::label(u"warning_amber"_s, color(colors::warning), 16, line), 0,
                   Qt::AlignTop);
    QLabel *text = label(u"secondary"_s, line);
    text->setText(localizedText(u"history_entries_unreadable"_s));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return line;
}

// The title and time column takes the stretch, which pushes the delete button to the right edge.
// onDelete must hold a callable: the click invokes it without a test, and an empty std::function
// throws when called.
QWidget *detailsHeader(const QString &icon, const QColor &iconColor, const QString &heading,
                       const QString &time, const QString &deleteTooltip,
                       std::function<void()> onDelete, QWidget *parent)
{
    using namespace theme;
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(MaterialIcon::label(icon, iconColor, 24, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = label(u"heading"_s, header, u"detailsHeading"_s);
    title->setText(heading);
    titles->addWidget(title);
    QLabel *when = label(u"caption"_s, header, u"detailsTime"_s);
    when->setText(time);
    titles->addWidget(when);
    row->addLayout(titles, 1);
    QPushButton *remove =
            iconButton(u"delete_outline"_s, color(colors::error), header, u"deleteButton"_s);
    remove->setToolTip(deleteTooltip);
    // The header is the connection's context, so the callback is released with it and cannot run
    // after it is gone.
    QObject::connect(remove, &QPushButton::clicked, header, std::move(onDelete));
    row->addWidget(remove);
    return header;
}

// A panel with a heading row, the selectable text and a row of chips. An empty languageName leaves
// out the caption, an empty speak leaves out the speak chip, and the learning tag shows only when
// asked for; the copy chip is there in each case.
QWidget *textSection(const QString &icon, const QColor &accent, const QString &title,
                     const QString &text, std::function<void()> speak, const QString &languageName,
                     QWidget *parent, bool learningTag)
{
    using namespace theme;
    auto *section = new QWidget(parent);
    section->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(section, "surface", u"muted"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(spacing::m, spacing::m, spacing::m, spacing::m);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcon::label(icon, accent, 18, section));
    QLabel *heading = label(u"link"_s, section, u"sectionTitle"_s);
    heading->setText(title);
    head->addWidget(heading);
    head->addStretch();
    if (!languageName.isEmpty()) {
        QLabel *language = label(u"caption"_s, section, u"sectionLanguage"_s);
        language->setText(languageName);
        head->addWidget(language);
    }
    if (learningTag) {
        Pill *tag = LearningModeBadge::small(section);
        tag->setObjectName(u"learningTag"_s);
        head->addWidget(tag);
    }
    column->addLayout(head);
    QLabel *body = selectableText(text, section);
    body->setObjectName(u"sectionText"_s);
    column->addWidget(body);
    auto *chips = new QHBoxLayout;
    // Tested before the move below, which leaves the function in an unspecified state.
    if (speak) {
        ActionChipWidget *speakChip =
                chip(u"volume_up"_s, localizedText(u"speak"_s), accent, std::move(speak), section);
        speakChip->setObjectName(u"speakChip"_s);
        chips->addWidget(speakChip);
    }
    ActionChipWidget *copy = chip(
            u"content_copy"_s, localizedText(u"copy"_s), accent,
            [text] { Helper::copyToClipboard(text); }, section);
    copy->setObjectName(u"copyChip"_s);
    chips->addWidget(copy);
    // Takes the spare width, so the chips stay together at the left.
    chips->addStretch();
    column->addLayout(chips);
    return section;
}

// Without a word the box holds just the learning badge; the summary, the phonetics and the speech
// are used only by the word section.
QWidget *learningContent(const std::optional<WordDetail> &word,
                         const std::optional<QString> &contextSummary, const QString &languageName,
                         const QString &phoneticUs, const QString &phoneticUk,
                         const QString &phonetic, Speech *speech, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"learningContent"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::spacing::s);
    column->addWidget(new LearningModeBadge(box), 0, Qt::AlignLeft);
    if (word) {
        // An empty summary is passed on as nullopt, so the section sees a single form of "no
        // summary". The language goes in as a code, which is "en" for a name that is not found.
        column->addWidget(new WordDetailsSection(
                word, speech,
                contextSummary && !contextSummary->isEmpty() ? contextSummary : std::nullopt,
                languageIsoCode(languageName), phoneticUs, phoneticUk, phonetic, box));
    }
    return box;
}

} // namespace historykit
