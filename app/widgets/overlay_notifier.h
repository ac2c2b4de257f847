#pragma once

#include "core/notifier.h"
#include "widgets/loading_overlay.h"
#include "widgets/toast_overlay.h"

#include <QObject>
#include <QPointer>

// The application's toasts and loading indicator: two overlays over the main window that follow
// its size, shared by every page. Installs itself as the process-wide notifier. One instance,
// made by start-up for the main window and alive until exit. UI thread only.
class OverlayNotifier final : public QObject, public Notifier
{
    Q_OBJECT

public:
    explicit OverlayNotifier(QWidget *window);
    ~OverlayNotifier() override;

    void showToast(const QString &text) override;
    void showToastFor(const QString &text, std::chrono::milliseconds duration) override;
    void showLoading() override;
    void hideLoading() override;
    void clearToasts() override;

    ToastOverlay *toastOverlay() const { return m_toasts; }
    LoadingOverlay *loadingOverlay() const { return m_loading; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QPointer<QWidget> m_window;
    QPointer<ToastOverlay> m_toasts;
    QPointer<LoadingOverlay> m_loading;
};
