/*
 * Lists the polish history, one row for each group the provider currently holds. Search, time
 * filter and paging are requests to the provider; they run detached, and the page redraws when
 * groupsEmitted or changed arrives. m_listReached records that a list has been there once, so that
 * later loading does not replace the rows with the loading state. Choosing a row copies its group
 * into m_selected, and buildDetails() then makes one card per result, laid out by the result's
 * mode.
 */
#include "pages/history/polish_history_page.h"

#include "core/detach.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "providers/polish_history_provider.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_chip_widget.h"
#include "widgets/history_details_kit.h"
#include "widgets/pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The colours of the result modes, fixed in both appearances.
const QColor kExplanationColor(0xED8936);
// The accent of every mode except explanation, and the colour of the details header.
const QColor kRewriteColor(0x48BB78);
// This colour and the two after it are used for mode tags only, never as a card's accent.
const QColor kConciseColor(0x805AD5);
const QColor kRichColor(0x38A169);
const QColor kCorrectColor(0x3182CE);

} // namespace

// Groups the provider already holds count as a reached list, so they show at once even if it is
// loading again. FilterInEmptyState is needed because a search without a hit leaves no groups, and
// the user must still be able to change the filter.
PolishHistoryPage::PolishHistoryPage(PolishHistoryProvider &history, HistoryPageHooks hooks,
                                     QWidget *parent)
    : HistoryListPage(FilterInEmptyState | ReturnOnWindowClose, std::move(hooks), parent)
    , m_history(history)
    , m_listReached(!history.groups().isEmpty())
{
    setObjectName(u"PolishHistoryPage"_s);
    // The flag has to be set before render(), because body() reads it. In the other order, a first
    // list that arrives while isLoading() is still true would be drawn as loading.
    connect(&m_history, &HistoryProviderBase::groupsEmitted, this, [this] {
        m_listReached = true;
        render();
    });
    // Only redraws and leaves m_listReached alone, so a change during the first load does not end
    // the loading state early.
    connect(&m_history, &HistoryProviderBase::changed, this, &PolishHistoryPage::render);
    render();
}

// Mode 1 and any unknown value take the default, so a stored mode this page does not know still
// gets a readable tag.
QString PolishHistoryPage::modeTagText(int mode)
{
    // The names of the polish page's modes and style chips, so that one mode has one name.
    switch (mode) {
    case 0:
        return localizedText(u"word_explain"_s);
    case 2:
        return localizedText(u"concise_expression"_s);
    case 3:
        return localizedText(u"enrich_expression"_s);
    default:
        return localizedText(u"correct_polish"_s);
    }
}

// Has the same cases as modeTagText(), so text and colour fall back together: mode 7 gets the tag
// of mode 1 in both. A new mode has to be added to both.
QColor PolishHistoryPage::modeTagColor(int mode)
{
    switch (mode) {
    case 0:
        return kExplanationColor;
    case 2:
        return kConciseColor;
    case 3:
        return kRichColor;
    default:
        return kCorrectColor;
    }
}

// Uses the same test as buildResultCard(), so a card's accent and its layout agree.
QColor PolishHistoryPage::accentColor(int mode)
{
    return mode == PolishHistoryProvider::kExplanationMode ? kExplanationColor : kRewriteColor;
}

