/*
 * Shows the holder's clipboard entries as a column of cards, or an empty or error view in their
 * place, and turns user actions into calls on the holder. Data comes back by signal:
 * itemsPublished hands a list to renderList, which matches it with the present cards and sets
 * m_bodyState; renderBody, renderFooter and placeScrollTop read the outcome, so they run after it.
 * m_cards finds a card by entry id and m_order holds the cards top to bottom; the two are replaced
 * together. Hover and expansion are kept by id on the page, so they outlast the card widgets.
 * Motion depends on animates().
 */
#include "pages/clipboard_history/clipboard_history_page.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "pages/clipboard_history/clipboard_card_stack.h"
#include "pages/clipboard_history/clipboard_entry_card.h"
#include "pages/clipboard_history/clipboard_image_loader.h"
#include "pages/clipboard_history/clipboard_top_bar.h"
#include "pages/clipboard_history/image_preview_dialog.h"
#include "providers/clipboard_history_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/page_window.h"
#include "widgets/release_later.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qcorotask.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace clipboard_history;

namespace {

constexpr int kListInset = 20;
const QColor kPrivacyGreen(0x48BB78);
const QColor kWarningFill(0xFFF7E6);
const QColor kWarningText(0xAD6800);

// Plain text matters because some of these labels show file paths and error causes, whose markup
// characters must appear as they are. The colour goes to WindowText, the role a QLabel draws its
// text with.
QLabel *coloured(const QString &name, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font;
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

} // namespace

// Stacks the top bar, the store warning and the body in one column, puts the scroll button over
// them and connects the holder last. The page is not visible yet, so animates() is false and the
// first list is placed without motion; showEvent plays the intro later.
ClipboardHistoryPage::ClipboardHistoryPage(ClipboardHistoryProvider &history,
                                           std::function<void()> closePage, Clock &clock,
                                           QWidget *parent)
    : QWidget(parent)
    , PageLifecycleMixin(this)
    , m_history(history)
    , m_closePage(std::move(closePage))
    , m_clock(clock)
{
    setObjectName(u"clipboardHistoryPage"_s);
    // Declared when built: covered by another route, the page leaves the window alone.
    PageWindow::of(this);
    setAttribute(Qt::WA_StyledBackground);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new ClipboardTopBar(
            m_history, m_clock, [this] { leavePage(); }, content);
    column->addWidget(m_topBar);

    // Copies that could not be stored, said above the list until one is stored again.
    m_storeWarning = new QWidget(content);
    m_storeWarning->setObjectName(u"storeWarning"_s);
    m_storeWarning->setAutoFillBackground(true);
    {
        QPalette fill = m_storeWarning->palette();
        fill.setColor(QPalette::Window, kWarningFill);
        m_storeWarning->setPalette(fill);
    }
    auto *warning = new QHBoxLayout(m_storeWarning);
    warning->setContentsMargins(kListInset, theme::spacing::s, kListInset, theme::spacing::s);
    auto *warningIcon = new QLabel(m_storeWarning);
    warningIcon->setPixmap(
            MaterialIcon::pixmap(u"warning_amber"_s, kWarningText, 16, devicePixelRatioF()));
    m_storeWarningText =
            coloured(u"storeWarningText"_s, theme::fontSize::caption, kWarningText, m_storeWarning);
    m_storeWarningText->setWordWrap(true);
    warning->addWidget(warningIcon, 0, Qt::AlignTop);
    warning->addWidget(m_storeWarningText, 1);
    // Hidden until renderStoreWarning has something to say. A hidden widget takes no room in the
    // column, so the body then reaches up to the top bar.
    m_storeWarning->hide();
    column->addWidget(m_storeWarning);

    // Creates m_body, so it has to run before the next line adds that widget.
    buildBody(content);
    column->addWidget(m_body, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(wrapWithLifecycleDetector(content));

    // A child of the page in no layout, so it floats over the list; placeScrollTop sets its
    // position and raises it.
    m_scrollTop = new QToolButton(this);
    m_scrollTop->setObjectName(u"scrollToTop"_s);
    m_scrollTop->setFixedSize(44, 44);
    m_scrollTop->setCursor(Qt::PointingHandCursor);
    m_scrollTop->setIcon(MaterialIcon::icon(u"arrow_upward"_s, Qt::white));
    m_scrollTop->setIconSize(QSize(24, 24));
    m_scrollTop->setAutoFillBackground(true);
    {
        QPalette colors = m_scrollTop->palette();
        QColor blue = theme::color(theme::colors::primary);
        blue.setAlphaF(0.9);
        colors.setColor(QPalette::Button, blue);
        m_scrollTop->setPalette(colors);
    }
    // showScrollTop fades the button through this effect, since a child widget has no opacity of
    // its own.
    m_scrollTopOpacity = new QGraphicsOpacityEffect(m_scrollTop);
    m_scrollTop->setGraphicsEffect(m_scrollTopOpacity);
    m_scrollTop->hide();
    connect(m_scrollTop, &QToolButton::clicked, this, &ClipboardHistoryPage::scrollToTop);

    // A published list goes through the cards. The `changed` signal refreshes just the footer and
    // the warning, which depend on hasMore, the store failure and the dropped count, and leaves
    // the cards alone.
    connect(&m_history, &ClipboardHistoryProvider::itemsPublished, this,
            &ClipboardHistoryPage::renderList);
    connect(&m_history, &ClipboardHistoryProvider::changed, this, [this] {
        renderFooter();
        renderStoreWarning();
    });
    connect(&m_history, &ClipboardHistoryProvider::scrollToTopRequested, this,
            &ClipboardHistoryPage::scrollToTopNoAnimate);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &ClipboardHistoryPage::retranslate);
    // Doubles as the first render: it sets the texts and shows the items the holder has now. It
    // reaches the top bar, the body's labels, the stack and the scroll button, so it must stay
    // after their creation.
    retranslate();
}

// Creates the three views that renderBody switches between. The empty view is added first and so
// becomes current, in agreement with m_bodyState's starting value. Translated texts are not set
// here but in retranslate and renderBody, so a new language needs no rebuilding of these views.
void ClipboardHistoryPage::buildBody(QWidget *parent)
{
    // The empty state, the error view or the list.
    const QColor grey = theme::color(theme::colors::textSecondary);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    m_body = new QStackedWidget(parent);
    m_emptyView = new QWidget(m_body);
    m_emptyView->setObjectName(u"emptyState"_s);
    auto *empty = new QVBoxLayout(m_emptyView);
    empty->setSpacing(theme::spacing::m);
    empty->addStretch();
    m_emptyIcon = new QLabel(m_emptyView);
    m_emptyIcon->setObjectName(u"emptyIcon"_s);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText = coloured(u"emptyText"_s, theme::fontSize::bodyLarge, grey, m_emptyView);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    // The application's small blue button, as elsewhere.
    m_showAllButton = new QPushButton(m_emptyView);
    m_showAllButton->setObjectName(u"showAllHistory"_s);
    m_showAllButton->setProperty("buttonType", u"small"_s);
    m_showAllButton->setCursor(Qt::PointingHandCursor);
    m_showAllButton->setIcon(MaterialIcon::icon(u"refresh"_s, Qt::white));
    m_showAllButton->setIconSize(QSize(16, 16));
    connect(m_showAllButton, &QPushButton::clicked, this, &ClipboardHistoryPage::showAllHistory);
    empty->addWidget(m_emptyIcon);
    empty->addWidget(m_emptyText);
    empty->addWidget(m_showAllButton, 0, Qt::AlignHCenter);
    empty->addStretch();
    m_body->addWidget(m_emptyView);

    m_errorView = new QWidget(m_body);
    m_errorView->setObjectName(u"errorView"_s);
    auto *error = new QVBoxLayout(m_errorView);
    error->setContentsMargins(kListInset, 0, kListInset, 0);
    error->addStretch();
    auto *errorIcon = new QLabel(m_errorView);
    errorIcon->setAlignment(Qt::AlignCenter);
    errorIcon->setPixmap(MaterialIcon::pixmap(
            u"error_outline"_s, theme::color(theme::colors::error), 64, devicePixelRatioF()));
    m_errorTitle = coloured(u"errorTitle"_s, theme::fontSize::bodyLarge,
                            theme::color(theme::colors::error), m_errorView);
    m_errorTitle->setAlignment(Qt::AlignCenter);
    m_errorTitle->setWordWrap(true);
    m_errorText = coloured(u"errorText"_s, theme::fontSize::caption, grey, m_errorView);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    // Lets the user select and copy the file name and the cause.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->addWidget(errorIcon);
    error->addWidget(m_errorTitle);
    error->addWidget(m_errorText);
    error->addStretch();
    m_body->addWidget(m_errorView);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(u"cardList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The stack sizes itself; the area only follows it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack = new ClipboardCardStack(
            QMargins(kListInset, theme::spacing::m, kListInset, theme::spacing::m),
            theme::spacing::l); // 8 px above and below each card
    m_stack->setObjectName(u"listCanvas"_s);
    m_stack->setAutoFillBackground(true);
    m_stack->setPalette(white);
    // The notice and the footer are children of the stack like the cards, so they scroll along
    // with them.
    m_privacyNotice = new QWidget(m_stack);
    m_privacyNotice->setObjectName(u"privacyNotice"_s);
    auto *privacy = new QHBoxLayout(m_privacyNotice);
    privacy->setContentsMargins(0, 0, 0, 0);
    privacy->setSpacing(theme::spacing::xs);
    auto *shield = new QLabel(m_privacyNotice);
    shield->setPixmap(
            MaterialIcon::pixmap(u"verified_user"_s, kPrivacyGreen, 14, devicePixelRatioF()));
    m_privacyText =
            coloured(u"privacyText"_s, theme::fontSize::caption, kPrivacyGreen, m_privacyNotice);
    m_privacyText->setWordWrap(true);
    privacy->addWidget(shield);
    privacy->addWidget(m_privacyText, 1);
    m_footer = new QWidget(m_stack);
    m_footer->setObjectName(u"loadMoreFooter"_s);
    m_footer->setFixedHeight(40);
    auto *footer = new QHBoxLayout(m_footer);
    footer->addStretch();
    auto *spinner = new QLabel(m_footer);
    spinner->setPixmap(MaterialIcon::pixmap(u"autorenew"_s, grey, 20, devicePixelRatioF()));
    m_footerText = coloured(u"footerText"_s, theme::fontSize::caption, grey, m_footer);
    footer->addWidget(spinner);
    footer->addSpacing(theme::spacing::m);
    footer->addWidget(m_footerText);
    footer->addStretch();
    m_stack->setHeader(m_privacyNotice);
    m_stack->setFooter(m_footer);
    m_scroll->setWidget(m_stack);
    // The filter passes later viewport sizes on to the stack. The fit on the next line gives the
    // first one, for which no resize event has come through the filter.
    m_scroll->viewport()->installEventFilter(this);
    m_stack->fit(m_scroll->viewport()->width(), m_scroll->viewport()->height());
    // Connected after the fit, so that sizing the stack cannot reach onScrolled: that ends in
    // placeScrollTop, which needs m_scrollTop, and the constructor creates the button after this
    // method returns.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ClipboardHistoryPage::onScrolled);
    m_body->addWidget(m_scroll);
}

// The dialog is a child of the window, not of the page, so it would stay open after the page is
// gone. The QPointer is null if the dialog has been destroyed before.
ClipboardHistoryPage::~ClipboardHistoryPage()
{
    if (m_imageDialog)
        m_imageDialog->close();
}

// Sets the fixed texts, then drops the cards and renders the holder's present items again. With
// m_cards and m_order empty, renderList finds nothing to reuse and builds a new card per item.
void ClipboardHistoryPage::retranslate()
{
    m_topBar->retranslate();
    m_showAllButton->setText(localizedText(u"show_all_history"_s));
    m_privacyText->setText(localizedText(u"privacy_protection_notice"_s));
    m_footerText->setText(localizedText(u"loading_more"_s));
    renderStoreWarning();
    // Cards carry translated tooltips and texts: build them anew.
    for (ClipboardEntryCard *card : std::as_const(m_order))
        widgets::releaseLater(card);
    m_cards.clear();
    m_order.clear();
    // The same list in other words: no intro.
    const bool quiet = std::exchange(m_quiet, true);
    // An emptied m_order looks like a first list, for which renderList would play the intro;
    // m_quiet turns animates() off during this call. The former value is put back afterwards
    // rather than a plain false.
    renderList(m_history.items());
    m_quiet = quiet;
}

bool ClipboardHistoryPage::isSearching() const
{
    return m_topBar->isSearching();
}

QString ClipboardHistoryPage::timeRangeLabel() const
{
    return m_topBar->timeRangeLabel();
}

std::optional<ContentType> ClipboardHistoryPage::chosenType() const
{
    return m_topBar->chosenType();
}

// Finds a card for each item in order of preference: the one already showing it, a spare one of
// the same kind, some other spare one, a new widget. `order` runs parallel to `items` and holds
// null where no card is found yet. If 20 shown entries give way to 5 others, 5 cards are reused
// and 15 released.
void ClipboardHistoryPage::renderList(const QList<ClipboardHistoryItem> &items)
{
    // Entries still listed keep their cards; the cards of entries gone show the new entries, so
    // a search keystroke redraws contents rather than building widgets.
    QHash<QString, ClipboardEntryCard *> kept;
    QSet<ClipboardEntryCard *> fresh; // showing an entry they did not show before
    QSet<QWidget *> changed;
    QList<ClipboardEntryCard *> order(items.size(), nullptr);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // take() removes the match, so what remains in m_cards after this loop are the cards whose
        // entry is gone.
        ClipboardEntryCard *card = m_cards.take(items[i].id);
        if (!card)
            continue;
        // A kept card is measured again just when setItem returns true. Its time is rendered
        // either way, so an unchanged entry gets a current one too.
        if (card->setItem(items[i]))
            changed.insert(card);
        card->renderTime();
        order[i] = card;
    }
    // Read before m_order is replaced below: the intro, the fades and the append test compare with
    // the list shown until now.
    const bool wasEmpty = m_order.isEmpty();
    const bool animate = animates();
    // A few cards going (a deletion) fade out; a whole new list just replaces the old one.
    const bool fadeGone = animate && m_cards.size() <= 2 && !wasEmpty;
    const QRect view = visibleArea();
    QList<ClipboardEntryCard *> spare;
    // After one deletion m_cards holds 1 card, which fades out if it is in view; with 12 entries
    // gone none fades. Faded or not, the card joins `spare` and may show a new entry or be
    // released below.
    for (ClipboardEntryCard *card : std::as_const(m_order)) {
        if (!m_cards.contains(card->item().id))
            continue;
        if (fadeGone && card->geometry().intersects(view))
            m_stack->fadeOutGone(card);
        spare.append(card);
    }
    // A card that showed the same kind keeps its preview's widgets too; then any card will do.
    const auto show = [&](qsizetype i, ClipboardEntryCard *card) {
        card->setItem(items[i]);
        card->renderTime();
        changed.insert(card);
        fresh.insert(card);
        order[i] = card;
    };
    // A pass of its own for matching kinds, so an earlier item cannot use up the card a later one
    // fits. With a text and an image item, and an image and a text card to spare in that order,
    // each item gets its own kind; handing cards out in sequence would swap them.
    for (qsizetype i = 0; i < items.size() && !spare.isEmpty(); ++i) {
        if (order[i])
            continue;
        const PreviewKind kind = previewKindOf(items[i]);
        const auto same = std::find_if(spare.begin(), spare.end(), [&](ClipboardEntryCard *card) {
            return card->item().contentType == items[i].contentType
                    && previewKindOf(card->item()) == kind;
        });
        if (same == spare.end())
            continue;
        // Read before the erase, which invalidates the iterator.
        ClipboardEntryCard *card = *same;
        spare.erase(same);
        show(i, card);
    }
    // Items still without a card take the next spare one, then a new widget. New cards go into
    // `fresh` but not into `changed`, as the stack has not measured them before.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (order[i])
            continue;
        if (!spare.isEmpty()) {
            show(i, spare.takeFirst());
            continue;
        }
        order[i] = new ClipboardEntryCard(items[i], *this, m_stack);
        fresh.insert(order[i]);
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        kept.insert(items[i].id, order[i]);
    for (ClipboardEntryCard *card : std::as_const(spare))
        widgets::releaseLater(card);
    m_cards = std::move(kept);

