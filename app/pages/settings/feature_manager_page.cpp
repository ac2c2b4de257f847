/*
 * Shows the features of the FeatureManager as one wide card for Zephora and a grid of cards for
 * the others. A switch passes its change to the manager, whose changed signal leads back to
 * render. That either updates the existing cards in place or, when their fixed contents differ,
 * builds a new body. m_cards holds the controls of the present body for these updates and must be
 * refilled with each build. The settings of quick search are loaded from the database and open in
 * a dialog of their own.
 */
#include "pages/settings/feature_manager_page.h"

#include "db/setting_db.h"
#include "db/setting_db_records.h"
#include "features/feature_manager.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/feature_row.h"
#include "pages/settings/quick_search_dialog.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/release_later.h"
#include "widgets/unified_settings_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A label of at most `lines` lines at its width: lines break between words (Chinese between
// characters) and the last one is cut with an ellipsis when the text goes on. Its font is set
// directly, so that it measures with the font it paints with.
class ElidedLinesLabel final : public QLabel
{
public:
    // Takes the width it is given and never asks for more, whatever its text. The height is fixed
    // for the full number of lines, so a short description takes as much room as a long one and
    // the rows of neighbouring cards line up.
    ElidedLinesLabel(QString text, int lines, int pixelSize, bool bold, QWidget *parent)
        : QLabel(parent)
        , m_full(std::move(text))
        , m_lines(lines)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(m_full);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QFont font = this->font();
        font.setPixelSize(pixelSize);
        if (bold)
            font.setWeight(QFont::Bold);
        setFont(font);
        setFixedHeight(QFontMetrics(font).lineSpacing() * m_lines + 2);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Returns at most `lines` strings. With 2 lines, the first is taken as the layout breaks it;
    // at the second, shown already holds 1 entry, which equals lines - 1, so all the remaining
    // text is cut to the width and the loop ends. With 1 line this happens at once. An empty width
    // or a long word is covered by breaking anywhere if need be.
    static QStringList wrap(const QString &text, const QFont &font, int width, int lines)
    {
        QStringList shown;
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line is read: only then does the layout know where
            // the line ends.
            line.setLineWidth(width);
            if (shown.size() == lines - 1) {
                // Everything from here to the end of the text, not just this line, so that the
                // ellipsis appears exactly when something is left out. simplified() turns line
                // breaks into spaces, which keeps it a single line.
                const QString rest = text.mid(line.textStart());
                shown.append(
                        QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
                break;
            }
            shown.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return shown;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Wraps the full text again, not the text shown, so words cut earlier come back when the
        // label grows. The new text cannot cause another resize, as the height is fixed and the
        // width ignores it.
        setText(wrap(m_full, font(), contentsRect().width(), m_lines).join(u'\n'));
    }

private:
    QString m_full;
    int m_lines;
};

// The grid of feature cards: three equal columns whose cells are as high as they are wide.
class SquareGrid final : public QWidget
{
public:
    using QWidget::QWidget;

    QList<QWidget *> cells;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int side =
                (width() - (FeatureManagerPage::kColumns - 1) * FeatureManagerPage::kGridSpacing)
                / FeatureManagerPage::kColumns;
        for (QWidget *cell : std::as_const(cells))
            cell->setFixedHeight(std::max(side, cell->minimumSizeHint().height()));
    }
};

// What a card is built from: a change of these builds the cards again, any other is shown in
// place.
QStringList builtFrom(const Feature &feature)
{
    // The enabled, Zephora and menu-bar states are left out on purpose of the comparison: if they
    // counted, each click on a switch would rebuild the page, including that switch.
    return {QString::number(int(feature.key)), feature.name, feature.description, feature.icon,
            feature.isSupportZephora ? u"1"_s : u"0"_s};
}

// The glyph takes 11/20 of the tile, in whole pixels: 26 in a tile of 48 and 22 in one of 40. A
// feature without an icon gets the extension glyph.
QLabel *iconTile(const QString &icon, const QColor &glyph, const QColor &fill, int size,
                 QWidget *parent)
{
    auto *tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcon::pixmap(icon.isEmpty() ? u"extension"_s : icon, glyph,
                                         size * 11 / 20, parent->devicePixelRatioF()));
    tile->setStyleSheet(
            u"QLabel { background: %1; border-radius: 10px; }"_s.arg(theme::cssColor(fill)));
    return tile;
}

