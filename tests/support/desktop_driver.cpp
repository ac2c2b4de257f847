/*
 * Drives the desktop from a test: keys, clicks and drags through xdotool, helper programs started
 * beside the one under test, and searches for its windows, widgets and tray menu. Input functions
 * return once xdotool has ended, which says nothing about the program's reaction, so a test waits
 * for the effect separately. Those waits mostly run through QTest::qWaitFor, which keeps this
 * process's events going between checks. Widgets are found over the accessibility bus:
 * findAccessible() walks the tree one level at a time with AccessibleWalk, and waitForAccessible()
 * repeats the walk until a match has an area. Menu entries and hotkey states are read from the
 * program's log lines, newest first.
 */
#include "support/desktop_driver.h"

#include "support/app_process.h"
#include "support/x_client.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QProcess>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace testsupport {

// The --clearmodifiers option lifts modifiers that are held at that moment, so that the
// combination arrives alone, and puts them back afterwards.
void pressKeys(const QString &combination)
{
    runTool(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, combination});
}

// For keys that this process must itself receive or react to: its events are handled while xdotool
// is still running.
bool pressKeysServingEvents(const QString &combination)
{
    QProcess keys;
    keys.start(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, combination});
    // True says that xdotool started and ended in time, not that it succeeded. If the 30 seconds
    // run out, the destructor of the local QProcess kills it.
    return keys.waitForStarted(10000)
            && QTest::qWaitFor([&keys] { return keys.state() == QProcess::NotRunning; }, 30000);
}

void clickAt(const QPoint &at)
{
    // xdotool's --sync waits until the pointer has moved: where it is there already, until
    // xdotool gives up.
    QStringList arguments{u"mousemove"_s};
    if (QCursor::pos() != at)
        arguments << u"--sync"_s;
    // Move and click go in one xdotool call, which carries them out in this order.
    arguments << QString::number(at.x()) << QString::number(at.y()) << u"click"_s << u"1"_s;
    runTool(u"xdotool"_s, arguments);
}

// Moves in steps with the button held, because a drag is recognised from motion events between
// press and release. Every move uses --sync, so the pointer must not stand at the start already,
// and the points should lie at least eight pixels apart along one axis: a step that repeats a
// position has no move to wait for.
void dragFrom(const QPoint &from, const QPoint &to)
{
    runTool(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(from.x()), QString::number(from.y()),
             u"mousedown"_s, u"1"_s});
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing makes the last step land exactly on the target, since QPoint
        // rounds to whole pixels. For a distance of 100, step 8 gives 100 * 8 / 8 = 100, whereas
        // 100 / 8 rounds to 13 and eight times that is 104.
        const QPoint at = from + (to - from) * step / kSteps;
        runTool(u"xdotool"_s,
                {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())});
    }
    runTool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
}

// The pause comes before each move, so the button is held still for one pause first, and the
// release follows the last move directly. A duration of 1500 ms gives 15 pauses of 100 ms; the
// time that xdotool takes for each step is added to that.
void dragSlowly(const QPoint &from, const QPoint &to, std::chrono::milliseconds duration)
{
    runTool(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(from.x()), QString::number(from.y()),
             u"mousedown"_s, u"1"_s});
    constexpr int kSteps = 15;
    for (int step = 1; step <= kSteps; ++step) {
        // The hand's pace, not a wait for the program: the grab lasts as long as the drag.
        QTest::qWait(int(duration.count() / kSteps));
        const QPoint at = from + (to - from) * step / kSteps;
        runTool(u"xdotool"_s,
                {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())});
    }
    runTool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
}

// xdotool prints the window's number in decimal with a line break, hence the trimming. Output that
// holds no number gives 0, which is no window.
xcb_window_t activeWindow()
{
    return xcb_window_t(runTool(u"xdotool"_s, {u"getactivewindow"_s}).trimmed().toULongLong());
}

