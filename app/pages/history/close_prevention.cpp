#include "pages/history/close_prevention.h"

#include "core/window_manager_setting.h"
#include "host_api/window_control.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

ClosePrevention::ClosePrevention(QWidget *page)
    : QObject(page)
{
    page->installEventFilter(this);
    if (page->isVisible())
        hold();
}

ClosePrevention::~ClosePrevention()
{
    release();
}

bool ClosePrevention::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        hold();
    else if (event->type() == QEvent::Hide)
        release();
    return QObject::eventFilter(watched, event);
}

void ClosePrevention::hold()
{
    if (m_holding)
        return;
    m_holding = true;
    ++s_holders;
    if (WindowControl *window = WindowManagerSetting::window())
        window->setPreventClose(true);
}

void ClosePrevention::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    --s_holders;
    // The host asks its listeners first and only then looks at the switch: a page that goes
    // back from inside the close must not let that same close through.
    QTimer::singleShot(0, qApp, [] {
        if (s_holders > 0)
            return;
        if (WindowControl *window = WindowManagerSetting::window())
            window->setPreventClose(false);
    });
}
