#include "widgets/own_window.h"

#include "core/window_manager_setting.h"

#include <QTimer>
#include <QWidget>

OwnWindow::OwnWindow(QWidget *page, Setup setup, std::function<void()> onClose)
    : QObject(page)
    , m_setup(setup)
    , m_onClose(std::move(onClose))
{
    if (WindowControl *window = WindowManagerSetting::window()) {
        window->addListener(this);
        m_listening = true;
    }
    // The route stack shows the page first; the window follows once it has a frame to show.
    QTimer::singleShot(0, this, &OwnWindow::setUp);
}

OwnWindow::~OwnWindow()
{
    stopListening();
}

void OwnWindow::stopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    if (WindowControl *window = WindowManagerSetting::window())
        window->removeListener(this);
}

void OwnWindow::onWindowClose()
{
    // Closing may destroy the page and this object with it: nothing of it is touched afterwards.
    const std::function<void()> onClose = m_onClose;
    if (onClose)
        onClose();
}

void OwnWindow::setUp()
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window)
        return;
    window->setSize(QSizeF(m_setup.size));
    if (!m_setup.minimum.isEmpty())
        window->setMinimumSize(QSizeF(m_setup.minimum));
    if (!m_setup.maximum.isEmpty())
        window->setMaximumSize(QSizeF(m_setup.maximum));
    window->center();
    // The system's title bar stays on Linux: without it the window can't be moved or closed.
    window->setSkipTaskbar(false);
    if (m_setup.preventClose)
        window->setPreventClose(true);
    WindowManagerSetting::windowShowAndFocus();
}