// Killed rather than asked to end, then waited for, so that its windows do not linger into the
// next test.
OtherProgram::~OtherProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool OtherProgram::start(XClient &x, int timeoutMs)
{
    // Kept for the wait below and for field(), so the XClient must outlive the use of this object.
    m_x = &x;
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_output += m_process.readAllStandardOutput(); });
    // Only standard output is captured, for typed() to read; errors show up in the test's own
    // output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationDirPath() + u"/other_program"_s, {});
    if (!m_process.waitForStarted(10000))
        return false;
    return QTest::qWaitFor(
            [this] {
                // Asked anew on each check, because the process runs for a while before it has a
                // window. m_window is set only when one passes both conditions below.
                const QList<xcb_window_t> windows = m_x->windowsOfProcess(m_process.processId(), 3);
                for (const xcb_window_t window : windows) {
                    if (m_x->isViewable(window) && m_x->isManagedNormal(window)) {
                        m_window = window;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
}

// Needs a start() that returned true. The geometry is asked for on each call, so the point follows
// a window that has moved.
QPoint OtherProgram::field() const
{
    return m_x->geometry(m_window).center();
}

QString OtherProgram::typed()
{
    // Takes what is waiting in the pipe now, without relying on the readyRead signal having been
    // handled.
    m_output += m_process.readAllStandardOutput();
    const QList<QByteArray> lines = m_output.split('\n');
    // The newest report wins: "typed: a", then "typed: ab" gives "ab". The 7 is the length of
    // "typed: ". An empty result means either no report yet or a report of an empty text.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->startsWith("typed: "))
            return QString::fromUtf8(it->mid(7));
    }
    return {};
}

// `from` is an index into the program's lines. A test that passes the number of lines it saw
// before opening the menu gets that menu or nothing, never an older one.
QStringList lastTrayMenu(const AppProcess &app, qsizetype from)
{
    static const QString prefix = u"🍔 托盘菜单: "_s;
    const QStringList &lines = app.lines();
    for (qsizetype i = lines.size() - 1; i >= from; --i) {
        // Searched for anywhere in the line, since other text may stand before it. What follows is
        // cut at " | ", so "A | B" gives two entries.
        const qsizetype at = lines.at(i).indexOf(prefix);
        if (at >= 0)
            return lines.at(i).mid(at + prefix.size()).split(u" | "_s);
    }
    return {};
}

// An icon docked in the tray is embedded below the tray's window, so the ancestor's class tells it
// from the program's other windows. Gives 0 while no icon is shown.
xcb_window_t trayIconOf(XClient &x, qint64 pid)
{
    const QList<xcb_window_t> windows = x.windowsOfProcess(pid);
    for (const xcb_window_t window : windows) {
        if (x.hasAncestorOfClass(window, "trayer") && x.isViewable(window))
            return window;
    }
    return 0;
}

bool openTrayMenu(XClient &x, xcb_window_t icon, int timeoutMs)
{
    const QRect area = x.geometry(icon);
    // Taken before the click, so that only a window that appears afterwards can count as the menu.
    const QList<xcb_window_t> before = x.viewableTopLevels();
    runTool(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(area.center().x()),
             QString::number(area.center().y()), u"click"_s, u"3"_s});
    // The menu is a new override-redirect window of the program's class.
    const auto popupShown = [&] {
        const QList<xcb_window_t> windows = x.viewableTopLevels();
        for (const xcb_window_t window : windows) {
            if (!before.contains(window) && x.windowClass(window).contains("tavolune"))
                return true;
        }
        return false;
    };
    return QTest::qWaitFor(popupShown, timeoutMs);
}

// False at once when the process shows no window, as there is nothing to close.
bool closeShownWindow(XClient &x, qint64 pid, int timeoutMs)
{
    const xcb_window_t window = x.shownWindowOf(pid);
    if (window == 0)
        return false;
    // This is a request, as from the title bar's close button; the program decides what to do with
    // it, so the result has to be waited for.
    x.sendDeleteWindow(window);
    // Gone once the window manager has let the window go; nothing of the program's may show it
    // again meanwhile.
    return QTest::qWaitFor([&] { return x.shownWindowOf(pid) == 0 && x.isWithdrawn(window); },
                           timeoutMs);
}

namespace {

// This and the next constant are bit numbers for hasState(), not masks.
constexpr int kFocusableState = 11; // ATSPI_STATE_FOCUSABLE
constexpr int kShowingState = 25; // ATSPI_STATE_SHOWING
constexpr uint kPushButtonRole = 43; // ATSPI_ROLE_PUSH_BUTTON
// Roles whose subtrees hold no button: fields, texts, documents, other controls.
constexpr uint kNoButtonInside[] = {
        7, // check box
        26, // icon
        27, // image
        29, // label
        40, // password text
        42, // progress bar
        43, // push button
        44, // radio button
        48, // scroll bar
        50, // separator
        51, // slider
        61, // text
        62, // toggle button
        73, // paragraph
        79, // entry
        82, // document frame
        83, // heading
        95, // web document
};
// Checked between levels, so a level once begun is finished: with 3900 seen and 500 in the next
// level, the search stops at 4400.
constexpr int kMostNodes = 4000; // a runaway tree ends the search rather than the test

// An object on the accessibility bus. A path is unique only within its service, so the two always
// travel together.
struct AccessibleNode
{
    QString service;
    QString path;
};

// The accessibility bus of the session, connected once per test process.
QDBusConnection accessibilityBus()
{
    static const QString connectionName = u"tavolune-e2e-accessibility"_s;
    // Attaches to the connection already registered under this name; without one, the object is
    // simply not connected.
    QDBusConnection bus(connectionName);
    if (bus.isConnected())
        return bus;
    // A dropped connection stays registered under its name, and connectToBus() would hand it back
    // instead of making a new one.
    QDBusConnection::disconnectFromBus(connectionName);
    // Accessibility has a bus of its own, whose address is asked for on the session bus. On
    // failure the unconnected object is returned, so callers check isConnected().
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s,
                                           u"GetAddress"_s),
            QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return bus;
    return QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), connectionName);
}

