#pragma once

#include <QString>

class QObject;
class QWidget;

// Tells a page when it becomes visible (more than half of its body on screen) and when it stops
// being so. Mix into a page class and wrap the page's body with wrapWithLifecycleDetector().
// Each hook runs once per crossing of the one-half threshold. Main thread only.
class PageLifecycleMixin
{
public:
    virtual ~PageLifecycleMixin();

    bool isActive() const { return m_active; }
    bool isOpened() const { return m_opened; }

    // The visibility callback: `fraction` is the visible part of the body, 0 to 1.
    void handleVisibilityChanged(double fraction);

protected:
    // `page` is the page object itself; its class name marks the log lines.
    explicit PageLifecycleMixin(QObject *page);

    // Returns `body` inside a detector that reports its visible fraction; the page shows the
    // returned widget in place of the body.
    QWidget *wrapWithLifecycleDetector(QWidget *body);
    // The same in two steps, for a body made inside the detector (a body that never moves is
    // never restyled): an empty detector inside the page, then its body.
    QWidget *makeLifecycleDetector();
    static void setLifecycleBody(QWidget *detector, QWidget *body);

    virtual void onPageActivated() {}
    virtual void onPageDeactivated() {}

private:
    QString className() const;

    QObject *m_page = nullptr;
    mutable QString m_className;
    bool m_active = false;
    bool m_opened = false;
};
