#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class PageWindow;
class QWidget;

// The window of a page that shows in a window of its own (sign-in, account, notices), declared
// for its route: the page's size and limits, centred, in the task switcher, shown and focused at
// the page's first opening; while the page is the one shown, the window's close button runs
// `onClose`. A child of its page; UI thread only.
class OwnWindow final : public QObject
{
public:
    struct Setup
    {
        QSize size;
        QSize minimum; // an empty size leaves the limit as it is
        QSize maximum;
        // The close button only tells the page; the page hides the window itself.
        bool preventClose = false;
    };

    OwnWindow(QWidget *page, Setup setup, std::function<void()> onClose);
    ~OwnWindow() override;

    // Later closes are no longer this page's (it is on its way out).
    void stopListening();

private:
    QPointer<PageWindow> m_window;
};