    // Only the cards after the first changed one move; only new or changed ones are measured.
    const bool appended =
            !wasEmpty && order.size() > m_order.size() && order.mid(0, m_order.size()) == m_order;
    // `appended` compares card pointers: 20 cards followed by 40 with the same 20 in front is a
    // further page. It must be worked out before this move, which gives up `order` and overwrites
    // the old list.
    m_order = std::move(order);
    m_stack->setCards(QList<QWidget *>(m_order.cbegin(), m_order.cend()), changed);
    // A widget created under a parent that is already visible stays hidden until it is shown.
    for (ClipboardEntryCard *card : std::as_const(m_order))
        if (card->isHidden())
            card->show();
    // A load error wins even if there are cards. The state has to be set before renderBody, which
    // picks the view by it, and before introduce(), which does nothing outside the list.
    if (!m_history.loadError().isEmpty())
        m_bodyState = BodyState::error;
    else
        m_bodyState = m_order.isEmpty() ? BodyState::empty : BodyState::list;
    renderBody();
    renderFooter();
    if (!wasEmpty)
        m_stack->stopIntro(); // its pictures show the list before
    // One new entry above 20 kept ones fades in if it is in view; 3 fresh cards, or 2 appended at
    // the end, simply appear.
    if (animate && wasEmpty) {
        introduce();
    } else if (animate && !appended && fresh.size() <= 2) {
        // A new entry among the kept ones fades in alone. Later pages and rows scrolled to come
        // as they are.
        const QRect shown = visibleArea();
        for (ClipboardEntryCard *card : std::as_const(m_order)) {
            if (card->geometry().intersects(shown) && fresh.contains(card))
                m_stack->fadeIn(card, Qt::white);
        }
    }
}

