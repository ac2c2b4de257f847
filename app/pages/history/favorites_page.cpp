/*
 * Shows the favorites held by FavoriteProvider in the shared list page and filters them here by
 * search text and age. Provider changes and new search text both end in render(), and the base
 * class takes what it draws from overrides such as body(), rows() and texts(). Choosing a row
 * copies that favorite into m_selected, and buildDetails() draws the panel from the copy. Loading,
 * deleting and clearing are passed on to the provider.
 */
#include "pages/history/favorites_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "i18n/translation_lookup.h"
#include "providers/favorite_provider.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FavoritesPage::FavoritesPage(FavoriteProvider &favorites, const Clock &clock,
                             HistoryPageHooks hooks, QWidget *parent)
    : HistoryListPage(ReturnOnWindowClose, std::move(hooks), parent)
    , m_favorites(favorites)
    , m_clock(clock)
{
    setObjectName(u"FavoritesPage"_s);
    initSpeech();
    // With the page as receiver, Qt drops the connection when the page is destroyed, so a provider
    // that outlives it cannot call into a dead page.
    connect(&m_favorites, &FavoriteProvider::changed, this, &FavoritesPage::render);
    // The signal reports only later changes, so what the provider already holds is drawn here. The
    // members are set by now and the virtual calls reach this class, which would not be so in the
    // base constructor.
    render();
}

