#include "widgets/page_window.h"

#include "core/window_manager_setting.h"
#include "host_api/window_control.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <utility>

PageWindow::PageWindow(QWidget *page)
    : QObject(page)
{}

PageWindow::~PageWindow()
{
    WindowControl *window = WindowManagerSetting::window();
    if (m_active && m_holder && window)
        m_holder->applyLooks(*window, nullptr);
}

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

bool PageWindow::mayUseWindow() const
{
    // Shown, or never shown by the router (a page on its own, or one still being built): a page
    // that is covered or left no longer has the window.
    return m_active || !m_activatedOnce;
}

void PageWindow::update()
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window || !mayUseWindow())
        return;
    if (skipTaskbar)
        window->setSkipTaskbar(*skipTaskbar);
    if (m_active && m_holder) {
        m_holder->applyLooks(*window, this);
        return;
    }
    // Shown by no router, nobody restores the looks: only what differs from them is applied.
    if (titleBarHidden)
        window->setTitleBarHidden(true);
    if (alwaysOnTop)
        window->setAlwaysOnTop(true);
    if (!qFuzzyCompare(opacity, 1.0))
        window->setOpacity(opacity);
}

void PageWindow::place()
{
    WindowControl *window = WindowManagerSetting::window();
    if (window && placement && mayUseWindow())
        CurrentPageWindow::applyPlacement(*window, *placement);
}

void PageWindow::showWindow()
{
    if (mayUseWindow())
        WindowManagerSetting::windowShowAndFocus();
}

void PageWindow::hideWindow()
{
    if (mayUseWindow())
        WindowManagerSetting::windowHide();
}

void PageWindow::closeWindow()
{
    if (!m_active || !m_holder) {
        hideWindow();
        return;
    }
    // Read first: the close may leave the route and destroy the page.
    const bool prevented = preventClose;
    m_holder->onWindowClose();
    if (!prevented)
        WindowManagerSetting::windowHide();
}

QSizeF PageWindow::windowSize() const
{
    const WindowControl *window = WindowManagerSetting::window();
    return window ? window->size() : QSizeF();
}

void PageWindow::resizeWindow(QSizeF size)
{
    WindowControl *window = WindowManagerSetting::window();
    if (window && mayUseWindow())
        window->setSize(size);
}

CurrentPageWindow::CurrentPageWindow() = default;

CurrentPageWindow::~CurrentPageWindow()
{
    if (m_current)
        m_current->m_holder = nullptr;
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
    if (routePage != m_routePage || !routePage) {
        // A page shown before (perhaps already gone) is covered or left.
        if (m_hadPage)
            closePageDialogs();
        m_routePage = routePage;
        m_hadPage = routePage != nullptr;
        m_dialogsBefore = shownDialogs();
    }
    PageWindow *needs = PageWindow::find(routePage);
    if (m_current && m_current != needs && m_current->m_active) {
        m_current->m_active = false;
        m_current->m_holder = nullptr;
    }
    m_current = needs;
    WindowControl *window = WindowManagerSetting::window();
    watch(window);
    // A page that does not declare it lets the close button hide the window.
    const bool preventClose = needs && needs->preventClose;
    if (window && window->isPreventClose() != preventClose)
        window->setPreventClose(preventClose);
    // The looks of the page before never carry over, declared or not.
    if (window)
        apply(*window, needs, true);
    if (!needs)
        return;
    needs->m_active = true;
    needs->m_holder = this;
    needs->m_activatedOnce = true;
    focusInput(*needs);
}

void CurrentPageWindow::applyLooksOf(QWidget *routePage)
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window)
        return;
    const PageWindow *needs = PageWindow::find(routePage);
    applyLooks(*window, needs);
    // Whether the window shows in the taskbar never carries over from the page before.
    window->setSkipTaskbar(needs && needs->skipTaskbar ? *needs->skipTaskbar
                                                       : PageWindow::kSkipTaskbarByDefault);
}

