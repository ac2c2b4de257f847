#pragma once

class QVBoxLayout;
class QWidget;

// The middle of a result card's header: the engine's name with the loading dots just after it,
// and the model line below. The layout is new; the widgets keep their parents until it is set.
QVBoxLayout *engineNameColumn(QWidget *name, QWidget *dots, QWidget *model);
