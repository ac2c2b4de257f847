/*
 * Builds a wrapping QLabel, owned by `parent` when one is given, in which markup characters appear
 * as typed.
 */
#include "widgets/plain_label.h"

#include <QLabel>

namespace widgets {

QLabel *plainLabel(const QString &text, const QString &styleSheet, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(styleSheet);
    return label;
}

} // namespace widgets
