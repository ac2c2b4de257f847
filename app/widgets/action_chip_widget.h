#pragma once

#include "widgets/pill.h"

#include <functional>

// A pill that runs an action: a 14 px icon and a 12 px semibold label in the given colour, on a
// ground of that colour at 10 % with a 1 px border at 30 %. A click anywhere on it, or Space
// while it has the focus, runs the action. Stateless.
class ActionChipWidget final : public Pill
{
    Q_OBJECT

public:
    ActionChipWidget(const QString &icon, const QString &label, std::function<void()> onTap,
                     const QColor &color, QWidget *parent = nullptr);
};