// Picks the rows by their geometry, so the cards must have been placed. renderList calls it after
// setCards and renderBody, showEvent once the event loop runs again.
void ClipboardHistoryPage::introduce()
{
    if (m_bodyState != BodyState::list)
        return;
    // The privacy line and the cards in view, top to bottom.
    const QRect shown = visibleArea();
    QList<QWidget *> rows{m_privacyNotice};
    for (ClipboardEntryCard *card : std::as_const(m_order)) {
        if (card->geometry().intersects(shown))
            rows.append(card);
    }
    m_stack->introduce(rows, Qt::white);
}

void ClipboardHistoryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_introduced)
        return;
    // Set even while the list is empty; in that case renderList plays the intro when the first
    // cards arrive.
    m_introduced = true;
    // Once laid out at the size it shows with: a list built before the page was shown comes in
    // as one that arrives while it is shown.
    QTimer::singleShot(0, this, [this] {
        // A list published between the show and this call may have started the intro already.
        if (animates() && !m_stack->isIntroducing())
            introduce();
    });
}

// Updates the views that are not current as well, so they are right when switched to.
// placeScrollTop comes last because the button must go when the list is no longer the current
// view.
void ClipboardHistoryPage::renderBody()
{
    QWidget *current = m_emptyView;
    if (m_bodyState == BodyState::list)
        current = m_scroll;
    else if (m_bodyState == BodyState::error)
        current = m_errorView;
    if (m_body->currentWidget() != current) {
        m_body->setCurrentWidget(current);
        // At its place now, not at the stack's next layout pass: the list is measured at the
        // width it shows with.
        current->setGeometry(m_body->contentsRect());
    }
    QString icon = u"content_paste_off"_s;
    if (!m_history.searchQuery().isEmpty() || filtered())
        icon = u"search_off"_s;
    else if (m_history.showFavoritesOnly())
        icon = u"favorite_border"_s;
    m_emptyIcon->setPixmap(MaterialIcon::pixmap(icon, theme::color(theme::colors::textHint), 64,
                                                devicePixelRatioF()));
    m_emptyText->setText(emptyText());
    m_showAllButton->setVisible(showsAllHistoryButton());
    m_errorTitle->setText(localizedText(u"error_loading_clipboard"_s));
    m_errorText->setText(errorText());
    placeScrollTop();
}

