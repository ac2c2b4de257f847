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
// The same while this process goes on handling its events, for keys that one of its own windows
// must answer before xdotool has ended (a copy from its editor); false when xdotool did not end.
bool pressKeysServingEvents(const QString &combination);
// A left click at a screen position.
void clickAt(const QPoint &at);

// The rows of the last tray menu the program built among its output lines from `from` on, read
// from its "🍔 托盘菜单: …" line (a popup's texts cannot be read through X); "-" is a separator.
QStringList lastTrayMenu(const AppProcess &app, qsizetype from = 0);

// The program's icon docked in trayer, or 0.
xcb_window_t trayIconOf(XClient &x, qint64 pid);
// A right click on the icon; true once a popup of the program is on screen.
bool openTrayMenu(XClient &x, xcb_window_t icon, int timeoutMs);

} // namespace testsupport
