#include "widgets/history_list_page.h"

#include "core/notifier.h"
#include "core/window_manager_setting.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowTextWidth =
        HistoryListPage::kListWidth - 2 * theme::spacing::s - 2 * theme::spacing::m - 4;

QLabel *label(const QString &role, QWidget *parent, const QString &name = {})
{
    auto *l = new QLabel(parent);
    l->setProperty("role", role);
    l->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        l->setObjectName(name);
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
    b->setFixedSize(36, 36);
    return b;
}

// A small chip label (engine names, badges).
QLabel *chipLabel(const QString &text, const char *tint, QWidget *parent)
{
    QLabel *l = label(u"caption"_s, parent);
    l->setText(text);
    l->setProperty("tint", QString::fromLatin1(tint));
    l->setContentsMargins(6, 1, 6, 1);
    return l;
}

// The text cut to `lines` lines of `width` px, the last one ending with an ellipsis when cut.
QString elideLines(const QString &text, const QFont &font, int width, int lines)
{
    const QString flat = QString(text).replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList out;
    int start = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        start = line.textStart();
        if (i == lines - 1) {
            const QFontMetrics metrics(font);
            out << metrics.elidedText(flat.mid(start), Qt::ElideRight, width);
        } else {
            out << flat.mid(start, line.textLength());
        }
    }
    layout.endLayout();
    return out.join(u'\n');
}

} // namespace

HistoryListPage::HistoryListPage(Options options, HistoryPageHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_hooks(std::move(hooks))
{
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(this, "surface", u"page"_s);
    build();
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &HistoryListPage::render);
    if (m_options & ReturnOnWindowClose) {
        if (WindowControl *window = WindowManagerSetting::window()) {
            window->addListener(this);
            m_listening = true;
        }
    }
    QTimer::singleShot(0, this, [this] {
        onFirstFrame();
        setUpWindow();
    });
}

HistoryListPage::~HistoryListPage()
{
    if (m_listening) {
        if (WindowControl *window = WindowManagerSetting::window())
            window->removeListener(this);
    }
}

QString HistoryListPage::searchText() const
{
    return m_search->text();
}

QString HistoryListPage::rowTime(const QDateTime &time)
{
    return time.toString(u"MM-dd HH:mm"_s);
}

QString HistoryListPage::detailTime(const QDateTime &time)
{
    return time.toString(u"yyyy年MM月dd日 HH:mm"_s);
}

