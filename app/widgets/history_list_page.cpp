/*
 * Runs a page with a list beside a details panel, whose data comes from a subclass through virtual
 * functions. The constructor builds the widgets once, mostly without texts, and render() then
 * reads the subclass's state and fills, swaps or hides them. Clicks, typing and scrolling go the
 * other way, into hooks such as onSelected() and onLoadMore(). The chosen id, the time filter and
 * the flag that the details panel is still good live here and steer the next render. Inside a
 * render the list comes before the details and the paging bar last, since each reads what the step
 * before has set.
 */
#include "widgets/history_list_page.h"

#include "core/notifier.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_text_field.h"
#include "widgets/fade_veil.h"
#include "widgets/history_details_kit.h"
#include "widgets/history_row_card.h"
#include "widgets/page_window.h"
#include "widgets/release_later.h"
#include "widgets/speaker_voice.h"
#include "widgets/speech.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Only creates and connects. The virtual functions of the subclass cannot be called yet, so no
// text or row is asked for here and the first real work waits for onFirstFrame().
HistoryListPage::HistoryListPage(Options options, HistoryPageHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_hooks(std::move(hooks))
{
    // The page and its word studies speak through a voice of their own: leaving stops only
    // their words, not those of a card on another page.
    if (m_hooks.speech) {
        // The voice is made from the speech handed in before the pointer is turned to it. From
        // then on speakText(), initSpeech() and the word studies all reach the page's own voice
        // through m_hooks.speech.
        m_voice = std::make_unique<SpeakerVoice>(*m_hooks.speech);
        m_hooks.speech = m_voice.get();
    }
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(this, "surface", u"page"_s);
    build();
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &HistoryListPage::retranslate);
    // The page's own size each time its route is the one shown, whatever a window over it left.
    PageWindow &window = PageWindow::of(this);
    window.placement = PageWindow::Placement{kWindowSize, kMinimumSize, kMaximumSize};
    window.showOnFirstActivation = true;
    if (m_options & ReturnOnWindowClose) {
        window.preventClose = true;
        window.onClose = [this] {
            onWindowClose();
        };
        // Arms onWindowClose() for one close; without ReturnOnWindowClose it stays false and that
        // method does nothing.
        m_listening = true;
    }
    // A zero timer fires from the event loop, when the subclass is fully constructed and its
    // overrides can be called. With the page as context, the call is dropped if the page is gone
    // by then.
    QTimer::singleShot(0, this, [this] { onFirstFrame(); });
}

HistoryListPage::~HistoryListPage()
{
    // The pointer leads to m_voice, which is still alive here because members are destroyed after
    // the destructor's body.
    if (m_hooks.speech)
        m_hooks.speech->stop();
}

// Throws away what render() would otherwise reuse. A row whose data is unchanged would keep its
// card, and the details and the empty state are likewise kept until their marks are reset.
void HistoryListPage::retranslate()
{
    // Rows and the details carry translated texts: built anew.
    while (m_list->count() > 0)
        delete m_list->takeItem(m_list->count() - 1);
    m_detailsValid = false;
    m_emptyTexts.clear();
    render();
}

void HistoryListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_fadedIn) {
        m_fadedIn = true;
        fadeIn();
    }
}

void HistoryListPage::fadeIn()
{
    FadeVeil::fadeIn(this, kFadeInMs);
}

bool HistoryListPage::eventFilter(QObject *watched, QEvent *event)
{
    // The rows follow the list's width: a scroll bar coming or going narrows them, and their
    // texts are cut again rather than scrolled sideways.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        fitRows();
    // The resize is watched, not consumed: the viewport still gets it and lays itself out.
    return QWidget::eventFilter(watched, event);
}

// The width a row may take, without the list's spacing on both sides. With a spacing of 2, a
// viewport of 310 gives 306; one of 100 is not over half of 320, counts as not laid out, and gives
// 320 - 4 = 316.
int HistoryListPage::rowWidth() const
{
    // Before the list is laid out its viewport has no width of its own yet.
    const int viewport = m_list->viewport()->width();
    return (viewport > kListWidth / 2 ? viewport : kListWidth) - 2 * m_list->spacing();
}

