#pragma once

class QLabel;
class QString;
class QWidget;

namespace widgets {

// A word-wrapped label that shows `text` as it is, never as rich text, styled by `styleSheet`.
QLabel *plainLabel(const QString &text, const QString &styleSheet, QWidget *parent);

} // namespace widgets