void HistoryListPage::build()
{
    using namespace theme;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto *root = new QVBoxLayout(m_content);
    root->setContentsMargins(spacing::l, spacing::m, spacing::l, spacing::m);
    root->setSpacing(spacing::m);

    // Top bar.
    auto *top = new QHBoxLayout;
    m_back = iconButton(u"arrow_back"_s, color(colors::textPrimary), m_content, u"backButton"_s);
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_shown = false;
        m_content->hide(); // nothing is drawn during the route change
        if (m_hooks.goBack)
            m_hooks.goBack();
    });
    m_title = label(u"heading"_s, m_content, u"pageTitle"_s);
    m_clearAll = iconButton(u"cleaning_services"_s, color(colors::error), m_content,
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
    m_loadingLabel = label(u"secondary"_s, m_loadingView, u"loadingText"_s);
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
    connect(m_search, &CustomTextField::textChanged, this,
            [this](const QString &text) { onSearchChanged(text); });
    filter->addWidget(m_search);
    m_chipRow = new QWidget(m_filterArea);
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(spacing::s);
    m_filterLabel = label(u"secondary"_s, m_chipRow, u"timeFilterLabel"_s);
    chips->addWidget(m_filterLabel);
    chips->addStretch();
    filter->addWidget(m_chipRow);
    auto *privacy = new QWidget(m_filterArea);
    privacy->setObjectName(u"privacyBanner"_s);
    privacy->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(privacy, "tint", u"info"_s);
    auto *privacyRow = new QHBoxLayout(privacy);
    privacyRow->setContentsMargins(spacing::m, spacing::s, spacing::m, spacing::s);
    privacyRow->addWidget(MaterialIcon::label(u"shield"_s, color(colors::primary), 16, privacy));
    m_privacy = label(u"secondary"_s, privacy, u"privacyNotice"_s);
    m_privacy->setWordWrap(true);
    privacyRow->addWidget(m_privacy, 1);
    filter->addWidget(privacy);
    main->addWidget(m_filterArea);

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
    m_listStack = new QStackedWidget(m_panes);
    m_listStack->setFixedWidth(kListWidth);
    m_list = new QListWidget(m_listStack);
    m_list->setObjectName(u"groupList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSpacing(2);
    m_list->setStyleSheet(QString()); // the application sheet only
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_selectedId = item->data(Qt::UserRole).toString();
        onSelected(m_selectedId);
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
    m_noMatch = label(u"secondary"_s, noMatch, u"noMatch"_s);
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
    m_bodyStack->addWidget(m_mainView);

    // Pagination bar.
    m_pagingBar = new QWidget(m_content);
    m_pagingBar->setObjectName(u"paginationBar"_s);
    auto *pagingRow = new QHBoxLayout(m_pagingBar);
    pagingRow->setContentsMargins(0, 0, 0, 0);
    m_totalLabel = label(u"secondary"_s, m_pagingBar, u"totalLabel"_s);
    m_previous = iconButton(u"chevron_left"_s, color(colors::textPrimary), m_pagingBar,
                            u"previousPage"_s);
    m_pageLabel = label(u"secondary"_s, m_pagingBar, u"pageLabel"_s);
    m_next = iconButton(u"chevron_right"_s, color(colors::textPrimary), m_pagingBar, u"nextPage"_s);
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

QWidget *HistoryListPage::buildEmptyState(const HistoryPageTexts &t)
{
    using namespace theme;
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setSpacing(spacing::m);
    column->addStretch();
    column->addWidget(MaterialIcon::label(t.emptyIcon, color(colors::textHint), 64, view), 0,
                      Qt::AlignHCenter);
    QLabel *title = label(u"heading"_s, view, u"emptyTitle"_s);
    title->setText(t.emptyTitle);
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel *hint = label(u"secondary"_s, view, u"emptyHint"_s);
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
    QLabel *notice = label(u"caption"_s, privacy);
    notice->setText(localizedText(u"privacy_protection_notice"_s));
    row->addWidget(notice);
    column->addWidget(privacy, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

void HistoryListPage::render()
{
    if (!m_shown)
        return;
    const HistoryPageTexts t = texts();
    m_title->setText(t.title);
    m_clearAll->setToolTip(t.clearAllTooltip);
    m_clearAll->setVisible((m_options & ClearAlwaysShown) || hasItems());

    const HistoryBody shown = body();
    if (shown == HistoryBody::loading) {
        m_loadingLabel->setText(t.loading);
        m_bodyStack->setCurrentWidget(m_loadingView);
    } else {
        m_bodyStack->setCurrentWidget(m_mainView);
        m_filterArea->setVisible(shown == HistoryBody::content || (m_options & FilterInEmptyState));
        renderFilter(t);
        if (shown == HistoryBody::empty) {
            // Rebuilt so that its texts follow the locale.
            QWidget *empty = buildEmptyState(t);
            empty->setObjectName(u"emptyState"_s);
            m_contentStack->insertWidget(0, empty);
            m_contentStack->removeWidget(m_emptyView);
            m_emptyView->deleteLater();
            m_emptyView = empty;
            m_contentStack->setCurrentWidget(m_emptyView);
            m_list->clear(); // no stale rows behind the empty state
        } else {
            m_contentStack->setCurrentWidget(m_panes);
            renderList(t);
            renderDetails(t);
        }
    }
    renderPaging(t);
}

void HistoryListPage::renderFilter(const HistoryPageTexts &t)
{
    m_search->setHintText(t.searchHint);
    m_filterLabel->setText(t.timeFilterLabel);
    m_privacy->setText(localizedText(u"privacy_protection_notice"_s));
    if (m_chips.size() != t.timeChips.size()) {
        qDeleteAll(m_chips);
        m_chips.clear();
        auto *row = static_cast<QHBoxLayout *>(m_chipRow->layout());
        for (const auto &[key, text] : t.timeChips) {
            auto *b = new QPushButton(m_chipRow);
            b->setObjectName(u"timeChip_"_s + key);
            b->setProperty("buttonType", u"chip"_s);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &QPushButton::clicked, this, [this, key = key] {
                m_timeFilter = key;
                render();
                onTimeFilterChanged(key);
            });
            row->insertWidget(row->count() - 1, b);
            m_chips << b;
        }
    }
    for (qsizetype i = 0; i < t.timeChips.size(); ++i) {
        m_chips[i]->setText(t.timeChips[i].second);
        m_chips[i]->setChecked(t.timeChips[i].first == m_timeFilter);
    }
}

void HistoryListPage::renderList(const HistoryPageTexts &t)
{
    using namespace theme;
    const QList<HistoryListRow> all = rows();
    m_noMatch->setText(t.noMatch);
    m_listStack->setCurrentIndex(all.isEmpty() ? 1 : 0);

    const int scroll = m_list->verticalScrollBar()->value();
    const QSignalBlocker blocker(m_list->verticalScrollBar());
    m_list->clear();
    for (const HistoryListRow &r : all) {
        auto *card = new QWidget;
        card->setObjectName(u"row_"_s + r.id);
        card->setAttribute(Qt::WA_StyledBackground);
        const bool selected = r.id == m_selectedId;
        card->setProperty("selected", selected);
        AppTheme::setVariant(card, "tint", selected ? u"info"_s : QString());
        AppTheme::setVariant(card, "surface", selected ? QString() : u"card"_s);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(spacing::m, spacing::s, spacing::m, spacing::s);
        column->setSpacing(spacing::xs);
        auto *head = new QHBoxLayout;
        QLabel *time = label(u"caption"_s, card, u"rowTime"_s);
        time->setText(rowTime(r.time));
        head->addWidget(time);
        if (r.learning) {
            QLabel *badge = chipLabel(localizedText(u"learning"_s), "warning", card);
            badge->setObjectName(u"learningBadge"_s);
            head->addWidget(badge);
        }
        head->addStretch();
        if (!r.badge.isEmpty()) {
            QLabel *badge = chipLabel(r.badge, "info", card);
            badge->setObjectName(u"rowBadge"_s);
            head->addWidget(badge);
        }
        column->addLayout(head);
        QLabel *text = label(u"link"_s, card, u"rowText"_s);
        text->setText(elideLines(r.text, text->font(), kRowTextWidth, r.textLines));
        text->setToolTip(r.text);
        column->addWidget(text);
        if (!r.caption.isEmpty()) {
            QLabel *caption = label(u"caption"_s, card, u"rowCaption"_s);
            caption->setText(r.caption);
            column->addWidget(caption);
        }
        if (!r.chips.isEmpty()) {
            auto *chips = new QHBoxLayout;
            chips->setSpacing(spacing::xs);
            for (const QString &engine : r.chips)
                chips->addWidget(chipLabel(engine, "success", card));
            chips->addStretch();
            column->addLayout(chips);
        }
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, r.id);
        card->setFixedWidth(kListWidth - 2 * spacing::s);
        item->setSizeHint(card->sizeHint());
        m_list->setItemWidget(item, card);
    }
    m_list->verticalScrollBar()->setValue(scroll);
}

void HistoryListPage::renderDetails(const HistoryPageTexts &t)
{
    using namespace theme;
    QWidget *panel = nullptr;
    if (m_selectedId.isEmpty()) {
        panel = new QWidget;
        panel->setObjectName(u"noSelection"_s);
        auto *column = new QVBoxLayout(panel);
        column->addStretch();
        column->addWidget(
                MaterialIcon::label(u"info_outline"_s, color(colors::textHint), 48, panel), 0,
                Qt::AlignHCenter);
        QLabel *hint = label(u"secondary"_s, panel, u"selectHint"_s);
        hint->setText(t.selectHint);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch();
    } else {
        panel = buildDetails();
    }
    panel->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(panel, "surface", u"page"_s);
    m_details->setWidget(panel); // deletes the previous panel
}

void HistoryListPage::renderPaging(const HistoryPageTexts &t)
{
    const std::optional<HistoryPaging> p = paging();
    constexpr int perPage = 20;
    const int pages = p ? (p->totalCount + perPage - 1) / perPage : 0;
    const bool visible = m_shown && pages > 1 && m_bodyStack->currentWidget() == m_mainView;
    m_pagingBar->setVisible(visible);
    if (!visible)
        return;
    m_totalLabel->setText(t.totalText(p->totalCount, perPage));
    m_pageLabel->setText(QString::number(p->currentPage + 1) + u" / "_s + QString::number(pages));
    m_previous->setToolTip(t.previousTooltip);
    m_next->setToolTip(t.nextTooltip);
    m_previous->setEnabled(p->currentPage > 0);
    m_next->setEnabled(p->hasMore);
}

void HistoryListPage::checkLoadMore()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    const std::optional<HistoryPaging> p = paging();
    if (p && bar->value() >= bar->maximum() - kLoadMoreDistance && p->hasMore && !p->loading)
        onLoadMore();
}

void HistoryListPage::clearSelection()
{
    m_selectedId.clear();
    onSelected({});
    render();
}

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
            if (m_selectedId == id)
                clearSelection();
        });
    });
}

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
            if (notifier)
                notifier->showToast(texts().clearedToast);
        });
    });
}