// Gives each row the current width and the height its card reports for it. The size hint has to be
// set again because the view places rows by the hint, not by the card's own size.
void HistoryListPage::fitRows()
{
    const int width = rowWidth();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (auto *card = static_cast<HistoryRowCard *>(m_list->itemWidget(item)))
            item->setSizeHint(QSize(width, card->fitTo(width)));
    }
}

QString HistoryListPage::searchText() const
{
    return m_search->text();
}

QString HistoryListPage::rowTime(const QDateTime &time)
{
    // Case matters in these patterns: MM is the month and mm the minutes.
    return time.toString(u"MM-dd HH:mm"_s);
}

QString HistoryListPage::detailTime(const QDateTime &time)
{
    return time.toString(u"yyyy年MM月dd日 HH:mm"_s);
}

// Builds the widget tree once, from the constructor, so it must not call texts(), rows() or
// another pure virtual directly; the connected lambdas may, since they run later. Widgets that
// depend on texts are left blank for render().
void HistoryListPage::build()
{
    using namespace theme;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything visible sits in this inner widget, so that going back can hide it all while the
    // page itself stays in the route stack.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto *root = new QVBoxLayout(m_content);
    root->setContentsMargins(spacing::l, spacing::m, spacing::l, spacing::m);
    root->setSpacing(spacing::m);

    // Top bar.
    auto *top = new QHBoxLayout;
    m_back = historykit::iconButton(u"arrow_back"_s, color(colors::textPrimary), m_content,
                                    u"backButton"_s);
    // Once m_shown is false, render() returns at once, so a state change arriving during the route
    // change redraws nothing. Nothing here sets the flag to true again.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_shown = false;
        m_content->hide(); // nothing is drawn during the route change
        if (m_hooks.goBack)
            m_hooks.goBack();
    });
    m_title = historykit::label(u"heading"_s, m_content, u"pageTitle"_s);
    m_clearAll = historykit::iconButton(u"cleaning_services"_s, color(colors::error), m_content,
                                        u"clearAllButton"_s);
    connect(m_clearAll, &QPushButton::clicked, this, &HistoryListPage::confirmClearAll);
    top->addWidget(m_back);
    top->addWidget(m_title);
    top->addStretch();
    top->addWidget(m_clearAll);
    root->addLayout(top);

    m_bodyStack = new QStackedWidget(m_content);
    root->addWidget(m_bodyStack, 1);

    // Loading view.
    m_loadingView = new QWidget(m_bodyStack);
    m_loadingView->setObjectName(u"loadingView"_s);
    auto *loading = new QVBoxLayout(m_loadingView);
    loading->addStretch();
    auto *spinner =
            MaterialIcon::label(u"hourglass_empty"_s, color(colors::primary), 40, m_loadingView);
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingLabel = historykit::label(u"secondary"_s, m_loadingView, u"loadingText"_s);
    loading->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    loading->addStretch();
    m_bodyStack->addWidget(m_loadingView);

    // Filter area, then the content.
    m_mainView = new QWidget(m_bodyStack);
    auto *main = new QVBoxLayout(m_mainView);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(spacing::m);
    m_filterArea = new QWidget(m_mainView);
    m_filterArea->setObjectName(u"filterArea"_s);
    auto *filter = new QVBoxLayout(m_filterArea);
    filter->setContentsMargins(0, 0, 0, 0);
    filter->setSpacing(spacing::s);
    m_search = new CustomTextField(QString(), {}, 1, 0, m_filterArea);
    m_search->setObjectName(u"searchField"_s);
    // Typing is just passed on. Unlike a time chip, the field does not render by itself, so the
    // subclass has to call render() once its rows follow the new text.
    connect(m_search, &CustomTextField::textChanged, this,
            [this](const QString &text) { onSearchChanged(text); });
    filter->addWidget(m_search);
    m_chipRow = new QWidget(m_filterArea);
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(spacing::s);
    m_filterLabel = historykit::label(u"secondary"_s, m_chipRow, u"timeFilterLabel"_s);
    chips->addWidget(m_filterLabel);
    // This stretch stays the last item of the row; renderFilter() counts on it when it inserts
    // chips.
    chips->addStretch();
    filter->addWidget(m_chipRow);
    auto *privacy = new QWidget(m_filterArea);
    privacy->setObjectName(u"privacyBanner"_s);
    privacy->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(privacy, "tint", u"info"_s);
    auto *privacyRow = new QHBoxLayout(privacy);
    privacyRow->setContentsMargins(spacing::m, spacing::s, spacing::m, spacing::s);
    privacyRow->addWidget(MaterialIcon::label(u"shield"_s, color(colors::primary), 16, privacy));
    m_privacy = historykit::label(u"secondary"_s, privacy, u"privacyNotice"_s);
    m_privacy->setWordWrap(true);
    privacyRow->addWidget(m_privacy, 1);
    filter->addWidget(privacy);
    main->addWidget(m_filterArea);

    m_noticeBar = new QWidget(m_mainView);
    m_noticeBar->setObjectName(u"noticeBar"_s);
    m_noticeBar->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(m_noticeBar, "tint", u"warning"_s);
    auto *noticeRow = new QHBoxLayout(m_noticeBar);
    noticeRow->setContentsMargins(spacing::m, spacing::s, spacing::m, spacing::s);
    noticeRow->addWidget(
            MaterialIcon::label(u"warning_amber"_s, color(colors::warning), 16, m_noticeBar), 0,
            Qt::AlignTop);
    m_noticeText = historykit::label(u"secondary"_s, m_noticeBar, u"noticeText"_s);
    m_noticeText->setWordWrap(true);
    noticeRow->addWidget(m_noticeText, 1);
    m_noticeBar->hide();
    main->addWidget(m_noticeBar);

    m_contentStack = new QStackedWidget(m_mainView);
    main->addWidget(m_contentStack, 1);
    m_emptyView = new QWidget(m_contentStack);
    m_emptyView->setObjectName(u"emptyState"_s);
    m_contentStack->addWidget(m_emptyView);

    m_panes = new QWidget(m_contentStack);
    m_panes->setObjectName(u"panes"_s);
    auto *panes = new QHBoxLayout(m_panes);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    // Page 0 is the list and page 1 the "no match" view. renderList() picks them by index, so the
    // two must be added in this order.
    m_listStack = new QStackedWidget(m_panes);
    m_listStack->setFixedWidth(kListWidth);
    m_list = new QListWidget(m_listStack);
    m_list->setObjectName(u"groupList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view's own selection is off; the chosen row is marked by its card through setSelected(),
    // following m_selectedId.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Scroll bar values are pixels in this mode, which is what kLoadMoreDistance is measured in.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(2);
    m_list->setStyleSheet(QString()); // the application sheet only
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString id = item->data(Qt::UserRole).toString();
        if (id == m_selectedId)
            return;
        // The subclass is told before the render, so that buildDetails() finds the new entry. The
        // panel must be marked stale by hand, as renderDetails() does not compare which entry it
        // shows. A click on the row already chosen leaves the panel and its scroll position alone.
        m_selectedId = id;
        onSelected(m_selectedId);
        m_detailsValid = false;
        render();
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HistoryListPage::checkLoadMore);
    m_listStack->addWidget(m_list);
    auto *noMatch = new QWidget(m_listStack);
    auto *noMatchColumn = new QVBoxLayout(noMatch);
    noMatchColumn->addStretch();
    noMatchColumn->addWidget(
            MaterialIcon::label(u"search_off"_s, color(colors::textHint), 40, noMatch), 0,
            Qt::AlignHCenter);
    m_noMatch = historykit::label(u"secondary"_s, noMatch, u"noMatch"_s);
    m_noMatch->setWordWrap(true);
    m_noMatch->setAlignment(Qt::AlignCenter);
    noMatchColumn->addWidget(m_noMatch);
    noMatchColumn->addStretch();
    m_listStack->addWidget(noMatch);
    panes->addWidget(m_listStack);
    auto *divider = new QWidget(m_panes);
    divider->setFixedWidth(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(divider, "surface", u"muted"_s);
    panes->addWidget(divider);
    m_details = new QScrollArea(m_panes);
    m_details->setObjectName(u"detailsPanel"_s);
    m_details->setFrameShape(QFrame::NoFrame);
    m_details->setWidgetResizable(true);
    panes->addWidget(m_details, 1);
    m_contentStack->addWidget(m_panes);

    m_errorView = new QWidget(m_contentStack);
    m_errorView->setObjectName(u"errorView"_s);
    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setSpacing(spacing::m);
    errorColumn->addStretch();
    errorColumn->addWidget(
            MaterialIcon::label(u"error_outline"_s, color(colors::error), 64, m_errorView), 0,
            Qt::AlignHCenter);
    m_errorTitle = historykit::label(u"heading"_s, m_errorView, u"errorTitle"_s);
    errorColumn->addWidget(m_errorTitle, 0, Qt::AlignHCenter);
    m_errorText = historykit::label(u"secondary"_s, m_errorView, u"errorText"_s);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorColumn->addWidget(m_errorText);
    errorColumn->addStretch();
    m_contentStack->addWidget(m_errorView);
    m_bodyStack->addWidget(m_mainView);

    // Pagination bar.
    m_pagingBar = new QWidget(m_content);
    m_pagingBar->setObjectName(u"paginationBar"_s);
    auto *pagingRow = new QHBoxLayout(m_pagingBar);
    pagingRow->setContentsMargins(0, 0, 0, 0);
    m_totalLabel = historykit::label(u"secondary"_s, m_pagingBar, u"totalLabel"_s);
    m_previous = historykit::iconButton(u"chevron_left"_s, color(colors::textPrimary), m_pagingBar,
                                        u"previousPage"_s);
    m_pageLabel = historykit::label(u"secondary"_s, m_pagingBar, u"pageLabel"_s);
    m_next = historykit::iconButton(u"chevron_right"_s, color(colors::textPrimary), m_pagingBar,
                                    u"nextPage"_s);
    // Paging is read at the click, not remembered from the last render. currentPage counts from 0
    // while onGoToPage() counts from 1: with currentPage 2, shown as page 3, this asks for page 2
    // and the next button for page 4. On the first page renderPaging() disables this button, so
    // page 0 is not asked for.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (const std::optional<HistoryPaging> p = paging())
            onGoToPage(p->currentPage); // the page before, counted from 1
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (const std::optional<HistoryPaging> p = paging())
            onGoToPage(p->currentPage + 2); // the page after, counted from 1
    });
    pagingRow->addWidget(m_totalLabel);
    pagingRow->addStretch();
    pagingRow->addWidget(m_previous);
    pagingRow->addWidget(m_pageLabel);
    pagingRow->addWidget(m_next);
    root->addWidget(m_pagingBar);
}

