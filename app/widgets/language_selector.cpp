/*
 * Turns the language table into a flat list of entries and that into an item model, whose roles
 * carry the value, indent and separator mark for the delegate and the selection code. rebuild()
 * makes a fresh model and ends in selectValue(), which looks for the row matching m_value. A
 * user's pick goes to m_onChanged without changing m_value, so the caller has to hand it back
 * through setValue(), or the next rebuild selects the old value again. The static builders produce
 * plain entries and need no widget.
 */
#include "widgets/language_selector.h"

#include "models/language_data.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

constexpr int kValueRole = Qt::UserRole + 1;
constexpr int kIndentRole = Qt::UserRole + 2;

// Indents a row by its indent role; the combo box itself shows the text unindented.
class IndentDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // rebuild() puts this mark on the divider's item, and QComboBox::insertSeparator() uses
        // the same one. sizeHint() must test for it too.
        if (index.data(Qt::AccessibleDescriptionRole).toString() == u"separator"_s) {
            const int y = option.rect.center().y();
            painter->save();
            painter->setPen(theme::color(theme::colors::border));
            painter->drawLine(option.rect.left() + 8, y, option.rect.right() - 8, y);
            painter->restore();
            return;
        }
        // The option is const, so a copy is shifted. Only the left edge moves: with an indent of
        // 16, a row from 0 to 200 is painted from 16 to 200, highlight included.
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(index.data(kIndentRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(Qt::AccessibleDescriptionRole).toString() == u"separator"_s)
            return {0, 9};
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(kIndentRole).toInt();
        // The constructor divides by this same 28 to get the number of visible rows.
        size.setHeight(std::max(size.height(), 28));
        return size;
    }
};

// The common languages grouped by letter; letters without any are skipped.
QList<LanguageSelector::Entry> groupedLanguages(const QString &headerPrefix, int indent)
{
    using Entry = LanguageSelector::Entry;
    QList<Entry> entries;
    for (const QString &letter : LanguageData::getFirstLetters()) {
        const QList<Language> languages = LanguageData::getCommonLanguagesByFirstLetter(letter);
        if (languages.isEmpty())
            continue;
        // The letter is the text, while the value carries the prefix, so the two list forms can
        // mark their headers differently.
        entries.append({Entry::Kind::header, headerPrefix + letter, letter, 0});
        for (const Language &language : languages) {
            const QString name = language.name().toString();
            entries.append({Entry::Kind::language, name, name, indent});
        }
    }
    return entries;
}

} // namespace

LanguageSelector::LanguageSelector(std::optional<QString> value,
                                   std::function<void(std::optional<QString>)> onChanged,
                                   const QString &autoLabel, QWidget *parent)
    : QComboBox(parent)
    , m_value(std::move(value))
    , m_onChanged(std::move(onChanged))
    , m_autoLabel(autoLabel)
{
    AppTheme::setVariant(this, "selector", u"language"_s);
    setFixedHeight(kHeight);
    // Its blue edge marks the keyboard's focus; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setPlaceholderText(hintText());
    // Integer division: 400 / 28 gives 14 rows.
    setMaxVisibleItems(kListMaximumHeight / 28);
    auto *list = new QListView(this);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setItemDelegate(new IndentDelegate(list));
    setView(list);
    // After setView(), which sets up the list's scroll bars anew.
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(list->itemDelegate());
    view()->setMaximumHeight(kListMaximumHeight);
    // activated comes only from the user's choice, not from setCurrentIndex(), which is why
    // setting the value does not reach m_onChanged.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QModelIndex row = model()->index(index, 0);
        // Headers and the divider carry no value a caller could use.
        if (!(model()->flags(row) & Qt::ItemIsSelectable))
            return;
        const QString chosen = row.data(kValueRole).toString();
        if (m_onChanged)
            m_onChanged(chosen);
    });
    rebuild();
}

