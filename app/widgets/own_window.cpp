#include "widgets/own_window.h"

#include "widgets/page_window.h"

#include <QWidget>

OwnWindow::OwnWindow(QWidget *page, Setup setup, std::function<void()> onClose)
    : QObject(page)
{
    PageWindow &window = PageWindow::of(page);
    window.placement = PageWindow::Placement{setup.size, setup.minimum, setup.maximum};
    // The system's title bar stays on Linux: without it the window can't be moved or closed.
    window.skipTaskbar = false;
    window.showOnFirstActivation = true;
    window.preventClose = setup.preventClose;
    window.onClose = std::move(onClose);
    m_window = &window;
}

OwnWindow::~OwnWindow() = default;

void OwnWindow::stopListening()
{
    if (m_window)
        m_window->onClose = nullptr;
}