// Returns a widget without a parent, which the content stack adopts on insertion. Its texts are
// fixed when it is built, so a change of text needs a new one.
QWidget *HistoryListPage::buildEmptyState(const HistoryPageTexts &t)
{
    using namespace theme;
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setSpacing(spacing::m);
    column->addStretch();
    column->addWidget(MaterialIcon::label(t.emptyIcon, color(colors::textHint), 64, view), 0,
                      Qt::AlignHCenter);
    QLabel *title = historykit::label(u"heading"_s, view, u"emptyTitle"_s);
    title->setText(t.emptyTitle);
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel *hint = historykit::label(u"secondary"_s, view, u"emptyHint"_s);
    hint->setText(t.emptyHint);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto *privacy = new QWidget(view);
    privacy->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(privacy, "tint", u"success"_s);
    auto *row = new QHBoxLayout(privacy);
    row->setContentsMargins(spacing::s, spacing::xs, spacing::s, spacing::xs);
    row->addWidget(MaterialIcon::label(u"shield"_s, color(colors::success), 14, privacy));
    QLabel *notice = historykit::label(u"caption"_s, privacy);
    notice->setText(localizedText(u"privacy_protection_notice"_s));
    row->addWidget(notice);
    column->addWidget(privacy, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

// Can be called after any change of state. The texts are fetched once and handed to the steps, so
// that one pass speaks one language.
void HistoryListPage::render()
{
    if (!m_shown)
        return;
    const HistoryPageTexts t = texts();
    m_title->setText(t.title);
    m_clearAll->setToolTip(t.clearAllTooltip);
    m_clearAll->setVisible((m_options & ClearAlwaysShown) || hasItems());

    const HistoryBody shown = body();
    // Loading just swaps the view in front. Rows and details stay behind it and are compared with
    // the new state when the content returns.
    if (shown == HistoryBody::loading) {
        m_loadingLabel->setText(t.loading);
        m_bodyStack->setCurrentWidget(m_loadingView);
    } else {
        m_bodyStack->setCurrentWidget(m_mainView);
        // The filter area stays above content and errors; above the empty state it needs
        // FilterInEmptyState.
        m_filterArea->setVisible(shown == HistoryBody::content || shown == HistoryBody::error
                                 || (m_options & FilterInEmptyState));
        renderFilter(t);
        const QString warning = notice();
        m_noticeText->setText(warning);
        m_noticeBar->setVisible(!warning.isEmpty() && shown != HistoryBody::error);
        if (shown == HistoryBody::error) {
            m_errorTitle->setText(t.errorTitle);
            m_errorText->setText(problem());
            m_contentStack->setCurrentWidget(m_errorView);
        } else if (shown == HistoryBody::empty) {
            // No rows of a list that is gone wait behind the empty state.
            while (m_list->count() > 0)
                delete m_list->takeItem(m_list->count() - 1);
            // Built again only when its texts changed (the locale).
            const QString built = t.emptyIcon + t.emptyTitle + t.emptyHint
                    + localizedText(u"privacy_protection_notice"_s);
            if (built != m_emptyTexts) {
                m_emptyTexts = built;
                QWidget *empty = buildEmptyState(t);
                empty->setObjectName(u"emptyState"_s);
                // The stack does not delete what is removed from it, so the old view has to be
                // released explicitly. The new one takes its place at index 0.
                m_contentStack->insertWidget(0, empty);
                m_contentStack->removeWidget(m_emptyView);
                widgets::releaseLater(m_emptyView);
                m_emptyView = empty;
            }
            m_contentStack->setCurrentWidget(m_emptyView);
        } else {
            m_contentStack->setCurrentWidget(m_panes);
            renderList(t);
            renderDetails(t);
        }
    }
    // Runs for the loading view too, as this is what hides the bar there. It must follow the
    // switch of m_bodyStack, whose current widget it checks.
    renderPaging(t);
}

// Chips are made anew only when their number changes; otherwise they just get new labels. A button
// keeps the key it was built with, so a list of the same length must hold the same keys in the
// same order.
void HistoryListPage::renderFilter(const HistoryPageTexts &t)
{
    m_search->setHintText(t.searchHint);
    m_filterLabel->setText(t.timeFilterLabel);
    m_privacy->setText(localizedText(u"privacy_protection_notice"_s));
    if (m_chips.size() != t.timeChips.size()) {
        for (QPushButton *chip : std::as_const(m_chips))
            widgets::releaseLater(chip);
        m_chips.clear();
        auto *row = static_cast<QHBoxLayout *>(m_chipRow->layout());
        for (const auto &[key, text] : t.timeChips) {
            auto *b = new QPushButton(m_chipRow);
            b->setObjectName(u"timeChip_"_s + key);
            b->setProperty("buttonType", u"chip"_s);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            // The key is copied into the handler because the texts it comes from are gone after
            // this render.
            connect(b, &QPushButton::clicked, this, [this, key = key] {
                // A click on a checkable button toggles it, so the active chip would go off when
                // clicked again. The render checks the chip of m_timeFilter once more, and moves
                // the mark before the subclass starts to filter.
                m_timeFilter = key;
                render();
                onTimeFilterChanged(key);
            });
            // Goes in just before the closing stretch. With the label and the stretch in the row
            // the count is 2, so the first chip lands at 1 and the next, at a count of 3, at 2.
            row->insertWidget(row->count() - 1, b);
            m_chips << b;
        }
    }
    for (qsizetype i = 0; i < t.timeChips.size(); ++i) {
        m_chips[i]->setText(t.timeChips[i].second);
        m_chips[i]->setChecked(t.timeChips[i].first == m_timeFilter);
    }
}

// Works in two passes: the first drops rows that are gone, changed or out of order, the second
// fills the gaps. From A B C to A C D, B goes, A and C keep their cards and D is added. Ids are
// taken to be unique, since the lookup holds one position per id.
void HistoryListPage::renderList(const HistoryPageTexts &t)
{
    const QList<HistoryListRow> all = rows();
    m_noMatch->setText(t.noMatch);
    m_listStack->setCurrentIndex(all.isEmpty() ? 1 : 0);

    // Rows still listed, unchanged and in the same order among themselves keep their widgets;
    // the others go and new ones are built in their places.
    QHash<QString, qsizetype> wanted;
    for (qsizetype i = 0; i < all.size(); ++i)
        wanted.insert(all[i].id, i);
    // The new position of the last row kept. Going from A B to B A, A is kept at 1; B then maps to
    // 0, which is less, so it is dropped and built again in front of A.
    qsizetype lastKept = -1;
    // The index moves on only when a row is kept, as removing one brings the next row to the same
    // index.
    for (int i = 0; i < m_list->count();) {
        QListWidgetItem *item = m_list->item(i);
        const auto *card = static_cast<const HistoryRowCard *>(m_list->itemWidget(item));
        const QString id = item->data(Qt::UserRole).toString();
        const qsizetype at = wanted.value(id, -1);
        if (!card || at < 0 || at < lastKept || !(all[at] == card->row())) {
            delete m_list->takeItem(i); // its widget is released later by the view
            continue;
        }
        lastKept = at;
        ++i;
    }
    const int width = rowWidth();
    // What is left follows the new order, so a mismatch at this place means the wanted row is
    // missing, and inserting it pushes the others down. Past the end item() returns null and the
    // row is appended.
    for (qsizetype i = 0; i < all.size(); ++i) {
        QListWidgetItem *item = m_list->item(int(i));
        if (item && item->data(Qt::UserRole).toString() == all[i].id)
            continue;
        auto *card = new HistoryRowCard(all[i]);
        item = new QListWidgetItem;
        item->setData(Qt::UserRole, all[i].id);
        m_list->insertItem(int(i), item);
        item->setSizeHint(QSize(width, card->fitTo(width)));
        m_list->setItemWidget(item, card);
    }
    // Kept cards are visited too, because the selection can move without their data changing.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (auto *card = static_cast<HistoryRowCard *>(m_list->itemWidget(item)))
            card->setSelected(item->data(Qt::UserRole).toString() == m_selectedId);
    }
}

void HistoryListPage::renderDetails(const HistoryPageTexts &t)
{
    // While no row matches the search, the selection waits out of sight: no entry stands beside
    // a list that says nothing matches. It comes back when the search lets it through.
    const bool ofSelection = !m_selectedId.isEmpty() && m_list->count() > 0;
    // Keeping the panel keeps its scroll position. Only the change between hint and entry is
    // noticed here; code that changes the entry itself must clear m_detailsValid.
    if (m_detailsValid && m_details->widget() && ofSelection == m_detailsOfSelection)
        return;
    // Set before the panel is built, so that an invalidateDetails() called from buildDetails()
    // still counts for the next render.
    m_detailsValid = true;
    m_detailsOfSelection = ofSelection;
    using namespace theme;
    QWidget *panel = nullptr;
    if (!ofSelection) {
        panel = new QWidget;
        panel->setObjectName(u"noSelection"_s);
        auto *column = new QVBoxLayout(panel);
        column->addStretch();
        column->addWidget(
                MaterialIcon::label(u"info_outline"_s, color(colors::textHint), 48, panel), 0,
                Qt::AlignHCenter);
        QLabel *hint = historykit::label(u"secondary"_s, panel, u"selectHint"_s);
        hint->setText(t.selectHint);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch();
    } else {
        // Must return a widget, as it is used right below without a check.
        panel = buildDetails();
    }
    panel->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(panel, "surface", u"page"_s);
    // The panel before may be where the click that led here came from: it goes later.
    widgets::releaseLater(m_details->takeWidget());
    // setWidget() deletes at once a widget the area still holds, which is why the old panel is
    // taken out first.
    m_details->setWidget(panel);
}

void HistoryListPage::renderPaging(const HistoryPageTexts &t)
{
    const std::optional<HistoryPaging> p = paging();
    // Fixed here, so the subclass must load pages of this size for the page count to be right.
    constexpr int perPage = 20;
    // Rounds up: 41 entries give (41 + 19) / 20 = 3 pages and 40 give 2. With 20 or fewer there is
    // at most one page and the bar stays hidden.
    const int pages = p ? (p->totalCount + perPage - 1) / perPage : 0;
    const bool visible = m_shown && pages > 1 && m_bodyStack->currentWidget() == m_mainView;
    m_pagingBar->setVisible(visible);
    if (!visible)
        return;
    // A page that can have more than one page must set totalText, as calling an empty
    // std::function throws.
    m_totalLabel->setText(t.totalText(p->totalCount, perPage));
    m_pageLabel->setText(QString::number(p->currentPage + 1) + u" / "_s + QString::number(pages));
    m_previous->setToolTip(t.previousTooltip);
    m_next->setToolTip(t.nextTooltip);
    m_previous->setEnabled(p->currentPage > 0);
    // Follows what the holder says about further entries, not the page count worked out above.
    m_next->setEnabled(p->hasMore);
}

// Asks for more within 200 pixels of the end: with a maximum of 1000, from 800 on. Scrolling calls
// this many times in a row, so the holder must report loading while a request runs, or the same
// request is made again.
void HistoryListPage::checkLoadMore()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    const std::optional<HistoryPaging> p = paging();
    if (p && bar->value() >= bar->maximum() - kLoadMoreDistance && p->hasMore && !p->loading)
        onLoadMore();
}

