/*
 * Sets up a tinted, regular-sized Pill with an icon and an action, adding no state of its own.
 */
#include "widgets/action_chip_widget.h"

ActionChipWidget::ActionChipWidget(const QString &icon, const QString &label,
                                   std::function<void()> onTap, const QColor &color,
                                   QWidget *parent)
    : Pill(label, color, Look::Tinted, Size::Regular, parent)
{
    setIconName(icon);
    setAction(std::move(onTap));
}