// Applies both filters in one pass. An empty query or an unset bound lets everything through on
// its side.
QList<FavoriteTranslation> FavoritesPage::filteredFavorites() const
{
    // Lowercased once and compared with lowercased fields, so case does not matter: "HELLO" finds
    // "Say hello".
    const QString query = m_searchQuery.toLower();
    const QDateTime now = m_clock.now();
    // Stays unset for "all" and for any key not named below, which means no time limit.
    std::optional<QDateTime> bound;
    // "today" starts at midnight of the clock's date, while the other two roll back from this
    // moment: 604,800 s is 7 × 86,400 and 2,592,000 s is 30 × 86,400. At 15:00 on a Friday, "week"
    // reaches back to 15:00 on the Friday before, unless the clocks changed in between.
    if (timeFilter() == u"today")
        bound = QDateTime(now.date(), QTime(0, 0));
    else if (timeFilter() == u"week")
        bound = now.addSecs(-604'800);
    else if (timeFilter() == u"month")
        bound = now.addSecs(-2'592'000);
    QList<FavoriteTranslation> kept;
    for (const FavoriteTranslation &favorite : m_favorites.favorites()) {
        // Dropped only if the query is missing from all three fields; the languages are not
        // searched.
        if (!query.isEmpty() && !favorite.originalText.toLower().contains(query)
            && !favorite.translatedText.toLower().contains(query)
            && !favorite.engineName.toLower().contains(query))
            continue;
        if (bound && !(favorite.createdAt > *bound)) // strictly after
            continue;
        kept << favorite;
    }
    return kept;
}

// The paging texts keep their defaults, because this page does not override paging().
HistoryPageTexts FavoritesPage::texts() const
{
    HistoryPageTexts t;
    t.title = localizedText(u"favorites"_s);
    t.clearAllTooltip = localizedText(u"clear_all_favorites"_s);
    t.searchHint = localizedText(u"search_favorites"_s);
    t.timeFilterLabel = localizedText(u"time_filter_label"_s);
    // The first of each pair is the key that filteredFavorites() compares, the second its label. A
    // key changed only here would match no branch there and filter nothing.
    t.timeChips = {{u"all"_s, localizedText(u"all"_s)},
                   {u"today"_s, localizedText(u"today"_s)},
                   {u"week"_s, localizedText(u"within_week"_s)},
                   {u"month"_s, localizedText(u"within_month"_s)}};
    t.loading = localizedText(u"loading_favorites"_s);
    t.errorTitle = localizedText(u"favorites_unreadable"_s);
    t.emptyIcon = u"favorite_border"_s;
    t.emptyTitle = localizedText(u"no_favorites_yet"_s);
    t.emptyHint = localizedText(u"add_favorites_hint"_s);
    t.noMatch = localizedText(u"no_matching_favorites"_s);
    t.selectHint = localizedText(u"select_favorite_to_view"_s);
    t.deleteTitle = localizedText(u"delete_favorite"_s);
    t.deleteConfirm = localizedText(u"delete_favorite_confirm"_s);
    t.clearTitle = localizedText(u"clear_all_favorites"_s);
    t.clearConfirm = localizedText(u"clear_all_favorites_confirm"_s);
    t.clearedToast = localizedText(u"all_favorites_cleared"_s);
    return t;
}

// The order decides: loading wins over an error, and an error over the empty state. With 0
// readable and 2 unreadable favorites the result is error; with 5 and 2 it is content, and
// notice() reports the 2.
HistoryBody FavoritesPage::body() const
{
    if (m_favorites.isLoading())
        return HistoryBody::loading;
    // Damaged favorites alone are no "no favorites yet".
    if (!m_favorites.loadError().isEmpty()
        || (m_favorites.favorites().isEmpty() && m_favorites.unreadableCount() > 0))
        return HistoryBody::error;
    return m_favorites.favorites().isEmpty() ? HistoryBody::empty : HistoryBody::content;
}

// Covers both causes that body() treats as an error: the load error if there is one, otherwise the
// number of skipped favorites.
QString FavoritesPage::problem() const
{
    if (!m_favorites.loadError().isEmpty())
        return m_favorites.loadError();
    return skippedText();
}

QString FavoritesPage::notice() const
{
    return m_favorites.unreadableCount() > 0 ? skippedText() : QString();
}

QString FavoritesPage::skippedText() const
{
    return localizedTextWith(u"favorites_skipped"_s,
                             {{u"count"_s, QString::number(m_favorites.unreadableCount())}});
}

// Looks at the unfiltered list, so a search without a match does not make the page count as empty.
bool FavoritesPage::hasItems() const
{
    return !m_favorites.favorites().isEmpty();
}

QList<HistoryListRow> FavoritesPage::rows() const
{
    QList<HistoryListRow> rows;
    for (const FavoriteTranslation &favorite : filteredFavorites()) {
        HistoryListRow row;
        // onSelected() finds the favorite again by this id.
        row.id = favorite.id;
        row.time = favorite.createdAt;
        row.text = favorite.originalText;
        row.textLines = 1;
        row.chips = {favorite.engineName};
        row.learning = favorite.isLearningMode;
        row.caption = favorite.sourceLanguage + u" → "_s + favorite.targetLanguage;
        rows << row;
    }
    return rows;
}

// Needs a selected favorite, since reading an empty optional is undefined. The panel has no parent
// yet, so the caller has to take it over.
QWidget *FavoritesPage::buildDetails()
{
    using namespace theme;
    const FavoriteTranslation &favorite = *m_selected;
    auto *panel = new QWidget;
    panel->setObjectName(u"favoriteDetails"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(spacing::l, spacing::m, spacing::l, spacing::l);
    column->setSpacing(spacing::m);
    column->addWidget(detailsHeader(u"favorite"_s, color(colors::error), favorite.engineName,
                                    favorite.createdAt, localizedText(u"delete_favorite"_s),
                                    favorite.id, panel));
    QWidget *original = textSection(u"text_fields"_s, color(colors::textSecondary),
                                    localizedText(u"original_text"_s), favorite.originalText,
                                    favorite.sourceLanguage, favorite.sourceLanguage, panel);
    original->setObjectName(u"originalSection"_s);
    column->addWidget(original);
    QWidget *translated = textSection(u"translate"_s, color(colors::success),
                                      localizedText(u"translated_text"_s), favorite.translatedText,
                                      favorite.targetLanguage, favorite.targetLanguage, panel);
    translated->setObjectName(u"translatedSection"_s);
    AppTheme::setVariant(translated, "surface", QString());
    AppTheme::setVariant(translated, "tint", u"success"_s);
    column->addWidget(translated);
    if (favorite.isLearningMode) {
        column->addWidget(learningContent(favorite.wordDetails, favorite.contextSummary,
                                          favorite.sourceLanguage, favorite.phoneticUs,
                                          favorite.phoneticUk, favorite.phonetic, panel));
    }
    // Takes the spare height, so the sections stay together at the top.
    column->addStretch();
    return panel;
}

// Clears first, so an id that is no longer in the list leaves nothing selected. The favorite is
// copied, which keeps the details valid when the provider's list changes.
void FavoritesPage::onSelected(const QString &id)
{
    m_selected.reset();
    for (const FavoriteTranslation &favorite : m_favorites.favorites()) {
        if (favorite.id == id) {
            m_selected = favorite;
            break;
        }
    }
}

void FavoritesPage::onSearchChanged(const QString &text)
{
    m_searchQuery = text; // not trimmed: a trailing space must match too
    render();
}

void FavoritesPage::onTimeFilterChanged(const QString &)
{
    // The base has stored the key and rendered; the filter applies at every render.
}

void FavoritesPage::onFirstFrame()
{
    core::detach(m_favorites.loadFavorites()); // the holder lives until exit
}

// Not a coroutine itself: it hands back the provider's task, whose bool is the answer.
QCoro::Task<bool> FavoritesPage::removeEntry(QString id)
{
    return m_favorites.removeFavoriteById(std::move(id));
}

QCoro::Task<bool> FavoritesPage::clearEntries()
{
    return m_favorites.clearAllFavorites();
}