// Empty when there is no failure; renderBody asks for this text whether or not the error view is
// current.
QString ClipboardHistoryPage::errorText() const
{
    const std::optional<Error> &failure = m_history.loadFailure();
    if (!failure)
        return {};
    return localizedTextWith(u"store_unreadable_detail"_s,
                             {{u"file"_s, m_history.storeFile()},
                              {u"error"_s, ClipboardHistoryProvider::readableCause(*failure)}});
}

// The failure and the dropped count are independent, and either one brings up the warning. A
// failure with 3 dropped copies gives two lines; dropped copies alone give one, with no line break
// in front.
void ClipboardHistoryPage::renderStoreWarning()
{
    const bool failing = showsStoreWarning();
    if (failing) {
        QString text;
        if (const std::optional<Error> &failure = m_history.storeFailure()) {
            text = localizedTextWith(
                    u"clipboard_save_failed"_s,
                    {{u"error"_s, ClipboardHistoryProvider::readableCause(*failure)}});
        }
        if (m_history.droppedCount() > 0) {
            text += (text.isEmpty() ? QString() : u"\n"_s)
                    + localizedTextWith(u"clipboard_copies_dropped"_s,
                                        {{u"count"_s, QString::number(m_history.droppedCount())}});
        }
        m_storeWarningText->setText(text);
    }
    m_storeWarning->setVisible(failing);
}

