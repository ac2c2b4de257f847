/*
 * Lists past translations in groups of one original text with the results of several engines, and
 * can read the texts aloud. The provider searches, filters and pages; the page forwards each
 * request without waiting and redraws on the provider's signals. body() chooses between loading,
 * error, empty and content, and rows() maps the held groups one to one. The details come from
 * m_selected, a copy of the chosen group, with one card per translation.
 */
#include "pages/history/translation_history_page.h"

#include "core/detach.h"
#include "i18n/translation_lookup.h"
#include "providers/translation_history_provider.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"
#include "widgets/history_details_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// m_listReached starts as true if the provider already has groups, so a page opened again does not
// begin with the loading state. ClearAlwaysShown and FilterInEmptyState are choices handed to the
// base class.
TranslationHistoryPage::TranslationHistoryPage(TranslationHistoryProvider &history,
                                               HistoryPageHooks hooks, QWidget *parent)
    : HistoryListPage(ClearAlwaysShown | FilterInEmptyState, std::move(hooks), parent)
    , m_history(history)
    , m_listReached(!history.groups().isEmpty())
{
    setObjectName(u"TranslationHistoryPage"_s);
    initSpeech();
    // Sets the flag before drawing, since body() would otherwise still answer loading if
    // isLoading() is true at that moment.
    connect(&m_history, &HistoryProviderBase::groupsEmitted, this, [this] {
        m_listReached = true;
        render();
    });
    // Redraws for other state, such as a load or save error, without claiming that a list has
    // arrived.
    connect(&m_history, &HistoryProviderBase::changed, this, &TranslationHistoryPage::render);
    // Shows the provider's present state at once instead of waiting for its next signal.
    render();
}

HistoryPageTexts TranslationHistoryPage::texts() const
{
    HistoryPageTexts t;
    t.title = localizedText(u"translation_history"_s);
    t.clearAllTooltip = localizedText(u"clear_all_history"_s);
    t.searchHint = localizedText(u"search_history"_s);
    t.timeFilterLabel = localizedText(u"time_filter_label"_s);
    // The keys go to the provider through onTimeFilterChanged(); only the labels are translated,
    // so a change of language does not affect the filter.
    t.timeChips = {{u"all"_s, localizedText(u"all_time"_s)},
                   {u"today"_s, localizedText(u"today"_s)},
                   {u"week"_s, localizedText(u"this_week"_s)},
                   {u"month"_s, localizedText(u"this_month"_s)}};
    t.loading = localizedText(u"loading_history"_s);
    t.errorTitle = localizedText(u"history_unreadable"_s);
    t.emptyIcon = u"history"_s;
    t.emptyTitle = localizedText(u"no_history"_s);
    t.emptyHint = localizedText(u"auto_save_hint"_s);
    t.selectHint = localizedText(u"select_history_to_view"_s);
    t.deleteTitle = localizedText(u"delete_history"_s);
    t.deleteConfirm = localizedText(u"delete_history_confirm"_s);
    t.clearTitle = localizedText(u"clear_all_history"_s);
    t.clearConfirm = localizedText(u"clear_all_history_confirm"_s);
    t.clearedToast = localizedText(u"all_history_cleared"_s);
    t.previousTooltip = localizedText(u"previous_page"_s);
    t.nextTooltip = localizedText(u"next_page"_s);
    // Without captures, so the stored function does not depend on this page or on the local texts.
    t.totalText = [](int total, int perPage) {
        return localizedTextWith(
                u"total_items_per_page"_s,
                {{u"total"_s, QString::number(total)}, {u"perPage"_s, QString::number(perPage)}});
    };
    return t;
}

// While a second page loads, m_listReached is true and the current rows stay. If that load fails,
// loadError() wins over the rows; with neither, the groups decide between empty and content.
HistoryBody TranslationHistoryPage::body() const
{
    if (m_history.isLoading() && !m_listReached)
        return HistoryBody::loading;
    if (!m_history.loadError().isEmpty())
        return HistoryBody::error;
    return m_history.groups().isEmpty() ? HistoryBody::empty : HistoryBody::content;
}

// Names the store file along with the reason, for use when body() reports an error.
QString TranslationHistoryPage::problem() const
{
    return localizedTextWith(
            u"store_unreadable_detail"_s,
            {{u"file"_s, m_history.storeFile()}, {u"error"_s, m_history.loadError()}});
}

// A save error leaves the list in place and only adds this text.
QString TranslationHistoryPage::notice() const
{
    if (m_history.saveError().isEmpty())
        return {};
    return localizedTextWith(u"history_save_failed"_s, {{u"error"_s, m_history.saveError()}});
}

bool TranslationHistoryPage::hasItems() const
{
    return !m_history.groups().isEmpty();
}

