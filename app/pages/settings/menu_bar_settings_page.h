#pragma once

#include "models/feature.h"

#include <QList>
#include <QWidget>

class FeatureManager;
class QLabel;
class QPushButton;
class ReorderableList;
class UnifiedPageTitle;

// The settings page "/settings/menuBar": the enabled features other than Zephora, in registry
// order, each with its tray switch; dragging reorders them in the registry, restore-default puts
// the default feature list back at once. Keeps no state: it renders the registry on each of its
// notifications. Owned by the settings window; UI thread only.
class MenuBarPage final : public QWidget
{
    Q_OBJECT

public:
    explicit MenuBarPage(FeatureManager &features, QWidget *parent = nullptr);

    // The features listed: enabled, not Zephora, in registry order.
    static QList<Feature> listedFeatures(const QList<Feature> &features);
    // The title of a feature's card: its tray name when it has one.
    static QString cardTitle(const Feature &feature);

    ReorderableList *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *restoreButton() const { return m_restore; }

private:
    void retranslate();
    void render();
    QWidget *buildFeatureCard(const Feature &feature);

    FeatureManager &m_features;
    UnifiedPageTitle *m_title;
    QLabel *m_notice;
    QPushButton *m_restore;
    ReorderableList *m_list;
    QLabel *m_empty;
};
