#pragma once

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <chrono>
#include <functional>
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
// A left-button drag from one screen position to another in steps, as a hand moves the mouse.
void dragFrom(const QPoint &from, const QPoint &to);

// A left-button drag held for `duration`, moved in even steps at a hand's pace: a window manager
// that moves or resizes the window holds the keyboard for as long.
void dragSlowly(const QPoint &from, const QPoint &to, std::chrono::milliseconds duration);
// The window the window manager counts active (_NET_ACTIVE_WINDOW), 0 for none.
xcb_window_t activeWindow();

// Another program on the test desktop: a window with a text field at the bottom left that says
// what was typed into it. Ends with this object.
class OtherProgram
{
public:
    ~OtherProgram();
    // Starts it and waits until its window is on screen.
    bool start(XClient &x, int timeoutMs);
    xcb_window_t window() const { return m_window; }
    // Where a click reaches its text field.
    QPoint field() const;
    // The last text it said was typed into it.
    QString typed();

private:
    QProcess m_process;
    XClient *m_x = nullptr;
    xcb_window_t m_window = 0;
    QByteArray m_output;
};

// The rows of the last tray menu the program built among its output lines from `from` on, read
// from its "🍔 托盘菜单: …" line (a popup's texts cannot be read through X); "-" is a separator.
QStringList lastTrayMenu(const AppProcess &app, qsizetype from = 0);

// The program's icon docked in trayer, or 0.
xcb_window_t trayIconOf(XClient &x, qint64 pid);
// A right click on the icon; true once a popup of the program is on screen.
bool openTrayMenu(XClient &x, xcb_window_t icon, int timeoutMs);

// Closes the program's main window once, as its title bar's close button does; true once it is
// gone and the window manager has let it go.
bool closeShownWindow(XClient &x, qint64 pid, int timeoutMs);

// Widgets found by what they say to a screen reader rather than by the picture, which changes
// with the theme. The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in the session of
// the test (scripts/desktop-session gives it an accessibility bus). The calls go out without
// blocking this process: it may own the clipboard, which the program reads on its UI thread, and
// a blocked owner would hold up the program's answers until both sides time out.

// Which widgets a search compares names with. Buttons: the subtrees of texts, fields, scroll bars
// and the like are never entered, since no button lies inside them. Focusable: what can take the
// keyboard (a row of a list, a button), not a text that says the same.
enum class AccessibleKind {
    Any,
    Button,
    Focusable
};

// What one search found; where it found nothing, what it saw, for the failure message.
struct AccessibleSearch
{
    QRect area; // in root coordinates; empty while none found
    QString trace;
};

// The first shown widget of the process (breadth first) of `kind` whose accessible name is `name`.
// The whole search ends within `limit`.
AccessibleSearch findAccessible(qint64 pid, const QString &name, AccessibleKind kind,
                                std::chrono::milliseconds limit);
// Waits until the program shows something of `kind` with this accessible name; where it is on
// screen (empty when it never did, and said).
QRect waitForAccessible(qint64 pid, const QString &name, int timeoutMs,
                        AccessibleKind kind = AccessibleKind::Any);

// A combination as xdotool takes it ("ctrl+alt+h") the way the program's log names it
// ("Ctrl+Alt+H").
QString hotkeyInLog(const QString &keys);
// The program's last word about the combination is that its grab is in place.
bool hotkeyInPlace(const AppProcess &app, const QString &keys);
// Waits until the program has said that its grab of the combination is in place; false (and
// said) when it never does.
bool waitForHotkey(const AppProcess &app, const QString &keys, int timeoutMs);
// Presses a hotkey of the program once, as soon as its grab is in place.
bool pressHotkey(const AppProcess &app, const QString &keys, int timeoutMs);
// A tray host (trayer) docked at the top right of the test desktop; it ends with this object.
class TrayHost
{
public:
    ~TrayHost();
    // Starts it and waits until it owns the desktop's tray selection.
    bool start(XClient &x, int timeoutMs);
    void stop();

private:
    QProcess m_process;
};

} // namespace testsupport