void HistoryListPage::speakText(const QString &text, const QString &languageName)
{
    if (text.isEmpty()) {
        if (Notifier *notifier = Notifier::current())
            notifier->showToast(localizedText(u"no_text_to_speak"_s));
        return;
    }
    if (!m_hooks.speak)
        return;
    QStringView isoCode = u"en";
    for (const Language &language : LanguageData::languages()) {
        if (language.name() == languageName) {
            isoCode = language.isoCode();
            break;
        }
    }
    m_hooks.speak(text, LanguageData::getTtsLanguageCode(isoCode).toString());
}

QLabel *HistoryListPage::selectableText(const QString &text, QWidget *parent)
{
    QLabel *l = label(u"body"_s, parent);
    l->setText(text);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return l;
}

ActionButton *HistoryListPage::chip(const QString &icon, const QString &label, const QColor &color,
                                    std::function<void()> onTap, QWidget *parent)
{
    return new ActionButton(icon, label, std::move(onTap), false, color, parent);
}

QWidget *HistoryListPage::detailsHeader(const QString &icon, const QColor &iconColor,
                                        const QString &heading, const QDateTime &time,
                                        const QString &deleteTooltip, const QString &entryId,
                                        QWidget *parent)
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
    when->setText(detailTime(time));
    titles->addWidget(when);
    row->addLayout(titles, 1);
    QPushButton *remove =
            iconButton(u"delete_outline"_s, color(colors::error), header, u"deleteButton"_s);
    remove->setToolTip(deleteTooltip);
    connect(remove, &QPushButton::clicked, this, [this, entryId] { confirmDelete(entryId); });
    row->addWidget(remove);
    return header;
}

