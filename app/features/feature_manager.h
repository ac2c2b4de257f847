#pragma once

#include "features/default_features.h"
#include "models/feature.h"

#include <QList>
#include <QObject>
#include <qcorotask.h>

#include <optional>

class SettingDb;

// The feature registry: the built-in defaults and the working list the application reads, the
// user reorders and switches, and the store keeps under "feature-list". The working list holds
// its own copies of the default records, so switching a feature never changes what a reset
// restores. One instance, alive until exit (so `this` outlives every await); UI thread only.
class FeatureManager final : public QObject
{
    Q_OBJECT

public:
    FeatureManager(SettingDb &db, features::Translate translate, QObject *parent = nullptr);
    ~FeatureManager() override;

    static FeatureManager &instance(); // the registry start-up made; glue code only

    const QList<Feature> &features() const { return m_features; }
    const QList<Feature> &defaultFeatures() const { return m_defaultFeatures; }
    // The working list, or the defaults while it is still empty (as getFeature searches).
    const QList<Feature> &currentFeatures() const
    {
        return m_features.isEmpty() ? m_defaultFeatures : m_features;
    }

    // Starts the menu bar's sync with the working list (the menu-bar holder lives in another
    // folder); set by the root. Runs after every change of the list the menu bar shows.
    void setMenuBarSync(std::function<void()> sync) { m_menuBarSync = std::move(sync); }

    // Builds the defaults, loads the stored list and merges it with them, saves when needed.
    QCoro::Task<> initFeatures();
    // Rebuilds the defaults with texts in the current interface language.
    void initDefaultFeatures();

    std::optional<Feature> getFeature(FeatureKey key) const;
    QList<Feature> getMenuBarFeatures() const;
    QList<Feature> getZephoraFeatures() const;
    std::optional<Feature> getFeatureByRouteName(const QString &routeName) const;
    std::optional<Feature> getFeatureByRoute(const QString &route) const;
    std::optional<QString> getPageKeyForRoute(const QString &route) const;
    std::optional<PageWindowConfig> getWindowConfigForRoute(const QString &route) const;
    std::optional<bool> checkAutoHideFeature(const QString &routeName) const;

    // Indices count within the enabled features other than zephora; the others keep their slots.
    void reorderFeatures(int oldIndex, int newIndex);
    QCoro::Task<> saveFeatureConfig();
    void toggleFeatureEnabled(FeatureKey key, bool value);
    void toggleMenuBarShowEnabled(FeatureKey key, bool value);
    void toggleZephoraEnabled(FeatureKey key, bool value);
    void updateZephoraPriority(FeatureKey key, qint64 value);
    QCoro::Task<> resetToDefault();
    void resetFeaturesLanguage();

    // Inserts each new default feature next to its neighbours in the default order.
    static QList<Feature> mergeNewFeatures(QList<Feature> stored, const QList<Feature> &defaults,
                                           const QList<FeatureKey> &newKeys);

Q_SIGNALS:
    void changed();

private:
    void syncFeaturesWithMenuBar();
    Feature *findWorking(FeatureKey key);
    // Applies a switch the menu bar shows: the same, with the menu-bar sync before the save.
    void changeShown(FeatureKey key, const std::function<void(Feature &)> &apply);
    // Applies one switch to the working record, saves and notifies; nothing for an unknown key.
    void change(FeatureKey key, const std::function<void(Feature &)> &apply);

    SettingDb &m_db;
    features::Translate m_translate;
    std::function<void()> m_menuBarSync;
    QList<Feature> m_features;
    QList<Feature> m_defaultFeatures;
    static inline FeatureManager *s_instance = nullptr;
};