// The bus daemon answers these, never the program.
QString serviceOfProcess(const QDBusConnection &bus, qint64 pid)
{
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return {};
    const QStringList registered = names->registeredServiceNames().value();
    for (const QString &name : registered) {
        // Names that start with a colon are the unique ones, given to each connection; well-known
        // names are passed over.
        if (name.startsWith(u':') && names->servicePid(name).value() == uint(pid))
            return name;
    }
    return {};
}

// One search: the calls of a whole tree level go out together and are waited for while this
// process goes on handling its events, all within one deadline.
class AccessibleWalk
{
public:
    // The deadline and the elapsed time both start here, so a walk serves one search and is not
    // reused.
    AccessibleWalk(QDBusConnection bus, std::chrono::milliseconds limit)
        : m_bus(std::move(bus))
        , m_deadline(limit)
    {}

    bool expired() const { return m_deadline.hasExpired(); }
    int calls() const { return m_calls; }
    int unanswered() const { return m_unanswered; }
    qint64 elapsedMs() const { return m_started.elapsed(); }

    // The answers in the order of `nodes`; an error or no answer in time gives an invalid message.
    QList<QDBusMessage> callAll(const QList<AccessibleNode> &nodes, const QString &interface,
                                const QString &method, const QVariantList &arguments = {})
    {
        // One reply comes back for each node, failed or not, so callers may match the two lists by
        // index. An empty list returns at once.
        QList<QDBusPendingCall> pending;
        pending.reserve(nodes.size());
        for (const AccessibleNode &node : nodes) {
            QDBusMessage call =
                    QDBusMessage::createMethodCall(node.service, node.path, interface, method);
            call.setArguments(arguments);
            // Each call may take what is left of the shared deadline, not a fresh allowance; with
            // nothing left it gets 1 ms.
            pending.append(m_bus.asyncCall(call, int(qMax<qint64>(1, m_deadline.remainingTime()))));
        }
        (void)QTest::qWaitFor(
                [&pending] {
                    return std::ranges::all_of(pending, [](const QDBusPendingCall &call) {
                        return call.isFinished();
                    });
                },
                int(qMax<qint64>(0, m_deadline.remainingTime())));
        QList<QDBusMessage> replies;
        replies.reserve(pending.size());
        for (const QDBusPendingCall &call : pending) {
            QDBusMessage reply = call.isFinished() ? call.reply() : QDBusMessage();
            ++m_calls;
            // A reply without arguments is treated as no answer too. This is why the readers below
            // may take the first argument once they have checked for ReplyMessage.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                ++m_unanswered;
                reply = QDBusMessage();
            }
            replies.append(reply);
        }
        return replies;
    }

private:
    QDBusConnection m_bus;
    QDeadlineTimer m_deadline;
    QElapsedTimer m_started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    int m_calls = 0;
    int m_unanswered = 0;
};

// The reply holds an array of (service, path) structures, and the reading must follow that
// nesting. A failed call gives no children, which ends that branch but not the search.
QList<AccessibleNode> childrenIn(const QDBusMessage &reply)
{
    QList<AccessibleNode> children;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return children;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        AccessibleNode child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        children.append(child);
    }
    list.endArray();
    return children;
}

// States come as a bit set in 32-bit words: state 25 is bit 25 of word 0, and a state 40 would be
// bit 8 of word 1. A failed call or too few words count as not set, so a widget that did not
// answer is treated as hidden.
bool hasState(const QDBusMessage &reply, int state)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    const QDBusArgument bits = reply.arguments().constFirst().value<QDBusArgument>();
    QList<uint> words;
    bits >> words;
    return words.size() * 32 > state && (words.at(state / 32) & (1u << (state % 32))) != 0;
}