void HistoryListPage::setUpWindow()
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window)
        return;
    window->setSize(kWindowSize);
    window->setMinimumSize(kMinimumSize);
    window->setMaximumSize(kMaximumSize);
    window->center();
    WindowManagerSetting::windowShowAndFocus();
}

void HistoryListPage::onWindowClose()
{
    if (!m_listening)
        return;
    if (WindowControl *window = WindowManagerSetting::window())
        window->removeListener(this);
    m_listening = false;
    // The window hides itself after its close event; the page keeps it open by showing it
    // again on the next turn of the event loop (the host has no close prevention).
    QTimer::singleShot(0, qApp, &WindowManagerSetting::windowShowAndFocus);
    if (m_hooks.goBack)
        m_hooks.goBack();
}

QWidget *HistoryListPage::textSection(const QString &icon, const QColor &accent,
                                      const QString &title, const QString &text,
                                      const std::optional<QString> &speakLanguage,
                                      const QString &languageName, QWidget *parent)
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
    column->addLayout(head);
    QLabel *body = selectableText(text, section);
    body->setObjectName(u"sectionText"_s);
    column->addWidget(body);
    auto *chips = new QHBoxLayout;
    if (speakLanguage && m_hooks.speak) {
        ActionButton *speak = chip(
                u"volume_up"_s, localizedText(u"speak"_s), accent,
                [this, text, language = *speakLanguage] { speakText(text, language); }, section);
        speak->setObjectName(u"speakChip"_s);
        chips->addWidget(speak);
    }
    ActionButton *copy = chip(
            u"content_copy"_s, localizedText(u"copy"_s), accent,
            [text] { Helper::copyToClipboard(text); }, section);
    copy->setObjectName(u"copyChip"_s);
    chips->addWidget(copy);
    chips->addStretch();
    column->addLayout(chips);
    return section;
}

