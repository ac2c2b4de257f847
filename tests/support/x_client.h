#pragma once

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <xcb/xcb.h>

namespace testsupport {

// A second X client beside the program under test: it sees windows as the window manager and
// other applications do, sends the window manager's messages and holds key grabs of its own.
class XClient
{
public:
    XClient();
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool ok() const;
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name);

    // WM_PROTOCOLS / WM_DELETE_WINDOW, the close request of ICCCM.
    void sendDeleteWindow(xcb_window_t window);
    // The window manager's word to a client on where its window is (synthetic ConfigureNotify
    // events, ICCCM 4.1.5), in root coordinates and sent at once: here answers that come late.
    void sendConfigureNotify(xcb_window_t window, const QList<QRect> &geometries);
    // From now on every change of the window's size or place is kept, as the server tells it.
    void watchGeometry(xcb_window_t window);
    // The sizes the window was given since watchGeometry(), in order.
    QList<QSize> sizesGiven(xcb_window_t window);

    bool isViewable(xcb_window_t window);
    // True while a window manager manages the window in its normal (not iconic) state: the
    // WM_STATE property it keeps on the client windows it manages.
    bool isManagedNormal(xcb_window_t window);
    QString title(xcb_window_t window); // _NET_WM_NAME, else WM_NAME
    QByteArray windowClass(xcb_window_t window); // WM_CLASS, its two parts joined by a blank
    QRect geometry(xcb_window_t window); // in root coordinates
    // The frame the user sees around the client window: the frame extents the window manager
    // states (_NET_FRAME_EXTENTS). The frame window it puts the window in may hold more
    // (metacity's invisible resize borders and shadows). A window on the root (undecorated on
    // metacity, which leaves the last extents on it, or unmanaged) has none.
    QMargins frameExtents(xcb_window_t window);
    // The window grown by its frame extents, from one reading of its place.
    QRect frameGeometry(xcb_window_t window);
    xcb_window_t parentOf(xcb_window_t window);
    xcb_window_t selectionOwner(const char *selection);
    // Makes a window of this client the selection's owner, as a compositing manager owns
    // _NET_WM_CM_S0; the selection goes with destroyWindow() or with this connection. 0 on failure.
    xcb_window_t claimSelection(const char *selection);
    // Changes a scratch property of the window: its owner gets a PropertyNotify stamped with the
    // server's time now.
    void touchProperty(xcb_window_t window);

    // The top-level window whose _NET_WM_PID is `pid`, or 0.
    xcb_window_t windowOfProcess(qint64 pid);
    // The program's main window ("Quenby") while it is on screen, else 0. Looked up anew each time:
    // changing window flags gives the window a new X id.
    xcb_window_t shownWindowOf(qint64 pid);
    // Every window down to `depth` levels whose _NET_WM_PID is `pid`.
    QList<xcb_window_t> windowsOfProcess(qint64 pid, int depth = 6);
    // The viewable top-level windows (children of the root, frames included).
    QList<xcb_window_t> viewableTopLevels();
    // One line per window of the process: id, viewable, geometry, title; for failure messages.
    QString describeWindowsOf(qint64 pid);
    // True when one of the window's ancestors has WM_CLASS containing `windowClass`.
    bool hasAncestorOfClass(xcb_window_t window, const QByteArray &windowClass);

    // A passive grab of the combination on the root window, with the NumLock variant; false when
    // another client holds it already.
    bool grabKey(std::uint32_t keysym, std::uint16_t modifiers);
    void ungrabAll();

    // A panel along an edge of the screen: a mapped dock window whose strut the window manager
    // takes off the work area. It goes with destroyWindow() or with this connection.
    xcb_window_t createDock(const QRect &area);
    void destroyWindow(xcb_window_t window);

    // A fresh unmapped window whose frame extents are asked of the window manager. It handles
    // requests in order: once _NET_FRAME_EXTENTS is on the window, every request sent before it
    // (moves, maps and unmaps of other clients too) has been handled. Goes with destroyWindow().
    xcb_window_t askFrameExtents();
    bool hasProperty(xcb_window_t window, const char *name);
    // The window manager has let the window go: no WM_STATE, or WithdrawnState (ICCCM 4.1.3.1).
    bool isWithdrawn(xcb_window_t window);
    // The window the window manager counts active (_NET_ACTIVE_WINDOW), 0 for none.
    xcb_window_t activeWindow();
    // A window manager runs: the check window the root names (_NET_SUPPORTING_WM_CHECK) exists
    // and names itself (EWMH), which a window manager that went leaves no longer true.
    bool windowManagerRuns();

    // Whether the window's _NET_WM_STATE holds the named state (e.g. "_NET_WM_STATE_ABOVE").
    bool hasWmState(xcb_window_t window, const char *state);

    // Takes the keyboard from whatever has it, as a window manager that frames a window anew may
    // do for a moment: the record of the active window names none, and the keyboard goes to the
    // window under the pointer. Only with the session's window manager held still.
    void takeKeyboardAway();
    // From now on every request to activate a window (EWMH: a _NET_ACTIVE_WINDOW message to the
    // root, how a program takes the keyboard) is kept. Its events are this client's alone: keep
    // one XClient for it.
    void watchActivationRequests();
    // The windows whose activation was asked since watchActivationRequests(), in order, as far as
    // the server has delivered them.
    QList<xcb_window_t> activationRequests();
    // A round trip through the event loop of the program that owns `window` (EWMH's
    // _NET_WM_PING, which Qt answers): true once it has answered, by then having handled every
    // event the server sent it before the ping.
    bool pingAnswered(xcb_window_t window, int timeoutMs);

private:
    qint64 pidOf(xcb_window_t window);
    void collect(xcb_window_t window, xcb_atom_t pidAtom, qint64 pid, int depth,
                 QList<xcb_window_t> &found);
    std::uint8_t keycodeOf(std::uint32_t keysym);

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    QList<QSize> m_sizesGiven;
    QList<xcb_window_t> m_activationRequests;
    std::uint32_t m_pings = 0;
};

} // namespace testsupport
