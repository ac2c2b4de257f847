#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs `action` on a left click on a widget that is no button (a label, a row), and shows the
// pointing hand over it. Lives as long as the widget.
class ClickFilter final : public QObject
{
public:
    ClickFilter(QWidget *target, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_action;
};
