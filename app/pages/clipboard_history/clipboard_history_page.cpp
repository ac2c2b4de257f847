#include "pages/clipboard_history/clipboard_history_page.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "core/window_manager_setting.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "pages/clipboard_history/clipboard_card_stack.h"
#include "pages/clipboard_history/clipboard_entry_card.h"
#include "pages/clipboard_history/image_preview_dialog.h"
#include "providers/clipboard_history_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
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

constexpr int kTopBarHeight = 56;
constexpr int kListInset = 20;
constexpr int kChipHeight = 32;
const QColor kHeartRed(0xFF4D4F);
const QColor kPrivacyGreen(0x48BB78);
const QColor kChipFill(0xF1F3F6);

// Texts the shared tables do not hold yet; the page's own, in both languages.
QString pageText(const QString &key)
{
    const QString text = localizedText(key);
    if (text != key)
        return text;
    const bool chinese = TranslationLookup::instance()
                                 .currentLocale()
                                 .value_or(TranslationLookup::chineseLocale())
                                 .languageCode
            == u"zh"_s;
    if (key == u"time_filter"_s)
        return chinese ? u"时间筛选"_s : u"Time Filter"_s;
    if (key == u"error_loading_clipboard"_s)
        return chinese ? u"加载剪贴板历史失败"_s : u"Failed to load clipboard history"_s;
    return text;
}

QToolButton *chip(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedHeight(kChipHeight);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setAutoFillBackground(true);
    QPalette colors = button->palette();
    colors.setColor(QPalette::Button, kChipFill);
    colors.setColor(QPalette::ButtonText, theme::color(theme::colors::textPrimary));
    button->setPalette(colors);
    return button;
}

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

// The white top bar with a faint shadow underneath.
class TopBar final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::shadow());
    }
};