QWidget *HistoryListPage::learningContent(const std::optional<WordDetail> &word,
                                          const std::optional<QString> &contextSummary,
                                          const QString &phoneticUs, const QString &phoneticUk,
                                          const QString &phonetic, QWidget *parent)
{
    using namespace theme;
    auto *box = new QWidget(parent);
    box->setObjectName(u"learningContent"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(box, "tint", u"warning"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(spacing::m, spacing::m, spacing::m, spacing::m);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcon::label(u"school"_s, color(colors::warning), 18, box));
    QLabel *badge = label(u"link"_s, box, u"learningModeBadge"_s);
    badge->setText(localizedText(u"learning"_s));
    head->addWidget(badge);
    head->addStretch();
    column->addLayout(head);
    QStringList phonetics;
    if (!phoneticUs.isEmpty())
        phonetics << u"US /"_s + phoneticUs + u'/';
    if (!phoneticUk.isEmpty())
        phonetics << u"UK /"_s + phoneticUk + u'/';
    if (phonetics.isEmpty() && !phonetic.isEmpty())
        phonetics << u'/' + phonetic + u'/';
    if (!phonetics.isEmpty()) {
        QLabel *line = label(u"secondary"_s, box, u"phonetics"_s);
        line->setText(phonetics.join(u"   "_s));
        column->addWidget(line);
    }
    if (word) {
        QLabel *headword = label(u"heading"_s, box, u"word"_s);
        headword->setText(word->word);
        column->addWidget(headword);
        for (const WordMeaning &meaning : word->meanings) {
            QLabel *usage = selectableText(
                    meaning.partOfSpeech + u"  "_s + meaning.usages.join(u"; "_s), box);
            column->addWidget(usage);
            for (const QString &example : meaning.examples) {
                QLabel *line = label(u"caption"_s, box);
                line->setText(u"• "_s + example);
                line->setWordWrap(true);
                column->addWidget(line);
            }
        }
    }
    if (contextSummary && !contextSummary->isEmpty()) {
        QLabel *summary = selectableText(*contextSummary, box);
        summary->setObjectName(u"contextSummary"_s);
        column->addWidget(summary);
    }
    return box;
}