// noMatch stays unset: the provider does the filtering, so a search without a hit is reported by
// body() as empty.
HistoryPageTexts PolishHistoryPage::texts() const
{
    HistoryPageTexts t;
    t.title = localizedText(u"polish_history"_s);
    t.clearAllTooltip = localizedText(u"clear_all_history"_s);
    t.searchHint = localizedText(u"search_history"_s);
    t.timeFilterLabel = localizedText(u"time_filter_label"_s);
    // The first of each pair is the key that onTimeFilterChanged() passes to the provider
    // unchanged, so it must be one the provider knows.
    t.timeChips = {{u"all"_s, localizedText(u"all"_s)},
                   {u"today"_s, localizedText(u"today"_s)},
                   {u"week"_s, localizedText(u"this_week"_s)},
                   {u"month"_s, localizedText(u"this_month"_s)}};
    t.loading = localizedText(u"loading_polish_history"_s);
    t.errorTitle = localizedText(u"history_unreadable"_s);
    t.emptyIcon = u"history"_s;
    t.emptyTitle = localizedText(u"no_polish_history"_s);
    t.emptyHint = localizedText(u"polish_history_auto_save_hint"_s);
    t.selectHint = localizedText(u"select_history_to_view"_s);
    t.deleteTitle = localizedText(u"delete_history"_s);
    t.deleteConfirm = localizedText(u"delete_history_confirm"_s);
    t.clearTitle = localizedText(u"clear_all_history"_s);
    t.clearConfirm = localizedText(u"clear_all_polish_history_confirm"_s);
    t.clearedToast = localizedText(u"all_history_cleared"_s);
    t.previousTooltip = localizedText(u"previous_page"_s);
    t.nextTooltip = localizedText(u"next_page"_s);
    // Captures nothing, so it can be called after texts() has returned. The wording is looked up
    // at each call.
    t.totalText = [](int total, int perPage) {
        return localizedTextWith(
                u"total_items_per_page"_s,
                {{u"total"_s, QString::number(total)}, {u"perPage"_s, QString::number(perPage)}});
    };
    return t;
}

// Loading is shown only until the first list arrives; after that a new search or page keeps the
// old rows on screen while it runs. A load error hides even groups that are still held.
HistoryBody PolishHistoryPage::body() const
{
    if (m_history.isLoading() && !m_listReached)
        return HistoryBody::loading;
    if (!m_history.loadError().isEmpty())
        return HistoryBody::error;
    return m_history.groups().isEmpty() ? HistoryBody::empty : HistoryBody::content;
}

// Does not check for an error itself; it is the text for the state in which body() has found
// loadError() set.
QString PolishHistoryPage::problem() const
{
    return localizedTextWith(
            u"store_unreadable_detail"_s,
            {{u"file"_s, m_history.storeFile()}, {u"error"_s, m_history.loadError()}});
}

// A failed save does not change body(): the list stays visible and this text goes with it. Empty
// means there is nothing to report.
QString PolishHistoryPage::notice() const
{
    if (m_history.saveError().isEmpty())
        return {};
    return localizedTextWith(u"history_save_failed"_s, {{u"error"_s, m_history.saveError()}});
}

// Asks for the groups held right now, not for totalCount().
bool PolishHistoryPage::hasItems() const
{
    return !m_history.groups().isEmpty();
}

// The provider has already searched, filtered and paged, so its groups are taken over as they are
// and in their order.
QList<HistoryListRow> PolishHistoryPage::rows() const
{
    QList<HistoryListRow> rows;
    for (const PolishHistoryGroup &group : m_history.groups()) {
        HistoryListRow row;
        row.id = group.id;
        row.time = group.createdAt;
        row.badge = localizedTextWith(u"results_count"_s,
                                      {{u"count"_s, QString::number(group.polishResults.size())}});
        row.text = group.originalText;
        // One chip per result, without merging: two results of one engine add its name twice.
        for (const PolishHistory &entry : group.polishResults)
            row.chips << entry.engineName;
        rows << row;
    }
    return rows;
}

// Read afresh from the provider at each call and not kept here, so onGoToPage() and onLoadMore()
// have no counters to update.
std::optional<HistoryPaging> PolishHistoryPage::paging() const
{
    return HistoryPaging{m_history.totalCount(), m_history.currentPage(), m_history.hasMore(),
                         m_history.isLoading()};
}

