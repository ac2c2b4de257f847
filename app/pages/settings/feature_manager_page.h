#pragma once

#include "models/feature.h"
#include "models/feature_key.h"
#include "widgets/unified_settings_controls.h"

#include <QMap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class FeatureManager;
class QGridLayout;
class QVBoxLayout;
class SettingDb;

// The switches of one feature card, as the page shows them.
struct FeatureCardControls
{
    QPointer<QWidget> card;
    QPointer<UnifiedSwitch> enabled;
    QPointer<UnifiedSwitch> zephora; // null while the feature is off
    QPointer<UnifiedSwitch> menuBar; // null while the feature is off
    QPointer<QToolButton> settings; // the quick-search engine gear; null elsewhere and while off
};

// The settings page of "/settings/featureManager": the Zephora feature's highlighted card and a
// grid of cards for the other features, each with its enable switch and, while enabled, its
// Zephora and menu-bar switches; the quick-search card opens the search-engine dialog. Every
// switch writes straight into the registry, and the page follows it on each change: the cards
// stay and change in place (a rebuilt page would jump back to the top under the pointer); only a
// new list of features, or new texts, builds them again. UI thread only.
class FeatureManagerPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 3;
    static constexpr int kGridSpacing = 16;

    FeatureManagerPage(FeatureManager &features, SettingDb &settings, QWidget *parent = nullptr);
    ~FeatureManagerPage() override;

    // The cards as shown: the Zephora card under FeatureKey::zephora.
    FeatureCardControls controls(FeatureKey key) const;
    QList<FeatureKey> gridOrder() const { return m_gridOrder; }
    // The quick-search dialog while it is open.
    UnifiedDialog *quickSearchDialog() const { return m_dialog; }

    // Reads the stored engine and opens the dialog over the page.
    void showQuickSearchSettingsDialog();

private:
    // Everything a card may show; the rows and the gear are hidden while the feature is off.
    struct CardParts
    {
        FeatureCardControls controls;
        QPointer<QWidget> rows;
    };

    void render();
    void build(const QList<Feature> &shown);
    void update(const Feature &feature);
    QWidget *buildZephoraCard(const Feature &feature);
    QWidget *buildFeaturesGrid(const QList<Feature> &features);
    QWidget *buildFeatureCard(const Feature &feature);

    FeatureManager &m_features;
    SettingDb &m_settings;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
    QMap<FeatureKey, CardParts> m_cards;
    QList<FeatureKey> m_gridOrder;
    // What the cards were built from: the keys in order with their texts and icons.
    QList<QStringList> m_built;
    QPointer<UnifiedDialog> m_dialog;
};