// The switch of the card's inner rows.
UnifiedSwitch *smallSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
{
    auto *control = new UnifiedSwitch(value, std::move(onChanged), false, parent);
    return control;
}

} // namespace

FeatureManagerPage::FeatureManagerPage(FeatureManager &features, SettingDb &settings,
                                       QWidget *parent)
    : QWidget(parent)
    , m_features(features)
    , m_settings(settings)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *container = new UnifiedSettingsContainer;
    root->addWidget(container);
    container->column()->addWidget(
            new UnifiedPageTitle(localizedText(u"feature_management_center"_s),
                                 localizedText(u"feature_management_desc"_s)));
    // The holder keeps a fixed place between the title and the stretch, so build can swap the body
    // inside it without disturbing the rest of the page.
    auto *holder = new QWidget;
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 0, 0, 0);
    container->column()->addWidget(holder);
    container->column()->addStretch(1);
    connect(&m_features, &FeatureManager::changed, this, &FeatureManagerPage::render);
    // The signal reports later changes only; the first content has to be made here.
    render();
}

FeatureManagerPage::~FeatureManagerPage() = default;

// Gives the controls that the user can reach at present: those in hidden rows and a hidden gear
// come back as null, and an unknown key gives an empty set. isHidden() tells what was hidden
// explicitly, so the answer is the same before the page itself is on screen.
FeatureCardControls FeatureManagerPage::controls(FeatureKey key) const
{
    const auto parts = m_cards.constFind(key);
    if (parts == m_cards.cend())
        return {};
    FeatureCardControls shown = parts->controls;
    if (parts->rows && parts->rows->isHidden()) {
        shown.zephora = nullptr;
        shown.menuBar = nullptr;
    }
    if (shown.settings && shown.settings->isHidden())
        shown.settings = nullptr;
    return shown;
}

void FeatureManagerPage::render()
{
    // The Zephora card first, then the grid: every feature but Zephora, in list order.
    const QList<Feature> &features = m_features.features();
    QList<Feature> shown;
    if (!features.isEmpty()) {
        auto zephora = std::find_if(features.begin(), features.end(),
                                    [](const Feature &f) { return f.key == FeatureKey::zephora; });
        shown.append(zephora != features.end() ? *zephora : features.first());
    }
    for (const Feature &feature : features) {
        if (feature.key != FeatureKey::zephora)
            shown.append(feature);
    }
    QList<QStringList> built;
    for (const Feature &feature : std::as_const(shown))
        built.append(builtFrom(feature));
    // The lists are compared in order, so a moved, added or removed feature also leads to a new
    // build. After a mere toggle they are equal, and the existing widgets are kept.
    if (!m_body || built != m_built) {
        build(shown);
        m_built = built;
        return;
    }
    if (!shown.isEmpty()) {
        if (const QPointer<UnifiedSwitch> &zephora =
                    m_cards.value(FeatureKey::zephora).controls.enabled)
            zephora->setValue(shown.first().isEnabled);
    }
    // Starts at 1 because entry 0 belongs to the wide card at the top, which has just been
    // handled.
    for (qsizetype i = 1; i < shown.size(); ++i)
        update(shown.at(i));
}

// Brings one card in line with its feature. For a key without a card, value() gives empty parts,
// and each test below then skips its control.
void FeatureManagerPage::update(const Feature &feature)
{
    const CardParts parts = m_cards.value(feature.key);
    if (parts.controls.enabled)
        parts.controls.enabled->setValue(feature.isEnabled);
    if (parts.controls.settings)
        parts.controls.settings->setVisible(feature.isEnabled);
    if (parts.controls.zephora)
        parts.controls.zephora->setValue(feature.isZephoraEnabled);
    if (parts.controls.menuBar)
        parts.controls.menuBar->setValue(feature.isShowInMenuBar);
    if (parts.rows)
        parts.rows->setVisible(feature.isEnabled);
}

void FeatureManagerPage::build(const QList<Feature> &shown)
{
    // A switch that changed the registry may still be handling its click: the old body goes later.
    if (m_body) {
        widgets::releaseLater(m_body, m_column);
    }
    // These entries point into the old body, so they go before the new cards register themselves.
    m_cards.clear();
    m_gridOrder.clear();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!shown.isEmpty()) {
        column->addWidget(new UnifiedSectionTitle(localizedText(u"zephora_feature"_s)));
        column->addWidget(buildZephoraCard(shown.first()));
    }
    column->addWidget(new UnifiedSectionTitle(localizedText(u"app_features"_s)));
    // The wide card has used up the first entry. With no features at all mid(1) is empty, and the
    // section has a title and an empty grid.
    column->addWidget(buildFeaturesGrid(shown.mid(1)));
    m_column->addWidget(body);
    m_body = body;
}

