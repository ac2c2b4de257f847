/*
 * Lays out a leading widget, the caller's buttons and a close button in one row.
 */
#include "widgets/workspace_top_bar.h"

#include "widgets/action_button.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

WorkspaceTopBar::WorkspaceTopBar(QWidget *leading, const QList<ActionButton *> &buttons,
                                 std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"topBar"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Added in reading order: a widget takes its place in the Tab chain when it joins the bar.
    layout->addWidget(leading);
    // Takes the spare width, which pushes the buttons to the right edge.
    layout->addStretch();
    for (ActionButton *each : buttons)
        layout->addWidget(each);
    layout->addWidget(button(u"closeButton"_s, u"close"_s, std::move(onClose)));
}

// The button is created without a parent; adding it to a widget's layout gives it one, and until
// then the caller must see to its deletion.
ActionButton *WorkspaceTopBar::button(const QString &name, const QString &icon,
                                      std::function<void()> onTap)
{
    auto *button = new ActionButton(icon, std::nullopt, std::move(onTap));
    button->setObjectName(name);
    return button;
}
