#pragma once

#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The pieces the word-study sections (word details, other languages) are built from.
namespace study {

// A word-wrapped plain-text label whose text the user can select.
QLabel *selectableLabel(const QString &text, const QString &objectName, QWidget *parent);
// The thin rule between the parts of a study section.
QFrame *divider(QWidget *parent);
// The look of a study section and everything in it; each section sets it on itself, so that a
// study looks the same on every page that shows one.
QString styleSheet();

} // namespace study
