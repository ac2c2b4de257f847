#pragma once

#include <QPoint>
#include <QRect>
#include <QStringList>

#include <xcb/xcb.h>

namespace testsupport {

class AppProcess;
class XClient;

// What a user does on the test desktop, through xdotool, and what the program's tray shows.

// Presses a key combination ("ctrl+alt+s", "Return") with no modifier left held.
void pressKeys(const QString &combination);
// A left click at a screen position.
void clickAt(const QPoint &at);

// The rows of the last tray menu the program built among its output lines from `from` on, read
// from its "🍔 托盘菜单: …" line (a popup's texts cannot be read through X); "-" is a separator.
QStringList lastTrayMenu(const AppProcess &app, qsizetype from = 0);

// The program's icon docked in trayer, or 0.
xcb_window_t trayIconOf(XClient &x, qint64 pid);
// A right click on the icon; true once a popup of the program is on screen.
bool openTrayMenu(XClient &x, xcb_window_t icon, int timeoutMs);

// Closes the program's main window as its title bar's close button does; true once it is gone. A
// page still setting itself up may show the window once more after an early close: it is closed
// again then.
bool closeShownWindow(XClient &x, qint64 pid, int timeoutMs);

// Widgets found by what they say to a screen reader rather than by the picture, which changes
// with the theme. The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in the session of
// the test (scripts/desktop-session gives it an accessibility bus).
// Where a shown widget of the process whose accessible name is `name` lies on screen, in root
// coordinates; an empty rectangle while there is none.
QRect accessibleArea(qint64 pid, const QString &name);

} // namespace testsupport
