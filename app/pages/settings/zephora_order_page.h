#pragma once

#include "models/feature.h"

#include <QList>
#include <QWidget>

class FeatureManager;
class QLabel;
class QStackedWidget;
class ReorderableList;
class UnifiedPageTitle;

// The settings page "/settings/zephora": the features taking part in the Zephora action, in
// priority order, with a rank badge and a switch each; dragging reorders them. The list is read
// when the page is made and after every drop; registry notifications only repaint the switches of
// the features it holds. Owned by the settings window; UI thread only.
class ZephoraPage final : public QWidget
{
    Q_OBJECT

public:
    explicit ZephoraPage(FeatureManager &features, QWidget *parent = nullptr);

    // The drop of the list shown: the moved feature takes the rank of the place it lands on and
    // the feature shown there takes the moved one's (`newIndex` counted before the move).
    void reorder(int oldIndex, int newIndex);

    const QList<Feature> &zephoraFeatures() const { return m_zephoraFeatures; }
    ReorderableList *list() const { return m_list; }
    // The empty state while no feature takes part.
    QWidget *emptyState() const { return m_emptyState; }

private:
    void retranslate();
    void render();
    QWidget *buildFeatureItem(const Feature &feature, int position);
    QWidget *buildEmptyState();
    // The registry's current record of a listed feature (its switch value).
    Feature current(const Feature &listed) const;

    FeatureManager &m_features;
    QList<Feature> m_zephoraFeatures;
    UnifiedPageTitle *m_title;
    QStackedWidget *m_body;
    ReorderableList *m_list;
    // Set while the empty state is built, so declared before it.
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QWidget *m_emptyState;
};
