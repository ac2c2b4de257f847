#include "support/desktop_driver.h"

#include "support/app_process.h"
#include "support/x_client.h"

#include <QProcess>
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

} // namespace testsupport