bool ClipboardHistoryPage::showsStoreWarning() const
{
    return m_history.storeFailure() || m_history.droppedCount() > 0;
}

// The first condition that holds decides: search, favorites, then filters. With a search and
// favorites only both in force, the text is about the search.
QString ClipboardHistoryPage::emptyText() const
{
    if (!m_history.searchQuery().isEmpty())
        return localizedText(u"no_matching_clipboard"_s);
    if (m_history.showFavoritesOnly())
        return localizedText(u"no_favorite_clipboard"_s);
    // A filter that matches nothing must not read as a lost history.
    if (filtered())
        return localizedText(u"no_matching_clipboard"_s);
    return localizedText(u"clipboard_empty"_s);
}

// An unset contentType and TimeRange::all stand for no filter; showAllHistory goes back to these
// two values.
bool ClipboardHistoryPage::filtered() const
{
    return m_history.filters().contentType || m_history.timeRange() != TimeRange::all;
}

// Tests the conditions that showAllHistory undoes, so the button appears when there is something
// to undo. A condition added to one belongs in the other.
bool ClipboardHistoryPage::showsAllHistoryButton() const
{
    return !m_history.searchQuery().isEmpty() || m_history.showFavoritesOnly() || filtered();
}

void ClipboardHistoryPage::renderFooter()
{
    // The footer follows the last card while more pages may follow; reaching it loads them.
    m_stack->setFooterShown(m_history.hasMore() && !m_order.isEmpty());
}