// The subclass drops its copy of the entry before the render, which then puts the hint in place of
// the panel. The render runs even when nothing was selected.
void HistoryListPage::clearSelection()
{
    m_selectedId.clear();
    onSelected({});
    m_detailsValid = false;
    render();
}

// Two steps that do not block: the question, then the removal. The id is copied into both
// handlers, because the caller's string may be gone when the answer comes.
void HistoryListPage::confirmDelete(const QString &id)
{
    const HistoryPageTexts t = texts();
    auto asking =
            CommonDialog::showWarning(t.deleteTitle, t.deleteConfirm, localizedText(u"delete"_s),
                                      localizedText(u"cancel"_s), {}, this);
    QCoro::connect(std::move(asking), this, [this, id](bool confirmed) {
        if (!confirmed)
            return;
        // Not waited for by the page; the continuation runs only while the page exists.
        QCoro::connect(removeEntry(id), this, [this, id](bool deleted) {
            if (!deleted) {
                if (Notifier *notifier = Notifier::current())
                    notifier->showToast(localizedText(u"delete_failed"_s));
                return;
            }
            // Compared when the removal ends, as the user may have chosen another entry meanwhile.
            // For an entry that is not selected nothing is rendered here, so the subclass has to
            // render when its rows change.
            if (m_selectedId == id)
                clearSelection();
        });
    });
}