void CurrentPageWindow::apply(WindowControl &window, const PageWindow *needs, bool opening)
{
    applyLooks(window, needs);
    if (!needs)
        return;
    if (needs->placement)
        applyPlacement(window, *needs->placement);
    if (needs->skipTaskbar)
        window.setSkipTaskbar(*needs->skipTaskbar);
    if (opening && needs->showOnFirstActivation && !needs->m_activatedOnce)
        WindowManagerSetting::windowShowAndFocus();
}

void CurrentPageWindow::applySizes(WindowControl &window, QSizeF size, QSizeF minimumSize,
                                   QSizeF maximumSize)
{
    if (!maximumSize.isEmpty())
        window.setMaximumSize(maximumSize);
    if (minimumSize.isEmpty()) {
        window.setSize(size);
        return;
    }
    // One resize, straight to the size: a minimum above the current size would resize the window
    // on its way, and the window manager's late answer to that in-between size can come after
    // the last request.
    window.setMinimumSize(minimumSize.boundedTo(size).boundedTo(window.size()));
    window.setSize(size);
    window.setMinimumSize(minimumSize);
}

void CurrentPageWindow::applyPlacement(WindowControl &window,
                                       const PageWindow::Placement &placement)
{
    applySizes(window, QSizeF(placement.size), QSizeF(placement.minimumSize),
               QSizeF(placement.maximumSize));
    window.center();
}

QList<QPointer<QDialog>> CurrentPageWindow::shownDialogs()
{
    QList<QPointer<QDialog>> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}

void CurrentPageWindow::closePageDialogs()
{
    // The dialogs that opened while the page was shown go with it: their answer would reach a
    // page no longer there. The update notice belongs to the program, not to a page.
    const QList<QPointer<QDialog>> before = std::exchange(m_dialogsBefore, {});
    for (const QPointer<QDialog> &dialog : shownDialogs()) {
        if (dialog && !before.contains(dialog) && !qobject_cast<UpdateDialog *>(dialog.data()))
            dialog->reject();
    }
}

void CurrentPageWindow::applyLooks(WindowControl &window, const PageWindow *needs)
{
    const bool titleBarHidden = needs && needs->titleBarHidden;
    const bool alwaysOnTop = needs && needs->alwaysOnTop;
    const double opacity = needs ? needs->opacity : 1.0;
    if (titleBarHidden != m_titleBarHidden) {
        m_titleBarHidden = titleBarHidden;
        window.setTitleBarHidden(titleBarHidden);
    }
    if (alwaysOnTop != m_alwaysOnTop) {
        m_alwaysOnTop = alwaysOnTop;
        window.setAlwaysOnTop(alwaysOnTop);
    }
    if (!qFuzzyCompare(opacity, m_opacity)) {
        m_opacity = opacity;
        window.setOpacity(opacity);
    }
}

void CurrentPageWindow::focusInput(PageWindow &needs)
{
    // The widget becomes its window's focus widget even while the window is hidden or inactive:
    // the keyboard is there the moment the window is.
    if (QWidget *input = needs.focusOnOpening; input && input->isEnabled())
        input->setFocus(Qt::OtherFocusReason);
}

void CurrentPageWindow::onWindowFocus()
{
    if (m_rules.focus)
        m_rules.focus();
}

void CurrentPageWindow::onWindowBlur()
{
    if (m_current && m_current->onBlur) {
        // A copy: the handler may leave the route and destroy the page.
        const std::function<void()> handler = m_current->onBlur;
        handler();
        return;
    }
    if (m_rules.blur)
        m_rules.blur();
}

void CurrentPageWindow::onWindowMoved()
{
    if (m_rules.moved)
        m_rules.moved();
}

void CurrentPageWindow::onWindowResized()
{
    if (m_rules.resized)
        m_rules.resized();
}

void CurrentPageWindow::onWindowClose()
{
    // The application's rule reads the route shown before the page's close may leave it.
    if (m_rules.beforeClose)
        m_rules.beforeClose();
    if (!m_current)
        return;
    // Read first: the close may leave the route and destroy the page. The window hides after the
    // page below is set up, while the window manager still frames it.
    const bool hide = m_current->hideAfterClose;
    m_current->close();
    if (hide)
        WindowManagerSetting::windowHide();
}

void CurrentPageWindow::onWindowMinimize()
{
    if (m_rules.minimized)
        m_rules.minimized();
}