QWidget *FeatureManagerPage::buildZephoraCard(const Feature &feature)
{
    auto *card = new QWidget;
    card->setObjectName(u"zephoraCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, so the border and background do not pass on to the labels
    // inside it.
    card->setStyleSheet(
            u"QWidget#zephoraCard { background: %1; border: 1px solid %2;"
            " border-radius: 12px; }"_s.arg(theme::cssColor(theme::colors::infoTint.light),
                                            theme::cssColor(theme::colors::infoBorder.light)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    row->addWidget(
            iconTile(feature.icon, Qt::white, theme::colors::settingsAccent.light, 48, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(
            featureTextLabel(feature.name, 16, theme::colors::textPrimary.light, true, card));
    auto *badge = new QLabel(localizedText(u"recommended"_s), card);
    badge->setStyleSheet(u"QLabel { color: #FFFFFF; background: %1; border-radius: 4px;"
                         " padding: 1px 6px; font-size: 11px; }"_s.arg(
                                 theme::cssColor(theme::colors::settingsAccent.light)));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QLabel *description = featureTextLabel(feature.description, 13,
                                           theme::colors::textSecondary.light, false, card);
    description->setWordWrap(true);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    // The click only changes the registry. Once that reports a change, render sets the switch from
    // the stored value.
    auto *enabled = new UnifiedSwitch(feature.isEnabled, [this](bool value) {
        m_features.toggleFeatureEnabled(FeatureKey::zephora, value);
    });
    row->addWidget(enabled, 0, Qt::AlignVCenter);
    // The space below belongs to a wrapper: as a margin of the card's own layout it would lie
    // inside the border.
    auto *spaced = new QWidget;
    auto *spacedColumn = new QVBoxLayout(spaced);
    spacedColumn->setContentsMargins(0, 0, 0, UnifiedSettingsCard::kSpaceBelow);
    spacedColumn->addWidget(card);
    // Only the card and its main switch are registered. The empty remainder makes controls() and
    // update treat this card like one without a gear or inner rows.
    m_cards.insert(FeatureKey::zephora, {{card, enabled, {}, {}, {}}, {}});
    return spaced;
}

QWidget *FeatureManagerPage::buildFeaturesGrid(const QList<Feature> &features)
{
    auto *grid = new SquareGrid;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGridSpacing);
    // Equal stretches divide the width evenly, also when the last row is not full.
    for (int column = 0; column < kColumns; ++column)
        layout->setColumnStretch(column, 1);
    for (qsizetype i = 0; i < features.size(); ++i) {
        // Fills the grid row by row: with three columns, the feature at index 4 lands in row 1,
        // column 1, both counted from 0.
        layout->addWidget(buildFeatureCard(features.at(i)), int(i / kColumns), int(i % kColumns));
        m_gridOrder.append(features.at(i).key);
    }
    return grid;
}

QWidget *FeatureManagerPage::buildFeatureCard(const Feature &feature)
{
    // The handlers below capture the key and not the feature, which is a reference that may have
    // ended by the time of a click.
    const FeatureKey key = feature.key;
    auto *card = new QWidget;
    card->setObjectName(u"featureCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
            u"QWidget#featureCard { background: #FFFFFF; border: 1px solid %1;"
            " border-radius: 12px; }"_s.arg(theme::cssColor(theme::colors::border.light)));
    card->setMinimumWidth(160);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    CardParts parts;
    // controls refers into parts, so what is set through it is part of the copy that m_cards
    // receives at the end.
    FeatureCardControls &controls = parts.controls;
    controls.card = card;
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(iconTile(feature.icon, theme::colors::settingsAccent.light,
                            theme::colors::settingsAccentTint.light, 40, card));
    top->addStretch(1);
    // Quick search is the one feature here with settings of its own, so the other cards leave
    // controls.settings null.
    if (key == FeatureKey::quickSearch) {
        auto *gear = new QToolButton(card);
        gear->setAutoRaise(true);
        gear->setCursor(Qt::PointingHandCursor);
        gear->setIcon(MaterialIcon::icon(u"settings"_s, theme::colors::textSecondary.light));
        gear->setIconSize(QSize(18, 18));
        connect(gear, &QToolButton::clicked, this,
                &FeatureManagerPage::showQuickSearchSettingsDialog);
        top->addWidget(gear);
        controls.settings = gear;
    }
    controls.enabled = new UnifiedSwitch(feature.isEnabled, [this, key](bool value) {
        m_features.toggleFeatureEnabled(key, value);
    });
    top->addWidget(controls.enabled);
    column->addLayout(top);

    auto *name = new ElidedLinesLabel(feature.name, 1, 14, true, card);
    name->setObjectName(u"featureName"_s);
    name->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(
            theme::cssColor(theme::colors::textPrimary.light)));
    column->addWidget(name);
    auto *description = new ElidedLinesLabel(feature.description, 2, 12, false, card);
    description->setObjectName(u"featureDescription"_s);
    description->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(
            theme::cssColor(theme::colors::textSecondary.light)));
    column->addWidget(description);
    // Pushes the inner rows to the lower edge when the card is higher than its contents.
    column->addStretch(1);

    // The Zephora and menu-bar rows, shown while the feature is enabled.
    parts.rows = new QWidget(card);
    auto *rows = new QVBoxLayout(parts.rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Adds a label and a switch to the layout of parts.rows, which becomes the parent of both.
    // That is why hiding parts.rows is enough to hide the two rows with everything in them.
    const auto switchRow = [card, rows](const QString &label, UnifiedSwitch *control) {
        auto *row = new QHBoxLayout;
        row->addWidget(
                featureTextLabel(label, 12, theme::colors::textSecondary.light, false, card));
        row->addStretch(1);
        row->addWidget(control);
        rows->addLayout(row);
    };
    // Stays empty for a feature that does not support Zephora; the switch made from it is then
    // also disabled.
    std::function<void(bool)> zephoraChange;
    if (feature.isSupportZephora)
        zephoraChange = [this, key](bool value) {
            m_features.toggleZephoraEnabled(key, value);
        };
    controls.zephora = smallSwitch(feature.isZephoraEnabled, zephoraChange, card);
    // A feature that cannot take part shows its value but cannot change it.
    controls.zephora->setEnabled(feature.isSupportZephora);
    switchRow(localizedText(u"zephora"_s), controls.zephora);
    controls.menuBar = smallSwitch(
            feature.isShowInMenuBar,
            [this, key](bool value) { m_features.toggleMenuBarShowEnabled(key, value); }, card);
    switchRow(localizedText(u"menu_bar"_s), controls.menuBar);
    column->addWidget(parts.rows);
    if (controls.settings)
        controls.settings->setVisible(feature.isEnabled);
    // The same rule as in update: the gear and the rows show while the feature is enabled. It is
    // applied here too, because render does not call update after a build.
    parts.rows->setVisible(feature.isEnabled);
    // The map stores a copy of parts, so this has to come after the last control is set.
    m_cards.insert(key, parts);
    return card;
}

// The stored configuration arrives later, through the open callback, and the dialog is built from
// it then.
void FeatureManagerPage::showQuickSearchSettingsDialog()
{
    if (m_dialog)
        return;
    const auto open = [this](const SearchEngineConfig &config) {
        // Tested a second time because two clicks may both pass the first test before the
        // configuration arrives: the first answer opens the dialog, the second finds it open and
        // stops.
        if (m_dialog)
            return;
        const bool isCustom = config.type == SearchEngineType::custom;
        // The dialog is the page's child: the page outlives it.
        const auto close = [this] {
            if (m_dialog)
                m_dialog->accept();
        };
        // The save callback holds the database and not the page, so the database must outlive the
        // dialog.
        SettingDb &settings = m_settings;
        UnifiedDialog *dialog = QuickSearchSettingsDialogContent::create(
                config, isCustom, close, close,
                [&settings](SearchEngineConfig chosen) {
                    return db::saveQuickSearchEngine(settings, std::move(chosen));
                },
                this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog = dialog;
        // open() returns at once and does not wait for the dialog to close, so the result comes
        // through the callbacks given above.
        dialog->open();
    };
    // Opened only while the page still exists.
    QCoro::connect(db::getQuickSearchEngine(m_settings), this, open);
}
