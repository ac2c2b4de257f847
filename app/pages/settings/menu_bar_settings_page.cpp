/*
 * Turns the feature registry into a column of cards and sends what the user does back to it: a
 * drag, a flipped switch or a press on the restore button each becomes one call on the feature
 * manager. None of these handlers touches the cards. They are rebuilt from the registry when it
 * emits changed, so the page has no second copy of the order or the switch states to keep in step.
 * Locale changes take a separate path that refreshes the page's fixed texts.
 */
#include "pages/settings/menu_bar_settings_page.h"

#include "core/detach.h"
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
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MenuBarPage::MenuBarPage(FeatureManager &features, QWidget *parent)
    : QWidget(parent)
    , m_features(features)
    , m_title(new UnifiedPageTitle({}, {}))
    , m_notice(new QLabel)
    , m_restore(new QPushButton)
    , m_list(new ReorderableList)
    , m_empty(new QLabel)
{
    const QColor accent = theme::colors::settingsAccent.light;
    auto *container = new UnifiedSettingsContainer;
    QVBoxLayout *column = container->column();
    column->addWidget(m_title);

    auto *notice = new QFrame;
    AppTheme::setVariant(notice, "settings", u"infoNote"_s);
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 10, 12, 10);
    auto *info = new QLabel(notice);
    info->setPixmap(MaterialIcon::pixmap(u"info"_s, accent, 18, devicePixelRatioF()));
    noticeRow->addWidget(info, 0, Qt::AlignTop);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    AppTheme::setVariant(m_notice, "settings", u"subtitle"_s);
    noticeRow->addWidget(m_notice, 1);
    column->addWidget(notice);
    column->addSpacing(12);

    m_restore->setIcon(MaterialIcon::icon(u"refresh"_s, accent));
    m_restore->setCursor(Qt::PointingHandCursor);
    AppTheme::setVariant(m_restore, "buttonType", u"accentOutlined"_s);
    // The registry lives until exit; nothing waits for the reset.
    connect(m_restore, &QPushButton::clicked, this,
            [this] { core::detach(m_features.resetToDefault()); });
    column->addWidget(m_restore, 0, Qt::AlignRight);
    column->addSpacing(12);

    m_list->setSpacing(8);
    connect(m_list, &ReorderableList::reordered, this,
            [this](int oldIndex, int newIndex) { m_features.reorderFeatures(oldIndex, newIndex); });
    column->addWidget(m_list);
    m_empty->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(m_empty, "settings", u"subtitle"_s);
    column->addWidget(m_empty);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);

    connect(&m_features, &FeatureManager::changed, this, &MenuBarPage::render);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &MenuBarPage::retranslate);
    // The signals above report only later changes, so the first texts and cards are filled in
    // here.
    retranslate();
    render();
}

QList<Feature> MenuBarPage::listedFeatures(const QList<Feature> &features)
{
    QList<Feature> listed;
    for (const Feature &feature : features) {
        // Skipping keeps the relative order: with A and C enabled and B disabled, the registry
        // order A, B, C gives A, C.
        if (feature.isEnabled && feature.key != FeatureKey::zephora)
            listed.append(feature);
    }
    return listed;
}

QString MenuBarPage::cardTitle(const Feature &feature)
{
    // Only an absent tray name falls back to the feature's name; one that is set but empty is used
    // as it is.
    return feature.menuBarName.value_or(feature.name);
}

void MenuBarPage::retranslate()
{
    m_title->setTexts(localizedText(u"menu_bar_settings_title"_s),
                      localizedText(u"menu_bar_settings_desc"_s));
    m_notice->setText(localizedText(u"menu_bar_notice"_s));
    m_restore->setText(localizedText(u"restore_default"_s));
    m_empty->setText(localizedText(u"no_available_features"_s));
}

void MenuBarPage::render()
{
    const QList<Feature> listed = listedFeatures(m_features.features());
    QList<QWidget *> cards;
    for (const Feature &feature : listed)
        cards.append(buildFeatureCard(feature));
    m_list->setItems(cards);
    // The list and the empty note are switched by the same test, so one of them shows and the
    // other does not.
    m_list->setVisible(!listed.isEmpty());
    m_empty->setVisible(listed.isEmpty());
}

QWidget *MenuBarPage::buildFeatureCard(const Feature &feature)
{
    auto *description = new QLabel;
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    // Room for two lines of text plus 2 pixels: a line spacing of 16 gives a limit of 34. A longer
    // description is cut off there instead of stretching the card.
    description->setMaximumHeight(2 * description->fontMetrics().lineSpacing() + 2);
    description->setText(feature.description);
    // The key is copied for the lambda below, because `feature` refers to a list local to
    // render(), which is gone by the time the switch is flipped.
    const FeatureKey key = feature.key;
    auto *toggle = new UnifiedSwitch(feature.isShowInMenuBar, [this, key](bool value) {
        m_features.toggleMenuBarShowEnabled(key, value);
    });
    toggle->setObjectName(u"menuBarSwitch"_s);
    QFrame *card = buildFeatureRow(u"featureCard"_s, feature, cardTitle(feature), description,
                                   toggle, nullptr, devicePixelRatioF());
    // Built from the key and not from the title, so the name does not depend on the tray name.
    card->setObjectName(u"menu_feature_"_s + feature_key::name(feature.key));
    return card;
}
