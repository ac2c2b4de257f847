#pragma once

#include "host_api/window_control.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <optional>

class CurrentPageWindow;
class QDialog;
class QWidget;

// What a routed page needs from the main window, declared by the page instead of calling the
// window: a size of its own with its limits (the window is then centred), whether the window
// shows in the taskbar, its title bar, stacking and opacity, whether the page's first opening
// shows and focuses the window, which widget takes the keyboard on opening, and what the close
// button and a lost focus do while the page is shown. CurrentPageWindow applies it each time the
// page's route becomes the current one; once the route is covered or left, nothing of it holds:
// the next page gets a title bar, a window that is not kept above others and full opacity unless
// it declares otherwise. The requests (show, hide, resize, apply again) never act once the page
// is covered or left. A page makes its declaration when it is built. Whether the page is seen is
// not this class's to say (PageLifecycleMixin tells pages that); it only ties the declaration to
// the route. A child of its page; UI thread only.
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
    // A page that goes while it is shown leaves the window as no page declared it.
    ~PageWindow() override;
    // The declaration of the page a route shows: on the route's widget or on the page inside
    // it (the nearest one); null when the page declares nothing.
    static PageWindow *find(QWidget *routePage);

    // The window stays out of the taskbar unless the page shown says otherwise.
    static constexpr bool kSkipTaskbarByDefault = true;

    std::optional<Placement> placement;
    std::optional<bool> skipTaskbar;
    bool showOnFirstActivation = false;
    // The close button leaves the window as it is and only runs `onClose`; otherwise the window
    // hides and `onClose` runs too.
    bool preventClose = false;
    std::function<void()> onClose;
    // With `preventClose`: the window hides once `onClose` has run (and left the route).
    bool hideAfterClose = false;
    bool titleBarHidden = false;
    bool alwaysOnTop = false;
    double opacity = 1;
    // Takes the keyboard each time the page opens, so that typing goes where the user types.
    QPointer<QWidget> focusOnOpening;
    // Runs instead of the application's rule when the window loses the focus to another program.
    std::function<void()> onBlur;

    // Runs `onClose`; the page may be gone when it returns.
    void close();

    // Applies the declared taskbar, title bar, stacking and opacity again after the page changed
    // them (a pin); `place` applies the placement again (a size fitted to the content).
    void update();
    void place();
    // Whether the requests below reach the window: not once the page is covered or left.
    bool mayUseWindow() const;
    // Shows and focuses the window, or hides it.
    void showWindow();
    void hideWindow();
    // What the window's close button does while the page is shown; the page may be gone when it
    // returns.
    void closeWindow();
    // The window's content size, and a new one.
    QSizeF windowSize() const;
    void resizeWindow(QSizeF size);

private:
    friend class CurrentPageWindow;
    explicit PageWindow(QWidget *page);

    bool m_active = false;
    bool m_activatedOnce = false;
    CurrentPageWindow *m_holder = nullptr;
};

// The main window's one listener among the program's objects: holds the declaration of the page
// shown, applies it when the page becomes current, and hands the window's events to it in the
// order written in its handlers: a close goes to the application's rule first (the welcome
// page's), then to the page; a lost focus to the page's `onBlur`, else to the application's rule;
// moves and resizes to the application, which remembers the placement. The route controller keeps
// the one instance and names the page of every new route; the root sets the rules; tests name a
// page themselves. UI thread only.
class CurrentPageWindow final : public QObject, public WindowListener
{
    Q_OBJECT

public:
    // What the application decides beside the page; each may be empty.
    struct Rules
    {
        std::function<void()> beforeClose;
        std::function<void()> blur; // where the page declares no `onBlur`
        std::function<void()> focus;
        std::function<void()> moved;
        std::function<void()> resized;
        std::function<void()> minimized;
    };

    CurrentPageWindow();
    ~CurrentPageWindow() override;

    void setRules(Rules rules) { m_rules = std::move(rules); }

    // The window at `size` within the limits, in one resize: an empty limit stays as it is.
    static void applySizes(WindowControl &window, QSizeF size, QSizeF minimumSize,
                           QSizeF maximumSize);
    // The sizes, then the window centred.
    static void applyPlacement(WindowControl &window, const PageWindow::Placement &placement);

    // `routePage` (or null) is the page shown now; the previous one is no longer.
    void setPage(QWidget *routePage);
    // The title bar, stacking, opacity and taskbar entry `routePage` wants (those it does not
    // declare go back to the window's own), applied ahead of its placement: a
    // place given while the frame still has the old page's shape ends shifted by the title bar
    // once the window manager adds or takes it away.
    void applyLooksOf(QWidget *routePage);
    PageWindow *current() const { return m_current; }

    void onWindowFocus() override;
    void onWindowBlur() override;
    void onWindowMoved() override;
    void onWindowResized() override;
    void onWindowClose() override;
    void onWindowMinimize() override;

private:
    friend class PageWindow;
    void watch(WindowControl *window);
    // `opening`: the page's route has just become the current one.
    void apply(WindowControl &window, const PageWindow *needs, bool opening);

    void applyLooks(WindowControl &window, const PageWindow *needs);
    void focusInput(PageWindow &needs);
    static QList<QPointer<QDialog>> shownDialogs();
    void closePageDialogs();

    Rules m_rules;
    QPointer<QWidget> m_routePage;
    bool m_hadPage = false;
    // The dialogs already shown when the page became the current one: not the page's.
    QList<QPointer<QDialog>> m_dialogsBefore;
    QPointer<PageWindow> m_current;
    WindowControl *m_window = nullptr;
    // The looks as last applied; the window starts with a title bar, below others, opaque.
    bool m_titleBarHidden = false;
    bool m_alwaysOnTop = false;
    double m_opacity = 1;
};