// Needs a selected group, since m_selected is read unchecked. The panel is returned without a
// parent for the caller to take over.
QWidget *PolishHistoryPage::buildDetails()
{
    using namespace theme;
    const PolishHistoryGroup &group = *m_selected;
    auto *panel = new QWidget;
    panel->setObjectName(u"groupDetails"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(spacing::l, spacing::m, spacing::l, spacing::l);
    column->setSpacing(spacing::m);
    column->addWidget(detailsHeader(u"history"_s, kRewriteColor, localizedText(u"polish_history"_s),
                                    group.createdAt, localizedText(u"delete"_s), group.id, panel));
    // No language is given, unlike on the pages that call initSpeech(); this one does not set up
    // speech.
    QWidget *original = textSection(u"text_fields"_s, color(colors::textSecondary),
                                    localizedText(u"original_text"_s), group.originalText,
                                    std::nullopt, QString(), panel);
    original->setObjectName(u"originalSection"_s);
    column->addWidget(original);
    // The group still opens when its results could not be read. The notice stands above the
    // heading, whose count covers only the results listed below it.
    if (group.resultsUnreadable)
        column->addWidget(historykit::unreadableNotice(panel));
    column->addWidget(historykit::textLabel(
            u"heading"_s,
            localizedTextWith(u"polish_results_count"_s,
                              {{u"count"_s, QString::number(group.polishResults.size())}}),
            panel, u"resultsHeading"_s));
    for (const PolishHistory &result : group.polishResults)
        column->addWidget(buildResultCard(result, panel));
    column->addStretch();
    return panel;
}

// Builds the card from top to bottom: engine and mode tag, then the content, then the copy chip. A
// rewrite shows just its polished text, while an explanation has up to four parts, each left out
// when it is absent or empty.
QWidget *PolishHistoryPage::buildResultCard(const PolishHistory &result, QWidget *parent)
{
    using namespace theme;
    const bool explanation = result.mode == PolishHistoryProvider::kExplanationMode;
    const QColor accent = accentColor(result.mode);
    auto *card = new QWidget(parent);
    card->setObjectName(u"result_"_s + result.id);
    // Lets a plain QWidget draw a styled background, so that the tint can show.
    card->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(card, "tint", explanation ? u"warning"_s : u"success"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(spacing::m, spacing::m, spacing::m, spacing::m);
    column->setSpacing(spacing::s);

    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcon::label(explanation ? u"lightbulb"_s : u"auto_fix_high"_s, accent,
                                        16, card));
    const QString engine = historykit::engineTitle(result.engineName, result.modelName);
    // No text role: the accent colour comes from the palette.
    QLabel *engineLabel = historykit::textLabel(QString(), engine, card, u"engineLabel"_s);
    // A copy of the label's own font is changed and set back, which keeps its family and size.
    QFont bold = engineLabel->font();
    bold.setBold(true);
    engineLabel->setFont(bold);
    QPalette palette = engineLabel->palette();
    palette.setColor(QPalette::WindowText, accent);
    engineLabel->setPalette(palette);
    // The stretch gives the name the spare width and pushes the tag to the end of the row.
    head->addWidget(engineLabel, 1);
    // The filled tag of the result's mode, in the mode's own colour.
    auto *tag = new Pill(modeTagText(result.mode), modeTagColor(result.mode), Pill::Look::Filled,
                         Pill::Size::Small, card);
    tag->setObjectName(u"modeTag"_s);
    head->addWidget(tag);
    column->addLayout(head);

    // The click handler holds the text by value. The chip lives on after this call, so a reference
    // to the string would dangle by the time of the click.
    const auto copyChip = [card, accent](const QString &text) {
        auto *chip = historykit::chip(
                u"content_copy"_s, localizedText(u"copy"_s), accent,
                [text] { Helper::copyToClipboard(text); }, card);
        chip->setObjectName(u"copyChip"_s);
        return chip;
    };
    // Filled by either branch but added to the column only at the end, so the copy chip sits below
    // the content. Until then the layout has no owner, so a return in between would leak it.
    auto *chips = new QHBoxLayout;
    if (!explanation) {
        column->addWidget(historykit::selectableText(result.polishedText, card));
        chips->addWidget(copyChip(result.polishedText));
    } else {
        // A missing and an empty explanation are treated alike: no text, no phonetic line and no
        // copy chip. Key points, analysis and context can still appear.
        const QString text = result.explanation.value_or(QString());
        if (!text.isEmpty()) {
            if (result.phonetic && !result.phonetic->isEmpty()) {
                auto *line = new QHBoxLayout;
                line->addWidget(MaterialIcon::label(u"record_voice_over"_s, accent, 16, card));
                QLabel *phonetic = historykit::textLabel(u"secondary"_s, *result.phonetic, card,
                                                         u"phonetic"_s);
                QFont italic = phonetic->font();
                italic.setItalic(true);
                phonetic->setFont(italic);
                line->addWidget(phonetic, 1);
                column->addLayout(line);
            }
            QLabel *body = historykit::selectableText(text, card);
            body->setObjectName(u"explanation"_s);
            column->addWidget(body);
        }
        // The optional is tested before its content, and the heading is added only with at least
        // one point, so it never stands alone.
        if (result.keyPoints && !result.keyPoints->isEmpty()) {
            historykit::block(column, u"star"_s, accent, localizedText(u"key_points"_s), card);
            for (const QString &point : *result.keyPoints)
                column->addWidget(
                        historykit::textLabel(u"body"_s, u"• "_s + point, card, u"keyPoint"_s));
        }
        if (result.detailedAnalysis && !result.detailedAnalysis->isEmpty()) {
            historykit::block(column, u"analytics"_s, accent, localizedText(u"detailed_analysis"_s),
                              card);
            QLabel *analysis = historykit::selectableText(*result.detailedAnalysis, card);
            analysis->setObjectName(u"detailedAnalysis"_s);
            column->addWidget(analysis);
        }
        // The context gets a tinted box of its own, and its icon uses the primary colour instead
        // of the card's accent.
        if (result.context && !result.context->isEmpty()) {
            auto *context = new QWidget(card);
            context->setObjectName(u"context"_s);
            context->setAttribute(Qt::WA_StyledBackground);
            AppTheme::setVariant(context, "tint", u"info"_s);
            auto *row = new QHBoxLayout(context);
            row->addWidget(
                    MaterialIcon::label(u"info_outline"_s, color(colors::primary), 16, context));
            row->addWidget(historykit::textLabel(u"secondary"_s, *result.context, context), 1);
            column->addWidget(context);
        }
        // Copies the explanation alone, without the key points, analysis or context.
        if (!text.isEmpty())
            chips->addWidget(copyChip(text));
    }
    // Keeps the chip at the start of the row; without a chip the row holds only this stretch.
    chips->addStretch();
    column->addLayout(chips);
    return card;
}

// The old selection goes first, so a group that is not among those currently held cannot be
// selected. The copy stays readable after the provider moves to another page.
void PolishHistoryPage::onSelected(const QString &id)
{
    m_selected.reset();
    for (const PolishHistoryGroup &group : m_history.groups()) {
        if (group.id == id) {
            m_selected = group;
            break;
        }
    }
}

void PolishHistoryPage::onSearchChanged(const QString &text)
{
    core::detach(m_history.setSearch(text)); // the holder lives until exit
}

void PolishHistoryPage::onTimeFilterChanged(const QString &key)
{
    core::detach(m_history.setTimeFilter(key));
}

// The number is passed on unchanged, so it has to count the way currentPage() does in paging().
void PolishHistoryPage::onGoToPage(int page)
{
    core::detach(m_history.goToPage(page));
}

// Neither hasMore() nor isLoading() is checked here; the base has both from paging().
void PolishHistoryPage::onLoadMore()
{
    core::detach(m_history.loadMore());
}

void PolishHistoryPage::onFirstFrame()
{
    core::detach(m_history.initLoad());
}

// Passes on the provider's task without awaiting it, so success or failure is the provider's
// answer.
QCoro::Task<bool> PolishHistoryPage::removeEntry(QString id)
{
    return m_history.removeHistoryGroupById(std::move(id));
}

QCoro::Task<bool> PolishHistoryPage::clearEntries()
{
    return m_history.clearAllHistoryGroups();
}
