#pragma once

#include "widgets/page_lifecycle_mixin.h"

#include <QWidget>

#include <functional>

class SettingProvider;

// The page shell the route table wraps most workspace pages in: shows its page and, each time
// more than half of it becomes visible, remembers the route then current; on "/home" after the
// welcome page was dismissed (or is never to show) it keeps the window out of the taskbar.
// Owned by the route stack; UI thread only.
class HomeLayout final : public QWidget, public PageLifecycleMixin
{
    Q_OBJECT

public:
    // `currentRouteName` gives the route shown (the navigation service's, wired by the route
    // table: pages do not reach into the router).
    HomeLayout(SettingProvider &settings, std::function<QString()> currentRouteName,
               QWidget *parent = nullptr);

    // Where the page is best made (its parent from the start): a page moved into the shell
    // later is restyled whole.
    QWidget *childParent() const { return m_detector; }
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    // The route current at the last activation; empty before the first.
    const QString &lastRouteName() const { return m_lastRouteName; }

protected:
    void onPageActivated() override;

private:
    QWidget *m_detector = nullptr;
    QWidget *m_child = nullptr;
    SettingProvider &m_settings;
    std::function<QString()> m_currentRouteName;
    QString m_lastRouteName;
};