void LanguageSelector::showPopup()
{
    QComboBox::showPopup();
    // Qt opens the list at least as wide as the selector; the list is narrower, and a box of the
    // selector's width would show a white margin beside it over the page.
    QWidget *box = view()->window();
    // The base call has already created and placed the list's window, so only its width is
    // replaced. The test keeps the selector's own window from being resized if the view still sits
    // in it.
    if (box != window())
        box->setGeometry(box->x(), box->y(), kListWidth, box->height());
}

QString LanguageSelector::hintText()
{
    return u"选择语言"_s;
}

void LanguageSelector::setValue(std::optional<QString> value)
{
    m_value = std::move(value);
    selectValue();
}

void LanguageSelector::setAutoLabel(const QString &autoLabel)
{
    if (autoLabel == m_autoLabel)
        return;
    // The automatic entry's value is its label, so an m_value holding the old label no longer
    // matches that entry; the caller passes the new label with setValue().
    m_autoLabel = autoLabel;
    rebuild();
}

QString LanguageSelector::shownText() const
{
    // The index is -1 when there is no value or no selectable row has it.
    return currentIndex() < 0 ? placeholderText() : currentText();
}

QList<LanguageSelector::Entry> LanguageSelector::buildLanguageItems(const QString &autoLabel)
{
    QList<Entry> entries{{Entry::Kind::automatic, autoLabel, autoLabel, 0},
                         {Entry::Kind::divider, u"separator"_s, QString(), 0}};
    entries.append(groupedLanguages(QString(), kLanguageIndent));
    return entries;
}

QList<LanguageSelector::Entry> LanguageSelector::buildPopupItems(const QString &autoLabel)
{
    QList<Entry> entries{{Entry::Kind::automatic, autoLabel, autoLabel, 0}};
    entries.append(groupedLanguages(u"__header__"_s, kPopupLanguageIndent));
    return entries;
}

QString LanguageSelector::popupShownValue(const std::optional<QString> &value,
                                          const QString &autoLabel)
{
    if (!value)
        return autoLabel;
    // A value that is not in the table, such as one stored earlier, falls back to the automatic
    // label.
    for (const Entry &entry : buildPopupItems(autoLabel)) {
        if (entry.value == *value)
            return *value;
    }
    return autoLabel;
}

void LanguageSelector::rebuild()
{
    // Setting a model moves the current index by itself; blocking keeps listeners from hearing
    // that passing state.
    const QSignalBlocker blocker(this);
    // The parent matters: QComboBox deletes a replaced model only when it is that model's parent.
    auto *items = new QStandardItemModel(this);
    for (const Entry &entry : buildLanguageItems(m_autoLabel)) {
        auto *item = new QStandardItem(entry.text);
        item->setData(entry.value, kValueRole);
        item->setData(entry.indent, kIndentRole);
        switch (entry.kind) {
        case Entry::Kind::automatic:
        case Entry::Kind::language:
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            break;
        case Entry::Kind::header: {
            QFont bold = font();
            bold.setBold(true);
            item->setFont(bold);
            // Without flags the row can be neither picked nor reached with the keyboard.
            item->setFlags(Qt::NoItemFlags);
            break;
        }
        case Entry::Kind::divider:
            item->setFlags(Qt::NoItemFlags);
            item->setData(u"separator"_s, Qt::AccessibleDescriptionRole);
            break;
        }
        items->appendRow(item);
    }
    setModel(items); // deletes the previous model, which the selector owns
    selectValue();
}

void LanguageSelector::selectValue()
{
    const QSignalBlocker blocker(this);
    int found = -1;
    if (m_value) {
        for (int row = 0; row < count(); ++row) {
            const QModelIndex index = model()->index(row, 0);
            // The flag test is needed because headers have values too: a value "A" must not select
            // the header of that letter.
            if ((model()->flags(index) & Qt::ItemIsSelectable)
                && index.data(kValueRole).toString() == *m_value) {
                found = row;
                break;
            }
        }
    }
    // -1 clears the selection, so the placeholder shows instead of a stale language.
    setCurrentIndex(found);
}
