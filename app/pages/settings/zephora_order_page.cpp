/*
 * Shows the features of the Zephora action as a reorderable list, or an empty state when there are
 * none. The page works on its own copy of the list, read in the constructor and again after a
 * drop, and render() rebuilds the rows from that copy while fetching each feature's present record
 * from the registry. Switches and drops write to the FeatureManager, whose changed signal leads
 * back to render(). Row positions therefore refer to the page's copy and not to the registry's
 * list.
 */
#include "pages/settings/zephora_order_page.h"

#include "features/feature_manager.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/feature_row.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/reorderable_list.h"
#include "widgets/unified_settings_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One line of text cut with an ellipsis at the available width.
class ElidedLabel final : public QLabel
{
public:
    explicit ElidedLabel(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        // Together with minimumSizeHint() this lets a layout squeeze the label below the width of
        // its text; QLabel would otherwise ask for the full line.
        setMinimumWidth(1);
        // The tooltip carries the whole text, since the painted one may be cut.
        setToolTip(text);
    }
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting altogether. The cut is worked out from the present width at each
    // paint, so it follows a resize, and text() still returns the full string.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

} // namespace

// The empty state is built in the initializer list, so its labels exist before retranslate() fills
// them. The features are read there too, ahead of the first render().
ZephoraPage::ZephoraPage(FeatureManager &features, QWidget *parent)
    : QWidget(parent)
    , m_features(features)
    , m_zephoraFeatures(features.getZephoraFeatures())
    , m_title(new UnifiedPageTitle({}, {}))
    , m_body(new QStackedWidget)
    , m_list(new ReorderableList)
    , m_emptyState(buildEmptyState())
{
    AppTheme::setVariant(this, "surface", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    const int inset = UnifiedSettingsContainer::kInset;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    layout->addWidget(m_title);

    // The list scrolls by itself when it is taller than the page.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    AppTheme::setVariant(scroll, "settings", u"clear"_s);
    AppTheme::setVariant(scroll->viewport(), "settings", u"clear"_s);
    auto *listHolder = new QWidget;
    AppTheme::setVariant(listHolder, "settings", u"clear"_s);
    auto *listColumn = new QVBoxLayout(listHolder);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    listColumn->addWidget(m_list);
    // The stretch takes the spare height, which keeps a short list at the top of the page.
    listColumn->addStretch(1);
    scroll->setWidget(listHolder);
    // Must be the first page of the stack: render() reaches the list as widget(0).
    m_body->addWidget(scroll);
    m_body->addWidget(m_emptyState);
    layout->addWidget(m_body, 1);

    connect(m_list, &ReorderableList::reordered, this, &ZephoraPage::reorder);
    connect(&m_features, &FeatureManager::changed, this, &ZephoraPage::render);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &ZephoraPage::retranslate);
    retranslate();
    render();
}

// Exchanges the ranks of two features; the rows between them keep theirs. The list is read again
// and redrawn even when the indexes are out of range, so the rows match the registry's order after
// any drop.
void ZephoraPage::reorder(int oldIndex, int newIndex)
{
    // The positions are those of the list the user sees, which may still hold features switched
    // off since it was read: the registry's own list would name other features at them.
    if (oldIndex < newIndex)
        --newIndex;
    if (oldIndex >= 0 && oldIndex < m_zephoraFeatures.size() && newIndex >= 0
        && newIndex < m_zephoraFeatures.size()) {
        // Both keys are taken before the first update, because they must come from the order the
        // user saw.
        const FeatureKey moved = m_zephoraFeatures.at(oldIndex).key;
        const FeatureKey displaced = m_zephoraFeatures.at(newIndex).key;
        m_features.updateZephoraPriority(moved, newIndex);
        m_features.updateZephoraPriority(displaced, oldIndex);
    }
    m_zephoraFeatures = m_features.getZephoraFeatures();
    render();
}

Feature ZephoraPage::current(const Feature &listed) const
{
    // Falls back to the listed copy when the registry has no record for the key, so the row can
    // still be drawn.
    return m_features.getFeature(listed.key).value_or(listed);
}

void ZephoraPage::retranslate()
{
    m_title->setTexts(localizedText(u"zephora_settings"_s), localizedText(u"zephora_intro"_s));
    m_emptyTitle->setText(localizedText(u"no_zephora_features"_s));
    m_emptyHint->setText(localizedText(u"add_zephora_hint"_s));
    // Names and rule texts follow the registry's renamed records.
    render();
}

void ZephoraPage::render()
{
    // Builds new rows each time, so pointers to earlier rows must not be kept across a call.
    QList<QWidget *> items;
    for (qsizetype i = 0; i < m_zephoraFeatures.size(); ++i)
        items.append(buildFeatureItem(current(m_zephoraFeatures[i]), int(i)));
    m_list->setItems(items);
    m_body->setCurrentWidget(m_zephoraFeatures.isEmpty() ? m_emptyState : m_body->widget(0));
}

QWidget *ZephoraPage::buildFeatureItem(const Feature &feature, int position)
{
    // Positions count from 0 and the badge from 1, so the first row shows 1.
    auto *badge = new QLabel(QString::number(position + 1));
    badge->setObjectName(u"rankBadge"_s);
    badge->setFixedSize(28, 28);
    badge->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(badge, "settings", u"rankBadge"_s);
    auto *rule = new ElidedLabel(feature.zephoraRuleDescription.value_or(QString()), nullptr);
    const FeatureKey key = feature.key;
    // The key is captured by value because `feature` is a reference that ends with this call,
    // while the switch lives on.
    auto *toggle = new UnifiedSwitch(feature.isZephoraEnabled, [this, key](bool value) {
        m_features.toggleZephoraEnabled(key, value);
    });
    toggle->setObjectName(u"zephoraSwitch"_s);
    QFrame *item = buildFeatureRow(u"zephoraItem"_s, feature, feature.name, rule, toggle, badge,
                                   devicePixelRatioF());
    // The row is named after its feature key, replacing any name set by buildFeatureRow(), so a
    // row can be found by its feature.
    item->setObjectName(feature_key::name(feature.key));
    return item;
}

// Also sets m_emptyTitle and m_emptyHint, leaving them without text until retranslate() runs.
QWidget *ZephoraPage::buildEmptyState()
{
    auto *state = new QWidget;
    auto *column = new QVBoxLayout(state);
    column->addStretch(1);
    auto *bulb = new QLabel(state);
    bulb->setFixedSize(72, 72);
    bulb->setAlignment(Qt::AlignCenter);
    bulb->setPixmap(MaterialIcon::pixmap(u"lightbulb"_s, theme::colors::settingsAccent.light, 36,
                                         devicePixelRatioF()));
    AppTheme::setVariant(bulb, "settings", u"bulb"_s);
    column->addWidget(bulb, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_emptyTitle = new QLabel(state);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    QFont bold = m_emptyTitle->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_emptyTitle->setFont(bold);
    AppTheme::setVariant(m_emptyTitle, "settings", u"itemTitle"_s);
    column->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_emptyHint = new QLabel(state);
    m_emptyHint->setTextFormat(Qt::PlainText);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(m_emptyHint, "settings", u"subtitle"_s);
    column->addWidget(m_emptyHint);
    column->addStretch(1);
    return state;
}