// Asked relative to the stack, so the answer does not depend on the page itself being on screen.
bool ClipboardHistoryPage::hasFooter() const
{
    return m_footer->isVisibleTo(m_stack);
}

QStringList ClipboardHistoryPage::cardOrder() const
{
    QStringList ids;
    for (const ClipboardEntryCard *card : m_order)
        ids.append(card->item().id);
    return ids;
}

bool ClipboardHistoryPage::isScrollTopVisible() const
{
    return m_scrollTopShown; // what it is becoming, also while it still fades
}

// False before the page is shown and while retranslate rebuilds the cards, so lists rendered then
// are placed without motion.
bool ClipboardHistoryPage::animates() const
{
    return isVisible() && !m_quiet;
}

// Scrolling moves the stack up, so its negated position turns the viewport into stack coordinates,
// the ones card geometries use. Scrolled by 300 in a 400 by 600 viewport, the stack sits at (0,
// -300) and the result is 400 by 600 starting at (0, 300).
QRect ClipboardHistoryPage::visibleArea() const
{
    return m_scroll->viewport()->rect().translated(-m_stack->pos());
}

// m_scrollTopShown is the state aimed at, not the button's present visibility. placeScrollTop
// calls this at each scroll step, and the early return keeps a running fade from starting over.
void ClipboardHistoryPage::showScrollTop(bool shown)
{
    if (shown == m_scrollTopShown)
        return;
    m_scrollTopShown = shown;
    // A fading-out button takes no clicks; a hidden page just switches it.
    m_scrollTop->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // A fade stopped midway does not emit finished, so its handler does not run. DeleteWhenStopped
    // disposes of the old animation, and the QPointer clears itself when that happens.
    if (m_scrollTopFade)
        m_scrollTopFade->stop();
    if (!animates()) {
        // A finished fade-out leaves the opacity at 0; without this the button would be shown yet
        // invisible.
        m_scrollTopOpacity->setOpacity(1.0);
        m_scrollTop->setVisible(shown);
        return;
    }
    m_scrollTopFade = new QPropertyAnimation(m_scrollTopOpacity, "opacity", this);
    m_scrollTopFade->setDuration(200);
    // A reversed fade goes on from where it stands: turned back at 0.4, it runs from 0.4 without a
    // jump. A hidden button starts from 0, whatever value the effect still holds.
    m_scrollTopFade->setStartValue(m_scrollTop->isVisible() ? m_scrollTopOpacity->opacity() : 0.0);
    m_scrollTopFade->setEndValue(shown ? 1.0 : 0.0);
    connect(m_scrollTopFade, &QAbstractAnimation::finished, this,
            [this] { m_scrollTop->setVisible(m_scrollTopShown); });
    // Needed for both directions: a fade-out is seen only on a visible button, which the finished
    // handler then hides.
    m_scrollTop->show();
    m_scrollTopFade->start(QAbstractAnimation::DeleteWhenStopped);
}

