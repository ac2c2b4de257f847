/*
 * Forwards notifier calls to two overlays that are children of the window, and keeps them sized
 * and stacked by filtering that window's events. The overlays are held in guarded pointers, so a
 * call made after one is destroyed does nothing.
 */
#include "widgets/overlay_notifier.h"

#include "widgets/loading_overlay.h"
#include "widgets/toast_overlay.h"

#include <QEvent>
#include <QWidget>

OverlayNotifier::OverlayNotifier(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_toasts(new ToastOverlay(window))
    , m_loading(new LoadingOverlay(window))
{
    window->installEventFilter(this);
    // The window may already have its final size, in which case no resize event would come to set
    // the first geometry.
    fit();
    m_toasts->show();
    Notifier::setCurrent(this);
}

OverlayNotifier::~OverlayNotifier()
{
    // Unregisters only itself, so a notifier installed later stays current.
    if (Notifier::current() == this)
        Notifier::setCurrent(nullptr);
}

void OverlayNotifier::showToast(const QString &text)
{
    if (m_toasts)
        m_toasts->showToast(text);
}

void OverlayNotifier::showToastFor(const QString &text, std::chrono::milliseconds duration)
{
    if (m_toasts)
        m_toasts->showToast(text, duration);
}

void OverlayNotifier::showLoading()
{
    if (m_loading)
        m_loading->showLoading();
}

void OverlayNotifier::hideLoading()
{
    if (m_loading)
        m_loading->hideLoading();
}

void OverlayNotifier::clearToasts()
{
    if (m_toasts)
        m_toasts->clearToasts();
}

bool OverlayNotifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fit();
    // Pages added later must not cover the overlays.
    if (watched == m_window && event->type() == QEvent::ChildAdded) {
        if (m_toasts)
            m_toasts->raise();
        // Raised after the toasts, so a running loading indicator ends up above them.
        if (m_loading && m_loading->isLoading())
            m_loading->raise();
    }
    return QObject::eventFilter(watched, event);
}

void OverlayNotifier::fit()
{
    if (!m_window)
        return;
    const QRect area = m_window->rect();
    if (m_toasts)
        m_toasts->setGeometry(area);
    if (m_loading)
        m_loading->setGeometry(area);
}