// Same two steps as confirmDelete(), but success always clears the selection, which also renders
// the page.
void HistoryListPage::confirmClearAll()
{
    const HistoryPageTexts t = texts();
    auto asking =
            CommonDialog::showWarning(t.clearTitle, t.clearConfirm, localizedText(u"clear_all"_s),
                                      localizedText(u"cancel"_s), {}, this);
    QCoro::connect(std::move(asking), this, [this](bool confirmed) {
        if (!confirmed)
            return;
        QCoro::connect(clearEntries(), this, [this](bool cleared) {
            Notifier *notifier = Notifier::current();
            if (!cleared) {
                // The records are still there: keep the selection and say so.
                if (notifier)
                    notifier->showToast(localizedText(u"operation_failed"_s));
                return;
            }
            clearSelection();
            // Looked up again, so the toast follows the language in use now and not the one from
            // when the question was asked.
            if (notifier)
                notifier->showToast(texts().clearedToast);
        });
    });
}

// The empty text is checked first, so its toast appears even on a page without speech. The display
// name is turned into an ISO code and that into the code the voice takes, set before each text
// because the previous one may have been in another language.
void HistoryListPage::speakText(const QString &text, const QString &languageName)
{
    if (text.isEmpty()) {
        if (Notifier *notifier = Notifier::current())
            notifier->showToast(localizedText(u"no_text_to_speak"_s));
        return;
    }
    if (!m_hooks.speech)
        return;
    m_hooks.speech->setLanguage(
            LanguageData::getTtsLanguageCode(historykit::languageIsoCode(languageName)).toString());
    m_hooks.speech->speak(text);
}