// maximum() is the stack's height less the viewport's. With 2400 and 600 px it is 1800, so
// scrolling to 1600 or beyond asks for more. A list too short to scroll sends no valueChanged;
// eventFilter covers that case.
void ClipboardHistoryPage::onScrolled(int value)
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (value >= bar->maximum() - kLoadMoreDistance && m_history.hasMore())
        m_history.loadMore();
    placeScrollTop();
}

// On a 400 by 600 page the 44 px button goes to (336, 536), 20 px from the right and bottom edges.
// The threshold itself does not count: at 200 px the button is hidden, at 201 it shows.
void ClipboardHistoryPage::placeScrollTop()
{
    const bool attached = m_bodyState == BodyState::list;
    showScrollTop(attached && m_scroll->verticalScrollBar()->value() > kScrollTopThreshold);
    m_scrollTop->move(width() - m_scrollTop->width() - kListInset,
                      height() - m_scrollTop->height() - kListInset);
    m_scrollTop->raise();
}

void ClipboardHistoryPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeScrollTop();
}

// Looks at the viewport's events without consuming them; the base class returns false, so the
// scroll area still gets them. As the area does not resize its widget, the stack learns of a new
// size here.
bool ClipboardHistoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_stack->fit(m_scroll->viewport()->width(), m_scroll->viewport()->height());
    // A short list can be scrolled as well: a wheel on it asks for more.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel
        && m_scroll->verticalScrollBar()->maximum() == 0 && m_history.hasMore())
        m_history.loadMore();
    return QWidget::eventFilter(watched, event);
}

void ClipboardHistoryPage::scrollToTop()
{
    m_history.notifyScrollToTop(); // the holder calls back scrollToTopNoAnimate
}

void ClipboardHistoryPage::scrollToTopNoAnimate()
{
    if (m_bodyState != BodyState::list)
        return;
    // At the top already, setValue(0) emits nothing and onScrolled does not run, hence the
    // explicit call after it.
    m_scroll->verticalScrollBar()->setValue(0);
    placeScrollTop();
}

void ClipboardHistoryPage::openSearch()
{
    m_topBar->openSearch();
}

void ClipboardHistoryPage::closeSearch()
{
    m_topBar->closeSearch();
}

// Search and favorites are reset on the holder, followed by the top bar leaving its search. Type
// and time range go through the bar, and just when one is set.
void ClipboardHistoryPage::showAllHistory()
{
    m_history.clearSearch();
    m_history.toggleShowFavoritesOnly(false);
    m_topBar->leaveSearch();
    if (m_history.filters().contentType)
        m_topBar->chooseType(std::nullopt);
    if (m_history.timeRange() != TimeRange::all)
        m_topBar->chooseTimeRange(TimeRange::all);
}

void ClipboardHistoryPage::chooseType(std::optional<ContentType> type)
{
    m_topBar->chooseType(type);
}

void ClipboardHistoryPage::chooseTimeRange(TimeRange range)
{
    m_topBar->chooseTimeRange(range);
}

void ClipboardHistoryPage::applyCustomRange(QDate first, QDate last)
{
    m_topBar->applyCustomRange(first, last);
}

void ClipboardHistoryPage::leavePage()
{
    PageWindow::of(this).hideWindow();
    // The callback may be an empty std::function, and calling one would throw. It comes last, so
    // nothing here touches the page after the route has changed.
    if (m_closePage)
        m_closePage();
}

// Takes a translation key, not a finished text. Being static, it can be called from callbacks that
// hold no page. With no current notifier the message is dropped.
void ClipboardHistoryPage::toast(const QString &key)
{
    if (Notifier *notifier = Notifier::current())
        notifier->showToast(localizedText(key));
}

// A failed copy leaves the window open and the list where it was. After a success the list goes to
// the top before the window hides, so it does not reappear scrolled down.
void ClipboardHistoryPage::copyItem(const QString &id)
{
    // The holder shows "copied_to_clipboard" itself on success; a failure is ours to report.
    if (!m_history.copyToClipboard(id)) {
        toast(u"copy_failed"_s);
        return;
    }
    scrollToTop();
    PageWindow::of(this).hideWindow();
}

// The card is not touched here; a new state shows once the holder publishes its list and
// renderList redraws the card. togglePin works the same way.
void ClipboardHistoryPage::toggleFavorite(const QString &id)
{
    if (!m_history.toggleFavorite(id))
        toast(u"operation_failed"_s);
}

