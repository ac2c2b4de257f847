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

// The switches of one feature card, as the page last drew them.
struct FeatureCardControls
{
    QPointer<QWidget> card;
    QPointer<UnifiedSwitch> enabled;
    QPointer<UnifiedSwitch> zephora; // null while the feature is off
    QPointer<UnifiedSwitch> menuBar; // null while the feature is off
    QPointer<QToolButton> settings; // the quick-search engine gear; null elsewhere
};

// The settings page of "/settings/featureManager": the Zephora feature's highlighted card and a
// grid of cards for the other features, each with its enable switch and, while enabled, its
// Zephora and menu-bar switches; the quick-search card opens the search-engine dialog. Every
// switch writes straight into the registry, and the page redraws from it on each change.
// UI thread only.
class FeatureManagerPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 3;
    static constexpr int kGridSpacing = 16;

    FeatureManagerPage(FeatureManager &features, SettingDb &settings, QWidget *parent = nullptr);
    ~FeatureManagerPage() override;

    // The cards as drawn: the Zephora card under FeatureKey::zephora.
    FeatureCardControls controls(FeatureKey key) const { return m_controls.value(key); }
    QList<FeatureKey> gridOrder() const { return m_gridOrder; }
    // The quick-search dialog while it is open.
    UnifiedDialog *quickSearchDialog() const { return m_dialog; }

    // Reads the stored engine and opens the dialog over the page.
    void showQuickSearchSettingsDialog();

private:
    void render();
    QWidget *buildZephoraCard(const Feature &feature);
    QWidget *buildFeaturesGrid(const QList<Feature> &features);
    QWidget *buildFeatureCard(const Feature &feature);

    FeatureManager &m_features;
    SettingDb &m_settings;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
    QMap<FeatureKey, FeatureCardControls> m_controls;
    QList<FeatureKey> m_gridOrder;
    QPointer<UnifiedDialog> m_dialog;
};