// The custom range: two days between 1 January 2020 and today.
class DateRangeDialog final : public QDialog
{
public:
    DateRangeDialog(QDate today, const DateBounds &current, QWidget *parent)
        : QDialog(parent)
        , m_first(new QDateEdit(this))
        , m_last(new QDateEdit(this))
    {
        setObjectName(u"dateRangePicker"_s);
        setWindowTitle(localizedText(u"custom"_s));
        auto *form = new QFormLayout(this);
        for (QDateEdit *edit : {m_first, m_last}) {
            edit->setCalendarPopup(true);
            edit->setDisplayFormat(u"yyyy-MM-dd"_s);
            edit->setDateRange(QDate(2020, 1, 1), today);
            edit->setDate(today);
        }
        if (current.start && current.end) {
            m_first->setDate(current.start->date());
            m_last->setDate(current.end->date());
        }
        form->addRow(u"⟶"_s, m_first);
        form->addRow(u"⟵"_s, m_last);
        auto *buttons = new QDialogButtonBox(this);
        buttons->addButton(localizedText(u"confirm"_s), QDialogButtonBox::AcceptRole);
        buttons->addButton(localizedText(u"cancel"_s), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }

    QDate first() const { return std::min(m_first->date(), m_last->date()); }
    QDate last() const { return std::max(m_first->date(), m_last->date()); }

private:
    QDateEdit *m_first;
    QDateEdit *m_last;
};

} // namespace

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
    setAttribute(Qt::WA_StyledBackground);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar.
    auto *topBar = new TopBar(content);
    topBar->setObjectName(u"topBar"_s);
    topBar->setFixedHeight(kTopBarHeight);
    auto *bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(kListInset, 0, kListInset, 0);
    bar->setSpacing(theme::spacing::s);

    m_filters = new QWidget(topBar);
    auto *filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(theme::spacing::s);
    m_timeButton = chip(u"timeFilter"_s, m_filters);
    m_typeButton = chip(u"typeFilter"_s, m_filters);
    connect(m_timeButton, &QToolButton::clicked, this, &ClipboardHistoryPage::showTimeMenu);
    connect(m_typeButton, &QToolButton::clicked, this, &ClipboardHistoryPage::showTypeMenu);
    filters->addWidget(m_timeButton);
    filters->addWidget(m_typeButton);
    filters->addStretch();
    bar->addWidget(m_filters, 1);

    m_searchBox = new QWidget(topBar);
    auto *search = new QHBoxLayout(m_searchBox);
    search->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit(m_searchBox);
    m_searchField->setObjectName(u"searchField"_s);
    m_searchField->setFrame(false);
    QFont searchFont = m_searchField->font();
    searchFont.setPixelSize(theme::fontSize::body);
    m_searchField->setFont(searchFont);
    m_searchClose = new QToolButton(m_searchBox);
    m_searchClose->setObjectName(u"searchClose"_s);
    m_searchClose->setAutoRaise(true);
    m_searchClose->setIcon(
            MaterialIcon::icon(u"close"_s, theme::color(theme::colors::textSecondary)));
    m_searchClose->setIconSize(QSize(16, 16));
    search->addWidget(m_searchField, 1);
    search->addWidget(m_searchClose);
    bar->addWidget(m_searchBox, 1);
    // Every change searches at once; Enter searches the same text again.
    connect(m_searchField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_history.search(text.trimmed()); });
    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { m_history.search(m_searchField->text().trimmed()); });
    connect(m_searchClose, &QToolButton::clicked, this, &ClipboardHistoryPage::closeSearch);

    const QColor grey = theme::color(theme::colors::textSecondary);
    m_searchButton = new ActionButton(
            u"search"_s, std::nullopt, [this] { openSearch(); }, false, grey, topBar);
    m_searchButton->setObjectName(u"searchButton"_s);
    m_favoritesButton = new ActionButton(
            u"favorite_border"_s, std::nullopt,
            [this] { m_history.toggleShowFavoritesOnly(!m_history.showFavoritesOnly()); }, false,
            grey, topBar);
    m_favoritesButton->setObjectName(u"favoritesOnlyButton"_s);
    m_closeButton = new ActionButton(
            u"close"_s, std::nullopt,
            [this] {
                WindowManagerSetting::windowHide();
                if (m_closePage)
                    m_closePage();
            },
            false, grey, topBar);
    m_closeButton->setObjectName(u"closeButton"_s);
    bar->addWidget(m_searchButton);
    bar->addWidget(m_favoritesButton);
    bar->addWidget(m_closeButton);
    column->addWidget(topBar);

    // Body: the empty state or the list.
    m_body = new QStackedWidget(content);
    m_emptyView = new QWidget(m_body);
    m_emptyView->setObjectName(u"emptyState"_s);
    auto *empty = new QVBoxLayout(m_emptyView);
    empty->addStretch();
    m_emptyIcon = new QLabel(m_emptyView);
    m_emptyIcon->setObjectName(u"emptyIcon"_s);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText = coloured(u"emptyText"_s, theme::fontSize::bodyLarge, grey, m_emptyView);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_showAllButton = new QToolButton(m_emptyView);
    m_showAllButton->setObjectName(u"showAllHistory"_s);
    m_showAllButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_showAllButton->setCursor(Qt::PointingHandCursor);
    m_showAllButton->setIcon(MaterialIcon::icon(u"refresh"_s, Qt::white));
    m_showAllButton->setAutoFillBackground(true);
    {
        QPalette colors = m_showAllButton->palette();
        colors.setColor(QPalette::Button, theme::color(theme::colors::primary));
        colors.setColor(QPalette::ButtonText, Qt::white);
        m_showAllButton->setPalette(colors);
    }
    connect(m_showAllButton, &QToolButton::clicked, this, &ClipboardHistoryPage::showAllHistory);
    empty->addWidget(m_emptyIcon);
    empty->addWidget(m_emptyText);
    empty->addWidget(m_showAllButton, 0, Qt::AlignHCenter);
    empty->addStretch();
    m_body->addWidget(m_emptyView);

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
    m_scroll->viewport()->installEventFilter(this);
    m_stack->fit(m_scroll->viewport()->width(), m_scroll->viewport()->height());
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ClipboardHistoryPage::onScrolled);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(wrapWithLifecycleDetector(content));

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
    m_scrollTopOpacity = new QGraphicsOpacityEffect(m_scrollTop);
    m_scrollTop->setGraphicsEffect(m_scrollTopOpacity);
    m_scrollTop->hide();
    connect(m_scrollTop, &QToolButton::clicked, this, &ClipboardHistoryPage::scrollToTop);

    connect(&m_history, &ClipboardHistoryProvider::itemsPublished, this,
            &ClipboardHistoryPage::renderList);
    connect(&m_history, &ClipboardHistoryProvider::changed, this, [this] {
        renderTopBar();
        renderFooter();
    });
    connect(&m_history, &ClipboardHistoryProvider::scrollToTopRequested, this,
            &ClipboardHistoryPage::scrollToTopNoAnimate);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &ClipboardHistoryPage::retranslate);
    retranslate();
}