void HistoryListPage::initSpeech()
{
    if (!m_hooks.speech)
        return;
    // Just a starting value: speakText() replaces the language with each text, while rate and
    // volume are not touched again here.
    m_hooks.speech->setLanguage(u"en-US"_s);
    m_hooks.speech->setRate(0.0);
    m_hooks.speech->setVolume(1.0);
}

QWidget *HistoryListPage::detailsHeader(const QString &icon, const QColor &iconColor,
                                        const QString &heading, const QDateTime &time,
                                        const QString &deleteTooltip, const QString &entryId,
                                        QWidget *parent)
{
    // The button keeps the id its panel was built for, so it does not depend on what m_selectedId
    // holds when it is clicked.
    return historykit::detailsHeader(
            icon, iconColor, heading, detailTime(time), deleteTooltip,
            [this, entryId] { confirmDelete(entryId); }, parent);
}

void HistoryListPage::onWindowClose()
{
    // One close goes back once; the window stays, as the page keeps the close from it.
    if (!m_listening)
        return;
    // Cleared before going back, so that a second close arriving during goBack() does not go back
    // twice.
    m_listening = false;
    if (m_hooks.goBack)
        m_hooks.goBack();
}

QWidget *HistoryListPage::textSection(const QString &icon, const QColor &accent,
                                      const QString &title, const QString &text,
                                      const std::optional<QString> &speakLanguage,
                                      const QString &languageName, QWidget *parent,
                                      bool learningTag)
{
    // Left empty, it means no speak chip, which happens when there is no language or no speech.
    // The text and the language are copied, as the chip calls this long after the arguments are
    // gone.
    std::function<void()> speak;
    if (speakLanguage && m_hooks.speech)
        speak = [this, text, language = *speakLanguage] {
            speakText(text, language);
        };
    return historykit::textSection(icon, accent, title, text, std::move(speak), languageName,
                                   parent, learningTag);
}

QWidget *HistoryListPage::learningContent(const std::optional<WordDetail> &word,
                                          const std::optional<QString> &contextSummary,
                                          const QString &languageName, const QString &phoneticUs,
                                          const QString &phoneticUk, const QString &phonetic,
                                          QWidget *parent)
{
    // The study gets the page's own voice, so the stop in the destructor covers its words as well.
    return historykit::learningContent(word, contextSummary, languageName, phoneticUs, phoneticUk,
                                       phonetic, m_hooks.speech, parent);
}
