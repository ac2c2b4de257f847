#pragma once

#include "host_api/window_control.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

// What a routed page needs from the main window, declared by the page instead of calling the
// window: a size of its own with its limits (the window is then centred), whether the window
// shows in the taskbar, whether the page's first opening shows and focuses the window, and what
// the close button does while the page is shown. CurrentPageWindow applies it each time the
// page's route becomes the current one; once the route is covered or left, nothing of it holds.
// A child of its page; UI thread only.
class PageWindow final : public QObject
{
    Q_OBJECT

public:
    struct Placement
    {
        QSize size;
        QSize minimumSize; // empty: the limit stays as it is
        QSize maximumSize; // empty: the limit stays as it is
    };

    // The page's declaration, made on first use.
    static PageWindow &of(QWidget *page);
    // The declaration of the page a route shows: on the route's widget or on the page inside
    // it (the nearest one); null when the page declares nothing.
    static PageWindow *find(QWidget *routePage);

    std::optional<Placement> placement;
    std::optional<bool> skipTaskbar;
    bool showOnFirstActivation = false;
    // The close button leaves the window as it is and only runs `onClose`; otherwise the window
    // hides and `onClose` runs too.
    bool preventClose = false;
    std::function<void()> onClose;

    bool isActive() const { return m_active; }
    bool wasActivated() const { return m_activatedOnce; }

    // Runs `onClose`; the page may be gone when it returns.
    void close();

Q_SIGNALS:
    // The page's route became the current one and the window has been set up for it.
    void activated();
    // The page's route was covered or left.
    void deactivated();

private:
    friend class CurrentPageWindow;
    explicit PageWindow(QWidget *page);

    bool m_active = false;
    bool m_activatedOnce = false;
};

// Holds the declaration of the page shown and hands it the window: applies it when the page
// becomes current and passes it the close button. The route controller keeps the one instance
// and names the page of every new route; tests name a page themselves. UI thread only.
class CurrentPageWindow final : public QObject, public WindowListener
{
    Q_OBJECT

public:
    CurrentPageWindow();
    ~CurrentPageWindow() override;

    // `routePage` (or null) is the page shown now; the previous one is no longer.
    void setPage(QWidget *routePage);
    PageWindow *current() const { return m_current; }

    void onWindowClose() override;

private:
    void watch(WindowControl *window);
    void apply(WindowControl &window, PageWindow &needs);

    QPointer<PageWindow> m_current;
    WindowControl *m_window = nullptr;
};
