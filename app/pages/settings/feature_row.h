#pragma once

#include <QString>

class QColor;
class QFrame;
class QLabel;
class QWidget;
struct Feature;

// One draggable row of the settings pages that list features (menu bar, Zephora order): the drag
// handle, an optional `badge`, the feature's icon tile, its bold `title` over `description`, and
// `toggle` at the end. The row takes the widgets it is given; `variant` is its style-sheet variant.
QFrame *buildFeatureRow(const QString &variant, const Feature &feature, const QString &title,
                        QLabel *description, QWidget *toggle, QWidget *badge, qreal pixelRatio);

// A plain-text label of the feature pages in `color` at `pixelSize`, semi-bold when `bold`.
QLabel *featureTextLabel(const QString &text, int pixelSize, const QColor &color, bool bold,
                         QWidget *parent, bool wordWrap = false);