ClipboardHistoryPage::~ClipboardHistoryPage()
{
    if (m_imageDialog)
        m_imageDialog->close();
}

void ClipboardHistoryPage::retranslate()
{
    renderTopBar();
    m_searchField->setPlaceholderText(localizedText(u"search_clipboard_history"_s));
    m_showAllButton->setText(localizedText(u"show_all_history"_s));
    m_privacyText->setText(localizedText(u"privacy_protection_notice"_s));
    m_footerText->setText(localizedText(u"loading_more"_s));
    // Cards carry translated tooltips and texts: build them anew.
    for (ClipboardEntryCard *card : std::as_const(m_order)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    m_order.clear();
    renderList(m_history.items());
}

void ClipboardHistoryPage::renderTopBar()
{
    m_filters->setVisible(!m_searching);
    m_searchBox->setVisible(m_searching);
    m_timeButton->setText(timeRangeLabel());
    m_timeButton->setIcon(
            MaterialIcon::icon(u"schedule"_s, theme::color(theme::colors::textSecondary)));
    m_timeButton->setToolTip(pageText(u"time_filter"_s));
    const TypeLook look = typeLook(m_chosenType);
    m_typeButton->setText(localizedText(look.nameKey) + u" ▾"_s);
    m_typeButton->setIcon(MaterialIcon::icon(look.icon, look.color));
    m_typeButton->setToolTip(localizedText(u"type_filter"_s));
    m_timeButton->setText(timeRangeLabel() + u" ▾"_s);
    const bool favorites = m_history.showFavoritesOnly();
    m_favoritesButton->setIconName(favorites ? u"favorite"_s : u"favorite_border"_s);
    m_favoritesButton->setColor(favorites ? kHeartRed : theme::color(theme::colors::textSecondary));
}

QString ClipboardHistoryPage::timeRangeLabel() const
{
    return localizedText(timeRangeKey(m_timeRange));
}

void ClipboardHistoryPage::renderList(const QList<ClipboardHistoryItem> &items)
{
    // Entries still listed keep their cards; the cards of entries gone show the new entries, so
    // a search keystroke redraws contents rather than building widgets.
    QHash<QString, ClipboardEntryCard *> kept;
    QSet<ClipboardEntryCard *> fresh; // showing an entry they did not show before
    QSet<QWidget *> changed;
    QList<ClipboardEntryCard *> order(items.size(), nullptr);
    for (qsizetype i = 0; i < items.size(); ++i) {
        ClipboardEntryCard *card = m_cards.take(items[i].id);
        if (!card)
            continue;
        if (card->setItem(items[i]))
            changed.insert(card);
        card->renderTime();
        order[i] = card;
    }
    const bool wasEmpty = m_order.isEmpty();
    const bool animate = animates();
    // A few cards going (a deletion) fade out; a whole new list just replaces the old one.
    const bool fadeGone = animate && m_cards.size() <= 2 && !wasEmpty;
    const QRect view = visibleArea();
    QList<ClipboardEntryCard *> spare;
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
        ClipboardEntryCard *card = *same;
        spare.erase(same);
        show(i, card);
    }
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
    for (ClipboardEntryCard *card : std::as_const(spare)) {
        card->hide();
        card->deleteLater();
    }
    m_cards = std::move(kept);

    // Only the cards after the first changed one move; only new or changed ones are measured.
    const bool appended =
            !wasEmpty && order.size() > m_order.size() && order.mid(0, m_order.size()) == m_order;
    m_order = std::move(order);
    m_stack->setCards(QList<QWidget *>(m_order.cbegin(), m_order.cend()), changed);
    for (ClipboardEntryCard *card : std::as_const(m_order))
        if (card->isHidden())
            card->show();
    m_bodyState = m_order.isEmpty() ? BodyState::empty : BodyState::list;
    renderBody();
    renderFooter();
    if (animate && !appended) {
        // The rows in view when the list first shows fade in one after another; a new entry
        // among the kept ones fades in alone. Later pages and rows scrolled to come as they are.
        const QRect shown = visibleArea();
        int delay = 0;
        for (ClipboardEntryCard *card : std::as_const(m_order)) {
            if (!card->geometry().intersects(shown))
                continue;
            if (wasEmpty) {
                m_stack->fadeIn(card, Qt::white, delay);
                delay += 25;
            } else if (fresh.size() <= 2 && fresh.contains(card)) {
                m_stack->fadeIn(card, Qt::white);
            }
        }
    }
}

