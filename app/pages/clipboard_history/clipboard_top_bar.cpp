/*
 * Builds the bar's widgets and passes what the user does with them on to the holder. The filter
 * chips and the search box share one place in the layout, and render() shows one of them and
 * redraws labels, icons and colours from the holder's values. It runs after each change made here
 * and on the holder's changed signal. The bar itself remembers just two things: whether the search
 * box is open and whether the range picker is. A custom range goes from the dialog through
 * applyCustomRange and customBounds to the holder, while the other ranges go there straight from
 * the menu.
 */
#include "pages/clipboard_history/clipboard_top_bar.h"

#include "i18n/translation_lookup.h"
#include "providers/clipboard_history_provider.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/unified_settings_controls.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace clipboard_history;

namespace {

constexpr int kInset = 20;
constexpr int kChipHeight = 32;
constexpr int kMenuOffset = 40; // a filter's menu opens this far below the chip
const QColor kHeartRed(0xFF4D4F);
const QColor kChipFill(0xF1F3F6);

// Makes one filter chip without text or icon, which render() fills in.
QToolButton *chip(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedHeight(kChipHeight);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    // An auto-raised button draws no panel while idle, so the chip's ground comes from this fill
    // with the palette's Button colour.
    button->setAutoFillBackground(true);
    QPalette colors = button->palette();
    colors.setColor(QPalette::Button, kChipFill);
    colors.setColor(QPalette::ButtonText, theme::color(theme::colors::textPrimary));
    button->setPalette(colors);
    return button;
}

// The custom range: two days between 1 January 2020 and today, in a dialog of the program's own
// kind, its texts in the interface language.
struct RangePicker
{
    // Plain pointers that own nothing. The edits are read when the dialog is accepted, so they
    // must still exist at that moment.
    UnifiedDialog *dialog;
    QDateEdit *first;
    QDateEdit *last;
};

// Builds the dialog but neither opens it nor acts on its answer, which is left to showRangePicker.
// `today` is both the latest day that can be picked and the first value of both fields.
RangePicker makeRangePicker(QDate today, const DateBounds &current, QWidget *parent)
{
    auto *title = new QLabel(localizedText(u"custom"_s));
    title->setObjectName(u"dateRangeTitle"_s);
    AppTheme::setVariant(title, "settings", u"dialogTitle"_s);
    auto *fields = new QWidget;
    auto *form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(theme::spacing::m);
    form->setVerticalSpacing(theme::spacing::s);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The dialog stays null until the fields and buttons it is constructed from exist.
    RangePicker picker{nullptr, new QDateEdit(fields), new QDateEdit(fields)};
    picker.first->setObjectName(u"rangeStart"_s);
    picker.last->setObjectName(u"rangeEnd"_s);
    for (QDateEdit *edit : {picker.first, picker.last}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"yyyy-MM-dd"_s);
        // The allowed range is set before any date, so that the dates set below are held to it.
        edit->setDateRange(QDate(2020, 1, 1), today);
        edit->setDate(today);
        edit->setMinimumHeight(kChipHeight);
    }
    // The range in force: its end is the midnight after its last day.
    if (current.start && current.end) {
        picker.first->setDate(current.start->date());
        // Undoes the extra day of customBounds: for 1 to 3 May the stored end is 4 May 00:00, one
        // second less is 3 May 23:59:59, and the field shows 3 May.
        picker.last->setDate(current.end->addSecs(-1).date());
    }
    form->addRow(localizedText(u"start_date"_s), picker.first);
    form->addRow(localizedText(u"end_date"_s), picker.last);

    auto *cancel = new QPushButton(localizedText(u"cancel"_s));
    cancel->setObjectName(u"rangeCancel"_s);
    AppTheme::setVariant(cancel, "buttonType", u"text"_s);
    auto *confirm = new QPushButton(localizedText(u"ok"_s));
    confirm->setObjectName(u"rangeConfirm"_s);
    AppTheme::setVariant(confirm, "buttonType", u"primary"_s);
    // Enter confirms the dialog.
    confirm->setDefault(true);
    for (QPushButton *button : {cancel, confirm}) {
        button->setMinimumHeight(kChipHeight);
        button->setCursor(Qt::PointingHandCursor);
    }
    picker.dialog = new UnifiedDialog(title, fields, {cancel, confirm}, parent);
    picker.dialog->setObjectName(u"dateRangePicker"_s);
    // Frameless, but the window manager and assistive tools still name it.
    picker.dialog->setWindowTitle(title->text());
    QObject::connect(cancel, &QPushButton::clicked, picker.dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, picker.dialog, &QDialog::accept);
    return picker;
}

} // namespace