// Properties.Get wraps its value in a variant, which has to be unwrapped before the text can be
// read.
QString nameIn(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

// A failed call gives a null rectangle, which findAccessible() passes over like any empty area.
QRect extentsIn(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const QDBusArgument extents = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    extents.beginStructure();
    extents >> x >> y >> width >> height;
    extents.endStructure();
    return QRect(x, y, width, height);
}

} // namespace

AccessibleSearch findAccessible(qint64 pid, const QString &name, AccessibleKind kind,
                                std::chrono::milliseconds limit)
{
    AccessibleSearch search;
    const QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected()) {
        search.trace = u"no accessibility bus"_s;
        return search;
    }
    const QString service = serviceOfProcess(bus, pid);
    if (service.isEmpty()) {
        search.trace = u"the program is not on the accessibility bus"_s;
        return search;
    }
    // The limit covers the walk alone; connecting to the bus and finding the service come before
    // it.
    AccessibleWalk walk(bus, limit);
    const QString accessible = u"org.a11y.atspi.Accessible"_s;
    // The walk begins with the root's children, so the root's own state is not looked at. One node
    // in means one reply out, which makes constFirst() valid even when the call failed.
    QList<AccessibleNode> level =
            childrenIn(walk.callAll({{service, u"/org/a11y/atspi/accessible/root"_s}}, accessible,
                                    u"GetChildren"_s)
                               .constFirst());
    int seen = 0;
    int depth = 0;
    QStringList shownNames; // of the kind looked for, for the failure message
    // Breadth first through the shown widgets only: the hidden pages are never entered.
    while (!level.isEmpty() && seen < kMostNodes && !walk.expired()) {
        seen += level.size();
        ++depth;
        const QList<QDBusMessage> states = walk.callAll(level, accessible, u"GetState"_s);
        QList<AccessibleNode> shown;
        QList<AccessibleNode> focusable;
        for (qsizetype i = 0; i < level.size(); ++i) {
            // Leaving a hidden widget out here drops its whole subtree, because containers are
            // taken from the shown ones.
            if (!hasState(states.at(i), kShowingState))
                continue;
            shown.append(level.at(i));
            if (hasState(states.at(i), kFocusableState))
                focusable.append(level.at(i));
        }
        // Only candidates are asked for their names, but every shown widget is still entered: a
        // focusable one may lie inside one that is not.
        QList<AccessibleNode> candidates = kind == AccessibleKind::Focusable ? focusable : shown;
        QList<AccessibleNode> containers = shown;
        // Buttons need another round of calls for the roles, which pays off by cutting off
        // subtrees. A push button (43) becomes a candidate but is not entered; a role outside the
        // list is entered but is no candidate.
        if (kind == AccessibleKind::Button) {
            const QList<QDBusMessage> roles = walk.callAll(shown, accessible, u"GetRole"_s);
            candidates.clear();
            containers.clear();
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (roles.at(i).type() != QDBusMessage::ReplyMessage)
                    continue;
                const uint role = roles.at(i).arguments().constFirst().toUInt();
                if (role == kPushButtonRole)
                    candidates.append(shown.at(i));
                if (std::ranges::find(kNoButtonInside, role) == std::end(kNoButtonInside))
                    containers.append(shown.at(i));
            }
        }
        const QList<QDBusMessage> names =
                walk.callAll(candidates, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                             {accessible, u"Name"_s});
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const QString candidateName = nameIn(names.at(i));
            // The whole name must match. Up to 40 other names are kept, so that the trace can show
            // what was there instead.
            if (candidateName != name) {
                if (!candidateName.isEmpty() && shownNames.size() < 40)
                    shownNames.append(candidateName);
                continue;
            }
            constexpr uint kScreenCoordinates = 0;
            search.area = extentsIn(walk.callAll({candidates.at(i)}, u"org.a11y.atspi.Component"_s,
                                                 u"GetExtents"_s, {kScreenCoordinates})
                                            .constFirst());
            // A match without an area cannot be clicked, so the search goes on: another widget may
            // bear the same name.
            if (!search.area.isEmpty())
                return search;
        }
        const QList<QDBusMessage> children = walk.callAll(containers, accessible, u"GetChildren"_s);
        level.clear();
        for (const QDBusMessage &reply : children)
            level.append(childrenIn(reply));
    }
    // Joined, not arg()ed: a name may hold a "%1" of its own.
    search.trace = u'"' + name + u"\" not found: "_s + QString::number(seen) + u" widgets in "_s
            + QString::number(depth) + u" levels looked at in "_s
            + QString::number(walk.elapsedMs()) + u" ms, "_s + QString::number(walk.unanswered())
            + u" of "_s + QString::number(walk.calls()) + u" calls unanswered"_s
            + (walk.expired()               ? u", the time ran out"_s
                       : seen >= kMostNodes ? u", too many widgets"_s
                                            : QString())
            + u"; shown names: "_s + shownNames.join(u" | "_s);
    return search;
}