void ClipboardHistoryPage::renderBody()
{
    QWidget *current =
            m_bodyState == BodyState::list ? static_cast<QWidget *>(m_scroll) : m_emptyView;
    if (m_body->currentWidget() != current) {
        m_body->setCurrentWidget(current);
        // At its place now, not at the stack's next layout pass: the list is measured at the
        // width it shows with.
        current->setGeometry(m_body->contentsRect());
    }
    QString icon = u"content_paste_off"_s;
    if (!m_history.searchQuery().isEmpty())
        icon = u"search_off"_s;
    else if (m_history.showFavoritesOnly())
        icon = u"favorite_border"_s;
    m_emptyIcon->setPixmap(MaterialIcon::pixmap(icon, theme::color(theme::colors::textHint), 64,
                                                devicePixelRatioF()));
    m_emptyText->setText(emptyText());
    m_showAllButton->setVisible(showsAllHistoryButton());
    placeScrollTop();
}

QString ClipboardHistoryPage::emptyText() const
{
    if (!m_history.searchQuery().isEmpty())
        return localizedText(u"no_matching_clipboard"_s);
    if (m_history.showFavoritesOnly())
        return localizedText(u"no_favorite_clipboard"_s);
    return localizedText(u"clipboard_empty"_s);
}

bool ClipboardHistoryPage::showsAllHistoryButton() const
{
    return !m_history.searchQuery().isEmpty() || m_history.showFavoritesOnly();
}

void ClipboardHistoryPage::renderFooter()
{
    // The footer follows the last card while more pages may follow; reaching it loads them.
    m_stack->setFooterShown(m_history.hasMore() && !m_order.isEmpty());
}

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

bool ClipboardHistoryPage::animates() const
{
    return isVisible();
}

QRect ClipboardHistoryPage::visibleArea() const
{
    return m_scroll->viewport()->rect().translated(-m_stack->pos());
}

void ClipboardHistoryPage::showScrollTop(bool shown)
{
    if (shown == m_scrollTopShown)
        return;
    m_scrollTopShown = shown;
    // A fading-out button takes no clicks; a hidden page just switches it.
    m_scrollTop->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (m_scrollTopFade)
        m_scrollTopFade->stop();
    if (!animates()) {
        m_scrollTopOpacity->setOpacity(1.0);
        m_scrollTop->setVisible(shown);
        return;
    }
    m_scrollTopFade = new QPropertyAnimation(m_scrollTopOpacity, "opacity", this);
    m_scrollTopFade->setDuration(200);
    m_scrollTopFade->setStartValue(m_scrollTop->isVisible() ? m_scrollTopOpacity->opacity() : 0.0);
    m_scrollTopFade->setEndValue(shown ? 1.0 : 0.0);
    connect(m_scrollTopFade, &QAbstractAnimation::finished, this,
            [this] { m_scrollTop->setVisible(m_scrollTopShown); });
    m_scrollTop->show();
    m_scrollTopFade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ClipboardHistoryPage::onScrolled(int value)
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (value >= bar->maximum() - kLoadMoreDistance && m_history.hasMore())
        m_history.loadMore();
    placeScrollTop();
}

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
    m_scroll->verticalScrollBar()->setValue(0);
    placeScrollTop();
}

void ClipboardHistoryPage::openSearch()
{
    m_searching = true;
    renderTopBar();
    m_searchField->setFocus();
}

void ClipboardHistoryPage::closeSearch()
{
    {
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
    }
    m_history.clearSearch();
    m_searching = false;
    renderTopBar();
}

