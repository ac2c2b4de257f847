#include "support/desktop_driver.h"

#include "support/app_process.h"
#include "support/x_client.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QQueue>
#include <QTest>

using namespace Qt::StringLiterals;

namespace testsupport {

void pressKeys(const QString &combination)
{
    runTool(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, combination});
}

bool pressKeysServingEvents(const QString &combination)
{
    QProcess keys;
    keys.start(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, combination});
    return keys.waitForStarted(10000)
            && QTest::qWaitFor([&keys] { return keys.state() == QProcess::NotRunning; }, 30000);
}

void clickAt(const QPoint &at)
{
    runTool(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y()),
             u"click"_s, u"1"_s});
}

void dragFrom(const QPoint &from, const QPoint &to)
{
    runTool(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(from.x()), QString::number(from.y()),
             u"mousedown"_s, u"1"_s});
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = from + (to - from) * step / kSteps;
        runTool(u"xdotool"_s,
                {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())});
    }
    runTool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
}

QString recordHotkey(const AppProcess &app, const QRect &page, const QString &feature,
                     const QStringList &letters)
{
    const QString started = u"开始录制 "_s + feature;
    const QString saved = u"快捷键已保存 "_s;
    const auto lastSaved = [&] {
        const QStringList &lines = app.lines();
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->contains(saved))
                return *it;
        }
        return QString();
    };
    for (const QString &letter : letters) {
        bool recording = false;
        for (int y = page.top() + 120; y < page.bottom() - 20 && !recording; y += 16) {
            const int before = app.countLines(started);
            clickAt({page.right() - 140, y});
            recording = QTest::qWaitFor([&] { return app.countLines(started) > before; }, 600);
        }
        if (!recording)
            continue;
        const int savesBefore = app.countLines(saved);
        const QString combination = u"ctrl+alt+"_s + letter;
        pressKeys(combination);
        if (QTest::qWaitFor([&] { return app.countLines(saved) > savesBefore; }, 5000)
            && lastSaved().endsWith(feature))
            return combination;
    }
    return {};
}

QStringList lastTrayMenu(const AppProcess &app, qsizetype from)
{
    static const QString prefix = u"🍔 托盘菜单: "_s;
    const QStringList &lines = app.lines();
    for (qsizetype i = lines.size() - 1; i >= from; --i) {
        const qsizetype at = lines.at(i).indexOf(prefix);
        if (at >= 0)
            return lines.at(i).mid(at + prefix.size()).split(u" | "_s);
    }
    return {};
}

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

bool closeShownWindow(XClient &x, qint64 pid, int timeoutMs)
{
    const auto shown = [&] {
        return x.shownWindowOf(pid) != 0;
    };
    for (int attempt = 0; attempt < 3 && shown(); ++attempt) {
        x.sendDeleteWindow(x.shownWindowOf(pid));
        (void)QTest::qWaitFor([&] { return !shown(); }, timeoutMs);
        QTest::qWait(300);
    }
    return !shown();
}

namespace {

constexpr int kShowingState = 25; // ATSPI_STATE_SHOWING
constexpr int kMostNodes = 4000; // a runaway tree ends the walk rather than the test

struct AccessibleNode
{
    QString service;
    QString path;
};

QDBusMessage callAccessible(const QDBusConnection &bus, const AccessibleNode &node,
                            const QString &interface, const QString &method,
                            const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 5000);
}

// The accessibility bus of the session, connected once per test process.
QDBusConnection accessibilityBus()
{
    static const QString connectionName = u"tavolune-e2e-accessibility"_s;
    QDBusConnection bus(connectionName);
    if (bus.isConnected())
        return bus;
    QDBusConnection::disconnectFromBus(connectionName);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s,
                                           u"GetAddress"_s),
            QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return bus;
    return QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), connectionName);
}

QString serviceOfProcess(const QDBusConnection &bus, qint64 pid)
{
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return {};
    const QStringList registered = names->registeredServiceNames().value();
    for (const QString &name : registered) {
        if (name.startsWith(u':') && names->servicePid(name).value() == uint(pid))
            return name;
    }
    return {};
}

QList<AccessibleNode> childrenOf(const QDBusConnection &bus, const AccessibleNode &node)
{
    QList<AccessibleNode> children;
    const QDBusMessage reply =
            callAccessible(bus, node, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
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

bool isShowing(const QDBusConnection &bus, const AccessibleNode &node)
{
    const QDBusMessage reply =
            callAccessible(bus, node, u"org.a11y.atspi.Accessible"_s, u"GetState"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QDBusArgument bits = reply.arguments().constFirst().value<QDBusArgument>();
    QList<uint> words;
    bits >> words;
    return words.size() * 32 > kShowingState
            && (words.at(kShowingState / 32) & (1u << (kShowingState % 32))) != 0;
}

QString nameOf(const QDBusConnection &bus, const AccessibleNode &node)
{
    const QDBusMessage reply =
            callAccessible(bus, node, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                           {u"org.a11y.atspi.Accessible"_s, u"Name"_s});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

QRect screenExtentsOf(const QDBusConnection &bus, const AccessibleNode &node)
{
    constexpr uint kScreenCoordinates = 0;
    const QDBusMessage reply = callAccessible(bus, node, u"org.a11y.atspi.Component"_s,
                                              u"GetExtents"_s, {kScreenCoordinates});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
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

QRect accessibleArea(qint64 pid, const QString &name)
{
    const QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected())
        return {};
    const QString service = serviceOfProcess(bus, pid);
    if (service.isEmpty())
        return {};
    // Breadth first through the shown widgets only: the hidden pages are never walked.
    QQueue<AccessibleNode> waiting;
    waiting.append(childrenOf(bus, {service, u"/org/a11y/atspi/accessible/root"_s}));
    for (int seen = 0; !waiting.isEmpty() && seen < kMostNodes; ++seen) {
        const AccessibleNode node = waiting.dequeue();
        if (!isShowing(bus, node))
            continue;
        if (nameOf(bus, node) == name)
            return screenExtentsOf(bus, node);
        waiting.append(childrenOf(bus, node));
    }
    return {};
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
    return QTest::qWaitFor([&x] { return x.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; },
                           timeoutMs);
}

void TrayHost::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace testsupport
