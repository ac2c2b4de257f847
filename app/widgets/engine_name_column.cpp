/*
 * Stacks two rows without a gap: the name with the dots 4 pixels after it, kept left by a stretch,
 * then the model line.
 */
#include "widgets/engine_name_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QVBoxLayout *engineNameColumn(QWidget *name, QWidget *dots, QWidget *model)
{
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    nameRow->addWidget(name);
    nameRow->addWidget(dots);
    nameRow->addStretch();
    names->addLayout(nameRow);
    names->addWidget(model);
    return names;
}
