#pragma once

#include <QObject>

class QWidget;

// Keeps the window's close button from closing the window while the page is the one shown: the
// close then only reaches the page, which goes back. Declared for the page's route; once the
// route is covered or left, the close button hides the window again. A child of the page; UI
// thread only.
class ClosePrevention final : public QObject
{
    Q_OBJECT

public:
    explicit ClosePrevention(QWidget *page);
};