// The holder and the clock are kept by reference and must outlive the bar. The order of the body
// matters: the widgets come first, the search text is restored before its signal is connected, and
// the first render comes last because it touches the chips, the search box and the favorites
// button.
ClipboardTopBar::ClipboardTopBar(ClipboardHistoryProvider &history, Clock &clock,
                                 std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_history(history)
    , m_clock(clock)
{
    setObjectName(u"topBar"_s);
    setFixedHeight(kHeight);
    auto *bar = new QHBoxLayout(this);
    bar->setContentsMargins(kInset, 0, kInset, 0);
    bar->setSpacing(theme::spacing::s);

    m_filters = new QWidget(this);
    auto *filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(theme::spacing::s);
    m_timeButton = chip(u"timeFilter"_s, m_filters);
    m_typeButton = chip(u"typeFilter"_s, m_filters);
    connect(m_timeButton, &QToolButton::clicked, this, &ClipboardTopBar::showTimeMenu);
    connect(m_typeButton, &QToolButton::clicked, this, &ClipboardTopBar::showTypeMenu);
    filters->addWidget(m_timeButton);
    filters->addWidget(m_typeButton);
    filters->addStretch();
    // The chips and the search box both have stretch 1, and render() hides one of them, so the
    // other fills the room left of the buttons.
    bar->addWidget(m_filters, 1);

    m_searchBox = new QWidget(this);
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

    // A search left in force when the page was last shown comes back with its field.
    m_searching = !m_history.searchQuery().isEmpty();
    // Set before textChanged is connected, so that restoring the text does not start a search.
    m_searchField->setText(m_history.searchQuery());
    // Every change searches at once; Enter searches the same text again.
    connect(m_searchField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_history.search(text.trimmed()); });
    // Enter does not change the text, so textChanged would not report it.
    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { m_history.search(m_searchField->text().trimmed()); });
    connect(m_searchClose, &QToolButton::clicked, this, &ClipboardTopBar::closeSearch);

    const QColor grey = theme::color(theme::colors::textSecondary);
    m_searchButton = new ActionButton(
            u"search"_s, std::nullopt, [this] { openSearch(); }, false, grey, this);
    m_searchButton->setObjectName(u"searchButton"_s);
    // The new value is the opposite of what the holder has at the click, not of a flag kept here,
    // so the button cannot drift from it.
    m_favoritesButton = new ActionButton(
            u"favorite_border"_s, std::nullopt,
            [this] { m_history.toggleShowFavoritesOnly(!m_history.showFavoritesOnly()); }, false,
            grey, this);
    m_favoritesButton->setObjectName(u"favoritesOnlyButton"_s);
    m_closeButton = new ActionButton(u"close"_s, std::nullopt, std::move(close), false, grey, this);
    m_closeButton->setObjectName(u"closeButton"_s);
    bar->addWidget(m_searchButton);
    bar->addWidget(m_favoritesButton);
    bar->addWidget(m_closeButton);

    // The heart follows the holder, also when the empty state's button turned it off.
    connect(&m_history, &ClipboardHistoryProvider::changed, this, &ClipboardTopBar::render);
    // Fills in the texts and ends in the first render(), which needs the buttons created above.
    retranslate();
}

QString ClipboardTopBar::timeRangeLabel() const
{
    // While the picker is open its range is not in force yet, so the flag goes before the holder:
    // with "today" in force the label turns to "custom", and back to "today" if the dialog is
    // dismissed.
    return localizedText(timeRangeKey(m_pickingRange ? TimeRange::custom : m_history.timeRange()));
}

std::optional<ContentType> ClipboardTopBar::chosenType() const
{
    return m_history.filters().contentType;
}

// Sets the texts that depend on the language alone; those that also depend on the filters come
// from render(). The menus and the range dialog are built at each opening and look up their texts
// then.
void ClipboardTopBar::retranslate()
{
    m_searchField->setPlaceholderText(localizedText(u"search_clipboard_history"_s));
    m_timeButton->setToolTip(localizedText(u"time_filter"_s));
    m_typeButton->setToolTip(localizedText(u"type_filter"_s));
    render();
}

// Can run at any time and any number of times: it calls none of the holder's filter or search
// methods, so the changed signal can trigger it without a loop. It leaves the search field's text
// alone too. The holder is given the trimmed text, and writing that back would remove a space the
// user has just typed.
void ClipboardTopBar::render()
{
    m_filters->setVisible(!m_searching);
    m_searchBox->setVisible(m_searching);
    m_timeButton->setIcon(
            MaterialIcon::icon(u"schedule"_s, theme::color(theme::colors::textSecondary)));
    m_timeButton->setText(timeRangeLabel() + u" ▾"_s);
    const TypeLook look = typeLook(chosenType());
    m_typeButton->setText(localizedText(look.nameKey) + u" ▾"_s);
    // Both may read "all": a screen reader names the filter too.
    m_timeButton->setAccessibleName(localizedText(u"time_filter"_s) + u": "_s + timeRangeLabel());
    m_typeButton->setAccessibleName(localizedText(u"type_filter"_s) + u": "_s
                                    + localizedText(look.nameKey));
    m_typeButton->setIcon(MaterialIcon::icon(look.icon, look.color));
    const bool favorites = m_history.showFavoritesOnly();
    // Shape and colour change together: a filled red heart when on, a grey outline when off.
    m_favoritesButton->setIconName(favorites ? u"favorite"_s : u"favorite_border"_s);
    m_favoritesButton->setColor(favorites ? kHeartRed : theme::color(theme::colors::textSecondary));
}