// The id set here is what onSelected() searches for, so it has to be the group's own id.
QList<HistoryListRow> TranslationHistoryPage::rows() const
{
    QList<HistoryListRow> rows;
    for (const TranslationHistoryGroup &group : m_history.groups()) {
        HistoryListRow row;
        row.id = group.id;
        row.time = group.createdAt;
        row.badge =
                localizedTextWith(u"results_count"_s,
                                  {{u"count"_s, QString::number(group.translationResults.size())}});
        row.text = group.originalText;
        // Chips follow the order of the results, which is also the order of the cards in the
        // details.
        for (const TranslationHistory &entry : group.translationResults)
            row.chips << entry.engineName;
        rows << row;
    }
    return rows;
}

// The provider's isLoading() is passed here even when body() no longer shows loading, so the base
// can tell that a request is running.
std::optional<HistoryPaging> TranslationHistoryPage::paging() const
{
    return HistoryPaging{m_history.totalCount(), m_history.currentPage(), m_history.hasMore(),
                         m_history.isLoading()};
}

// May be called only while m_selected holds a group, as it is read without a check. The caller
// takes over the parentless panel.
QWidget *TranslationHistoryPage::buildDetails()
{
    using namespace theme;
    const TranslationHistoryGroup &group = *m_selected;
    auto *panel = new QWidget;
    panel->setObjectName(u"groupDetails"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(spacing::l, spacing::m, spacing::l, spacing::l);
    column->setSpacing(spacing::m);
    column->addWidget(detailsHeader(u"history"_s, color(colors::primary),
                                    localizedText(u"translation_history_title"_s), group.createdAt,
                                    localizedText(u"delete"_s), group.id, panel));
    // Every group holds at least one translation; its source language speaks the original.
    const QString source = group.translationResults.isEmpty()
            ? QString()
            : group.translationResults.first().sourceLanguage;
    // The last text, empty here, is where the result cards below put their language pair.
    QWidget *original = textSection(u"text_fields"_s, color(colors::textSecondary),
                                    localizedText(u"original_text"_s), group.originalText, source,
                                    QString(), panel);
    original->setObjectName(u"originalSection"_s);
    column->addWidget(original);
    if (group.resultsUnreadable)
        column->addWidget(historykit::unreadableNotice(panel));

    auto *heading = new QLabel(panel);
    heading->setObjectName(u"resultsHeading"_s);
    heading->setProperty("role", u"heading"_s);
    // Without this, QLabel guesses the format and could read markup in the wording as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setText(
            localizedTextWith(u"translation_results"_s,
                              {{u"count"_s, QString::number(group.translationResults.size())}}));
    column->addWidget(heading);

    // Each card is given its target language for the translated text, while the learning block
    // gets the source language, as the words it explains belong to the original.
    for (const TranslationHistory &entry : group.translationResults) {
        const QString title = historykit::engineTitle(entry.engineName, entry.modelName);
        QWidget *card = textSection(u"translate"_s, color(colors::success), title,
                                    entry.translatedText, entry.targetLanguage,
                                    entry.sourceLanguage + u" → "_s + entry.targetLanguage, panel,
                                    entry.isLearningMode);
        card->setObjectName(u"result_"_s + entry.engineId);
        // Goes into the card's own layout, below the translation, and so relies on textSection()
        // having given the card one.
        if (entry.isLearningMode) {
            card->layout()->addWidget(learningContent(entry.wordDetails, entry.contextSummary,
                                                      entry.sourceLanguage, entry.phoneticUs,
                                                      entry.phoneticUk, entry.phonetic, card));
        }
        column->addWidget(card);
    }
    // Keeps the cards at their natural height at the top when the panel is taller than its
    // content.
    column->addStretch();
    return panel;
}

// Searches only the groups currently held; an id outside them leaves the selection empty. Copying
// the group means a later reload cannot pull the data away from the open details.
void TranslationHistoryPage::onSelected(const QString &id)
{
    m_selected.reset();
    for (const TranslationHistoryGroup &group : m_history.groups()) {
        if (group.id == id) {
            m_selected = group;
            break;
        }
    }
}

// Returns at once; the filtered groups are drawn when the provider signals.
void TranslationHistoryPage::onSearchChanged(const QString &text)
{
    core::detach(m_history.setSearch(text)); // the holder lives until exit
}

void TranslationHistoryPage::onTimeFilterChanged(const QString &key)
{
    core::detach(m_history.setTimeFilter(key));
}

void TranslationHistoryPage::onGoToPage(int page)
{
    core::detach(m_history.goToPage(page));
}

void TranslationHistoryPage::onLoadMore()
{
    core::detach(m_history.loadMore());
}

// The first load is started here, not in the constructor, which only draws what is already there.
void TranslationHistoryPage::onFirstFrame()
{
    core::detach(m_history.initLoad());
}

QCoro::Task<bool> TranslationHistoryPage::removeEntry(QString id)
{
    return m_history.removeHistoryGroupById(std::move(id));
}

// The page does not empty its list itself; the rows change when the provider's groups do.
QCoro::Task<bool> TranslationHistoryPage::clearEntries()
{
    return m_history.clearAllHistoryGroups();
}
