/*
 * Turns on preventClose for the PageWindow that belongs to the page.
 */
#include "pages/history/close_prevention.h"

#include "widgets/page_window.h"

#include <QWidget>

ClosePrevention::ClosePrevention(QWidget *page)
    : QObject(page)
{
    PageWindow::of(page).preventClose = true;
}
