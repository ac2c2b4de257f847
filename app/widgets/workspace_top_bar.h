#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class ActionButton;

// The tool bar along the top of the translate and polish pages: the page's own sign at the left
// (its icon, its mode switch), its buttons at the right, and last the close button, whose action
// the page gives (it hides the window and goes back to the welcome page). Tab goes along it as it
// reads. Owned by its page.
class WorkspaceTopBar final : public QWidget
{
    Q_OBJECT

public:
    WorkspaceTopBar(QWidget *leading, const QList<ActionButton *> &buttons,
                    std::function<void()> onClose, QWidget *parent = nullptr);

    // A button for the bar, its object name `name`.
    static ActionButton *button(const QString &name, const QString &icon,
                                std::function<void()> onTap);
};
