/*
 * Hides a widget now and leaves its deletion to the event loop; null is ignored.
 */
#include "widgets/release_later.h"

#include <QLayout>
#include <QWidget>

namespace widgets {

void releaseLater(QWidget *widget, QLayout *layout)
{
    if (!widget)
        return;
    if (layout)
        layout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

} // namespace widgets
