#pragma once

#include <QPoint>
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
// A left-button drag from one screen position to another in steps, as a hand moves the mouse.
void dragFrom(const QPoint &from, const QPoint &to);

// The rows of the last tray menu the program built among its output lines from `from` on, read
// from its "🍔 托盘菜单: …" line (a popup's texts cannot be read through X); "-" is a separator.
QStringList lastTrayMenu(const AppProcess &app, qsizetype from = 0);

// The program's icon docked in trayer, or 0.
xcb_window_t trayIconOf(XClient &x, qint64 pid);
// A right click on the icon; true once a popup of the program is on screen.
bool openTrayMenu(XClient &x, xcb_window_t icon, int timeoutMs);

} // namespace testsupport