void ClipboardHistoryPage::showAllHistory()
{
    // The type and time filters stay in force.
    m_history.clearSearch();
    m_history.toggleShowFavoritesOnly(false);
    {
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
    }
    m_searching = false;
    renderTopBar();
}

void ClipboardHistoryPage::chooseType(std::optional<ContentType> type)
{
    m_chosenType = type;
    renderTopBar();
    m_history.filterByContentType(type);
}

void ClipboardHistoryPage::chooseTimeRange(TimeRange range)
{
    m_timeRange = range;
    renderTopBar();
    if (range == TimeRange::custom) {
        showRangePicker();
        return;
    }
    // The bounds are fixed now; later entries fall outside a range ending now.
    m_range = presetBounds(range, m_clock.now());
    m_history.filterByTimeRange(m_range.start, m_range.end);
}

void ClipboardHistoryPage::applyCustomRange(QDate first, QDate last)
{
    m_timeRange = TimeRange::custom;
    m_range = {QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(0, 0))};
    renderTopBar();
    const DateBounds bounds = customBounds(first, last);
    m_history.filterByTimeRange(bounds.start, bounds.end);
}

void ClipboardHistoryPage::showRangePicker()
{
    auto *picker = new DateRangeDialog(m_clock.now().toLocalTime().date(), m_range, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this,
            [this, picker] { applyCustomRange(picker->first(), picker->last()); });
    picker->open();
}

void ClipboardHistoryPage::showTimeMenu()
{
    QMenu menu(this);
    for (TimeRange range : kTimeRanges) {
        QAction *action = menu.addAction(localizedText(timeRangeKey(range)));
        connect(action, &QAction::triggered, this, [this, range] { chooseTimeRange(range); });
    }
    menu.exec(m_timeButton->mapToGlobal(QPoint(0, 40)));
}

void ClipboardHistoryPage::showTypeMenu()
{
    QMenu menu(this);
    const std::optional<ContentType> types[] = {std::nullopt,       ContentType::text,
                                                ContentType::code,  ContentType::link,
                                                ContentType::image, ContentType::file};
    for (const std::optional<ContentType> &type : types) {
        const TypeLook look = typeLook(type);
        QAction *action = menu.addAction(MaterialIcon::icon(look.icon, look.color),
                                         localizedText(look.nameKey));
        connect(action, &QAction::triggered, this, [this, type] { chooseType(type); });
    }
    menu.exec(m_typeButton->mapToGlobal(QPoint(0, 40)));
}

void ClipboardHistoryPage::toast(const QString &key)
{
    if (Notifier *notifier = Notifier::current())
        notifier->showToast(localizedText(key));
}

void ClipboardHistoryPage::copyItem(const QString &id)
{
    // The holder shows "copied_to_clipboard" itself on success; a failure is ours to report.
    if (!m_history.copyToClipboard(id)) {
        toast(u"copy_failed"_s);
        return;
    }
    scrollToTop();
    WindowManagerSetting::windowHide();
}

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

void ClipboardHistoryPage::setHovered(const QString &id, bool hovered)
{
    if (m_hovered.contains(id) && m_hovered.value(id) == hovered)
        return;
    m_hovered.insert(id, hovered);
    if (ClipboardEntryCard *entry = m_cards.value(id))
        entry->updateHover();
}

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
    QCoro::connect(Helper::openFileLocation(safeDecodeComponent(*item.filePath)), this,
                   [](bool revealed) {
                       if (!revealed)
                           toast(u"cannot_open_location"_s);
                   });
}

ImagePreviewDialog *ClipboardHistoryPage::showImageDialog(const ClipboardHistoryItem &item)
{
    QImageReader reader(safeDecodeComponent(item.filePath.value_or(QString())));
    reader.setAutoTransform(true);
    const QString id = item.id;
    QPointer<ClipboardHistoryPage> page(this);
    auto *dialog = new ImagePreviewDialog(
            reader.read(),
            [page, id] {
                if (page)
                    page->copyItem(id);
            },
            window());
    m_imageDialog = dialog;
    dialog->show();
    return dialog;
}

void ClipboardHistoryPage::onPageActivated()
{
    QTimer::singleShot(0, this, [this] { m_history.stopMemoryCheckTimer(); });
}

void ClipboardHistoryPage::onPageDeactivated()
{
    m_history.clearMemoryCache();
    m_history.markUserActive();
}
