/*
 * Puts one page inside a visibility detector and, when it becomes active on "/home" with the
 * welcome page dismissed or switched off, marks that page's window to be left out of the taskbar.
 */
#include "pages/home/home_layout.h"

#include "providers/setting_provider.h"
#include "widgets/page_window.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HomeLayout::HomeLayout(SettingProvider &settings, std::function<QString()> currentRouteName,
                       QWidget *parent)
    : QWidget(parent)
    , PageLifecycleMixin(this)
    , m_settings(settings)
    , m_currentRouteName(std::move(currentRouteName))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_detector = makeLifecycleDetector();
    layout->addWidget(m_detector);
}

void HomeLayout::setChild(QWidget *child)
{
    m_child = child;
    setLifecycleBody(m_detector, child);
}

void HomeLayout::onPageActivated()
{
    // An unset callback counts as an empty route name, which ends at the comparison below.
    m_lastRouteName = m_currentRouteName ? m_currentRouteName() : QString();
    if (m_lastRouteName != u"/home"_s)
        return;
    if (!m_settings.dontShowWelcomePage() && !m_settings.welcomeDismissed())
        return;
    // The window is looked up through the page, so nothing is declared before setChild().
    if (!m_child)
        return;
    // Declared on the page inside: the shell itself declares nothing.
    PageWindow &window = PageWindow::of(m_child);
    window.skipTaskbar = true;
    window.update();
}
