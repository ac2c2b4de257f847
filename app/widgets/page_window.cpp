#include "widgets/page_window.h"

#include "core/window_manager_setting.h"

#include <QWidget>

PageWindow::PageWindow(QWidget *page)
    : QObject(page)
{}

PageWindow &PageWindow::of(QWidget *page)
{
    Q_ASSERT(page);
    if (auto *existing = page->findChild<PageWindow *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new PageWindow(page);
}

PageWindow *PageWindow::find(QWidget *routePage)
{
    if (!routePage)
        return nullptr;
    // Breadth first: a page shown inside the route's shell declares for the route, and a page
    // nested in it (an embedded settings page) never does.
    QList<QObject *> level{routePage};
    while (!level.isEmpty()) {
        QList<QObject *> next;
        for (QObject *object : std::as_const(level)) {
            if (auto *needs = qobject_cast<PageWindow *>(object))
                return needs;
            next.append(object->children());
        }
        level = std::move(next);
    }
    return nullptr;
}

void PageWindow::close()
{
    // Closing may destroy the page and this object with it.
    const std::function<void()> handler = onClose;
    if (handler)
        handler();
}

CurrentPageWindow::CurrentPageWindow() = default;

CurrentPageWindow::~CurrentPageWindow()
{
    // Only from the window it was added to: the facility may have been replaced since.
    if (m_window && m_window == WindowManagerSetting::window())
        m_window->removeListener(this);
}

void CurrentPageWindow::watch(WindowControl *window)
{
    if (window == m_window)
        return;
    if (m_window && m_window == WindowManagerSetting::window())
        m_window->removeListener(this);
    m_window = window;
    if (m_window)
        m_window->addListener(this);
}

void CurrentPageWindow::setPage(QWidget *routePage)
{
    PageWindow *needs = PageWindow::find(routePage);
    if (m_current && m_current != needs && m_current->m_active) {
        m_current->m_active = false;
        Q_EMIT m_current->deactivated();
    }
    m_current = needs;
    WindowControl *window = WindowManagerSetting::window();
    watch(window);
    // A page that does not declare it lets the close button hide the window.
    const bool preventClose = needs && needs->preventClose;
    if (window && window->isPreventClose() != preventClose)
        window->setPreventClose(preventClose);
    if (!needs)
        return;
    if (window)
        apply(*window, *needs);
    const QPointer<PageWindow> alive = needs;
    needs->m_active = true;
    Q_EMIT needs->activated();
    if (alive)
        alive->m_activatedOnce = true;
}

void CurrentPageWindow::apply(WindowControl &window, PageWindow &needs)
{
    if (needs.placement) {
        const PageWindow::Placement &placement = *needs.placement;
        // The limits first, so that neither fights the new size.
        if (!placement.maximumSize.isEmpty())
            window.setMaximumSize(QSizeF(placement.maximumSize));
        if (!placement.minimumSize.isEmpty())
            window.setMinimumSize(QSizeF(placement.minimumSize));
        window.setSize(QSizeF(placement.size));
        window.center();
    }
    if (needs.skipTaskbar)
        window.setSkipTaskbar(*needs.skipTaskbar);
    if (needs.showOnFirstActivation && !needs.m_activatedOnce)
        WindowManagerSetting::windowShowAndFocus();
}

void CurrentPageWindow::onWindowClose()
{
    if (m_current)
        m_current->close();
}
