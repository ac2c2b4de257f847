#include "widgets/study_labels.h"

#include <QFrame>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace study {

QLabel *selectableLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(u"studyDivider"_s);
    line->setFrameShape(QFrame::HLine);
    return line;
}

} // namespace study