void ClipboardHistoryPage::togglePin(const QString &id)
{
    if (!m_history.togglePin(id))
        toast(u"operation_failed"_s);
}

void ClipboardHistoryPage::deleteItem(const QString &id)
{
    toast(m_history.deleteHistoryItem(id) ? u"deleted"_s : u"operation_failed"_s);
}

// A state that is already recorded ends here. An id not met before is recorded and passed on even
// for false, which is why contains() is asked besides the value. An entry no longer listed has no
// card, hence the null test.
void ClipboardHistoryPage::setHovered(const QString &id, bool hovered)
{
    if (m_hovered.contains(id) && m_hovered.value(id) == hovered)
        return;
    m_hovered.insert(id, hovered);
    if (ClipboardEntryCard *entry = m_cards.value(id))
        entry->updateHover();
}

// The state is stored before renderPreview, so a card that asks isExpanded gets the new one. It is
// kept even if the entry has no card at the moment.
void ClipboardHistoryPage::toggleExpanded(const QString &id)
{
    m_expanded.insert(id, !isExpanded(id));
    // Collapsing drops the expanded view with its scrolling; expanding again starts at the top.
    ClipboardEntryCard *entry = m_cards.value(id);
    if (!entry)
        return;
    entry->renderPreview();
    if (animates() && entry->preview())
        m_stack->fadeIn(entry->preview(), entry->fill());
}

// One flag serves the whole list, so each link card draws its preview again; cards of other types
// are left as they are.
void ClipboardHistoryPage::toggleDecodedLinks()
{
    m_decodedLinks = !m_decodedLinks;
    for (ClipboardEntryCard *entry : std::as_const(m_order))
        if (entry->item().contentType == ContentType::link)
            entry->renderPreview();
}

void ClipboardHistoryPage::openLink(const ClipboardHistoryItem &item)
{
    // The stored text, never the decoded display.
    if (!item.textContent)
        return;
    // Validity alone is not enough: a bare word such as `notes` parses as a relative URL without a
    // scheme, and is not opened.
    const QUrl url(*item.textContent, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    core::detach(Helper::openDefaultBrowser(*item.textContent));
}

void ClipboardHistoryPage::openFileLocation(const ClipboardHistoryItem &item)
{
    if (!item.filePath || item.filePath->isEmpty()) {
        toast(u"file_path_empty"_s);
        return;
    }
    // With the page as receiver, the result is dropped if the page is destroyed before the call
    // finishes.
    QCoro::connect(Helper::openFileLocation(safeDecodeComponent(*item.filePath)), this,
                   [](bool revealed) {
                       if (!revealed)
                           toast(u"cannot_open_location"_s);
                   });
}

// Opens with an empty image at once and fills it in when decoding is done. The dialog belongs to
// the window and can outlive the page, so its copy action checks a QPointer. The id is copied
// because `item` may be gone by the time of the click.
ImagePreviewDialog *ClipboardHistoryPage::showImageDialog(const ClipboardHistoryItem &item)
{
    const QString id = item.id;
    QPointer<ClipboardHistoryPage> page(this);
    auto *dialog = new ImagePreviewDialog(
            QImage(),
            [page, id] {
                if (page)
                    page->copyItem(id);
            },
            window());
    m_imageDialog = dialog;
    dialog->show();
    // Decoded off the interface thread, at most twice the screen's size: enough to zoom in on.
    const QSize screen = dialog->screen() ? dialog->screen()->size() : QSize(1920, 1080);
    // With the dialog as receiver, an image that arrives after its destruction is dropped. On a
    // 1920 by 1080 screen the limit passed is 3840 by 2160.
    QCoro::connect(
            loadScaledImage(safeDecodeComponent(item.filePath.value_or(QString())), screen * 2),
            dialog, [dialog](QImage image) { dialog->setImage(image); });
    return dialog;
}

// Deferred to the event loop, and dropped if the page is destroyed before that.
void ClipboardHistoryPage::onPageActivated()
{
    QTimer::singleShot(0, this, [this] {
        m_history.stopMemoryCheckTimer();
        // Shown again on another day: "today" means this day now.
        m_history.refreshTimeRange();
    });
}

// Called directly rather than from a timer, so it takes effect even if the page is destroyed right
// after.
void ClipboardHistoryPage::onPageDeactivated()
{
    m_history.clearMemoryCache();
    m_history.markUserActive();
}