QRect waitForAccessible(qint64 pid, const QString &name, int timeoutMs, AccessibleKind kind)
{
    // Retried by the clock: a search that runs out counts its whole time, not one step's.
    AccessibleSearch found;
    (void)QTest::qWaitFor(
            [&] {
                // Each search has its own limit of 10 seconds and is not cut short by timeoutMs,
                // so a wait of 5000 ms can last about 10 seconds when the program answers slowly.
                found = findAccessible(pid, name, kind, std::chrono::seconds(10));
                return !found.area.isEmpty();
            },
            timeoutMs);
    if (found.area.isEmpty())
        qWarning().noquote() << name << u"not found:"_s << found.trace;
    return found.area;
}

// Turns xdotool's spelling into the one in the program's log: "ctrl+super+k" becomes
// "Ctrl+Meta+K", and the round trip through QKeySequence puts the modifiers in Qt's order,
// "Meta+Ctrl+K".
QString hotkeyInLog(const QString &keys)
{
    QStringList parts = keys.split(u'+');
    for (QString &part : parts) {
        if (part == u"ctrl"_s)
            part = u"Ctrl"_s;
        else if (part == u"super"_s)
            part = u"Meta"_s;
        else
            part = part.left(1).toUpper() + part.mid(1);
    }
    return QKeySequence::fromString(parts.join(u'+'), QKeySequence::PortableText)
            .toString(QKeySequence::PortableText);
}

// The newest line about these keys decides, so in place, released, in place again gives true.
// Lines are compared by their end, which keeps "Ctrl+F1" from matching a line about "Ctrl+F12".
bool hotkeyInPlace(const AppProcess &app, const QString &keys)
{
    const QString inPlace = u"全局快捷键已就位: "_s + hotkeyInLog(keys);
    const QString released = u"全局快捷键已释放: "_s + hotkeyInLog(keys);
    const QStringList &lines = app.lines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->endsWith(inPlace))
            return true;
        if (it->endsWith(released))
            return false;
    }
    return false;
}

bool waitForHotkey(const AppProcess &app, const QString &keys, int timeoutMs)
{
    // The lines of a successor the program started (a restart) count as its own.
    if (!QTest::qWaitFor([&] { return hotkeyInPlace(app, keys); }, timeoutMs)) {
        // Every line that mentions a global hotkey goes into the warning, which shows whether
        // another combination was set or this one released.
        QStringList said;
        for (const QString &line : app.lines()) {
            if (line.contains(u"全局快捷键"_s))
                said.append(line);
        }
        qWarning().noquote() << u"the program never said that"_s << hotkeyInLog(keys)
                             << u"is in place; it said:\n"_s + said.join(u'\n');
        return false;
    }
    return true;
}

// Waits first, because keys pressed before the hotkey is in place would go to the focused window
// instead. True means that they were pressed, not that the program has acted on them.
bool pressHotkey(const AppProcess &app, const QString &keys, int timeoutMs)
{
    if (!waitForHotkey(app, keys, timeoutMs))
        return false;
    pressKeys(keys);
    return true;
}

TrayHost::~TrayHost()
{
    stop();
}

bool TrayHost::start(XClient &x, int timeoutMs)
{
    m_process.start(u"trayer"_s,
                    {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s,
                     u"request"_s, u"--height"_s, u"32"_s, u"--SetDockType"_s, u"true"_s});
    if (!m_process.waitForStarted(10000))
        return false;
    // A started process is not yet a tray: programs can dock their icons only once a window owns
    // this selection, the system tray of screen 0.
    return QTest::qWaitFor([&x] { return x.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; },
                           timeoutMs);
}

// Can be called again at no cost. Waiting for the end lets a later start() begin with no process
// running; the X server gives up the tray selection when its owner's connection closes.
void TrayHost::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace testsupport