void ClipboardTopBar::openSearch()
{
    m_searching = true;
    // Shows the search box first, so that the field is visible when it gets the focus.
    render();
    m_searchField->setFocus();
}

void ClipboardTopBar::closeSearch()
{
    // The field is emptied silently, so the holder hears of the end of the search once, through
    // clearSearch().
    leaveSearch();
    m_history.clearSearch();
}

void ClipboardTopBar::leaveSearch()
{
    {
        // Without the blocker, clearing the field would send an empty search to the holder,
        // although ending the search there is the caller's part. The inner scope lets signals
        // through again before render().
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
    }
    m_searching = false;
    render();
}

void ClipboardTopBar::chooseType(std::optional<ContentType> type)
{
    m_history.filterByContentType(type);
    // Called directly, so that the chip is right without waiting for the holder's signal.
    render();
}

void ClipboardTopBar::chooseTimeRange(TimeRange range)
{
    // "custom" says nothing about its days, so it is not handed to the holder here. The range in
    // force changes only once the dialog is accepted.
    if (range == TimeRange::custom) {
        showRangePicker();
        return;
    }
    m_history.filterByTimeRange(range);
    render();
}

// Expects `first` not to be after `last`, since neither this method nor customBounds swaps them;
// the picker puts them in order before it calls.
void ClipboardTopBar::applyCustomRange(QDate first, QDate last)
{
    const DateBounds bounds = customBounds(first, last);
    m_history.filterByTimeRange(bounds.start, bounds.end);
    render();
}

void ClipboardTopBar::showRangePicker()
{
    // Empty bounds leave both fields of the picker on today.
    const DateBounds current = m_history.timeRange() == TimeRange::custom
            ? DateBounds{m_history.filters().startDate, m_history.filters().endDate}
            : DateBounds{};
    const RangePicker picker = makeRangePicker(m_clock.now().toLocalTime().date(), current, this);
    // A new dialog is built each time, so a closed one deletes itself instead of piling up under
    // the bar.
    picker.dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Set before render(), which reads it through timeRangeLabel(). The finished signal clears it
    // again, whether the dialog was confirmed or dismissed.
    m_pickingRange = true;
    render();
    connect(picker.dialog, &QDialog::accepted, this,
            [this, first = picker.first, last = picker.last] {
                // The two fields do not limit each other, so the days may come in reverse: 10 May
                // and 3 May are applied as 3 to 10 May.
                applyCustomRange(std::min(first->date(), last->date()),
                                 std::max(first->date(), last->date()));
            });
    // Dismissed, the range in force stays and the label names it again.
    connect(picker.dialog, &QDialog::finished, this, [this] {
        m_pickingRange = false;
        render();
    });
    // open() returns at once. That is why the handlers above hold copies of the edit pointers:
    // `picker` is gone by the time they run.
    picker.dialog->open();
}

void ClipboardTopBar::showTimeMenu()
{
    // A popup, not a nested event loop: the page may go while the menu is open.
    auto *menu = new QMenu(this);
    menu->setObjectName(u"timeMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (TimeRange range : kTimeRanges) {
        QAction *action = menu->addAction(localizedText(timeRangeKey(range)));
        // `range` is captured by value, as the action fires long after the loop has ended.
        connect(action, &QAction::triggered, this, [this, range] { chooseTimeRange(range); });
    }
    // popup() wants screen coordinates. The chip is 32 px high and the menu starts 40 px below its
    // top, which leaves a gap of 8 px.
    menu->popup(m_timeButton->mapToGlobal(QPoint(0, kMenuOffset)));
}

void ClipboardTopBar::showTypeMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"typeMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The empty value stands for all types and comes first; chooseType passes it on to the holder
    // like the others.
    const std::optional<ContentType> types[] = {std::nullopt,       ContentType::text,
                                                ContentType::code,  ContentType::link,
                                                ContentType::image, ContentType::file};
    for (const std::optional<ContentType> &type : types) {
        const TypeLook look = typeLook(type);
        QAction *action = menu->addAction(MaterialIcon::icon(look.icon, look.color),
                                          localizedText(look.nameKey));
        // `type` refers to an element of the local array, but the capture copies the value, so it
        // stays valid once this method has returned.
        connect(action, &QAction::triggered, this, [this, type] { chooseType(type); });
    }
    menu->popup(m_typeButton->mapToGlobal(QPoint(0, kMenuOffset)));
}

void ClipboardTopBar::paintEvent(QPaintEvent *)
{
    // White, with a faint shadow underneath.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The shadow takes the last pixel row inside the bar: at the fixed height of 56 that is row
    // 55.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::shadow());
}
