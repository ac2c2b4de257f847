#pragma once

#include "host_api/window_control.h"

#include <QObject>
#include <QSize>

#include <functional>

class QWidget;

// The window of a page that shows in a window of its own (sign-in, account, notices): after the
// page's first frame the window takes the page's size and limits, is centred, shows in the task
// switcher and comes to the front; while the page lives, the window's close button runs `onClose`.
// Lives as a child of its page; UI thread only.
class OwnWindow final : public QObject, public WindowListener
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
    void onWindowClose() override;
    void setUp();

    Setup m_setup;
    std::function<void()> m_onClose;
    bool m_listening = false;
};
