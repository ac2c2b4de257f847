// The real program's window on the test desktop, moved, resized and left as a user does: by the
// title bar and an edge, and with one of its own dialogs open while the user visits another
// program.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <signal.h>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::activeWindow;
using testsupport::clickAt;
using testsupport::OtherProgram;

namespace {

QString offsetText(const QPoint &position)
{
    return u"Offset(%1.0, %2.0)"_s.arg(position.x()).arg(position.y());
}

QString sizeText(const QSize &size)
{
    return u"Size(%1.0, %2.0)"_s.arg(size.width()).arg(size.height());
}

} // namespace

class TestE2eWindow : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // rows and buttons are found by name
    }
    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }
    void cleanup() { endProgram(); }

    // A window manager holds the keyboard while it moves or resizes a window; the window of a
    // page that hides on blur stays, and its new place or size is remembered.
    void movedAndResizedTheWindowStays_data()
    {
        QTest::addColumn<bool>("resize");
        QTest::newRow("moved by the title bar") << false;
        QTest::newRow("resized by the right edge") << true;
    }
    void movedAndResizedTheWindowStays()
    {
        QFETCH(bool, resize);
        QVERIFY(openClipboardPage());
        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        const auto [frame, client] = standingFrame(window);
        // The right edge: the frame's border, or where it has none the window manager's
        // invisible resize border just beside the content (metacity).
        const QPoint from = resize
                ? QPoint(qMax(frame.right(), client.right() + 1), client.center().y())
                : QPoint(client.center().x(), (frame.top() + client.top()) / 2);
        const QPoint by = resize ? QPoint(150, 0) : QPoint(120, 90);
        const qsizetype before = m_app->lines().size();

        testsupport::dragSlowly(from, from + by, 1500ms);

        const auto where = [&] {
            return m_x.frameGeometry(window);
        };
        if (resize)
            QTRY_COMPARE_WITH_TIMEOUT(where().size(), frame.size() + QSize(150, 0),
                                      e2e::kEventTimeout);
        else
            QTRY_COMPARE_WITH_TIMEOUT(where().topLeft(), frame.topLeft() + by, e2e::kEventTimeout);
        QVERIFY2(m_x.isViewable(window), qPrintable(m_app->tail()));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, e2e::kEventTimeout);
        // Remembered as the window manager left it.
        const QString saved =
                resize ? sizeText(m_x.geometry(window).size()) : offsetText(where().topLeft());
        QTRY_VERIFY2_WITH_TIMEOUT(lastSaved(before).contains(u"/clipboard-history"_s)
                                          && lastSaved(before).contains(saved),
                                  qPrintable(saved + u"\n"_s + m_app->tail()), e2e::kEventTimeout);
        QVERIFY2(!m_app->lines().mid(before).join(u'\n').contains(u"onWindowBlur"_s),
                 qPrintable(m_app->tail()));
    }

    // Hidden and shown again ten times, the window stays where it was: closed and brought back by
    // the page's hotkey (which places the page anew), and left for another program and brought
    // back by the show-window hotkey (which shows the window as it was), once after the program
    // gave its X window back. The place the window manager reports while it withdraws the window
    // is not saved.
    void showAndHideKeepThePlace()
    {
        OtherProgram other;
        QVERIFY(other.start(m_x, e2e::kEventTimeout));
        QVERIFY(openClipboardPage());
        // Put somewhere by the user first: the place is saved, and each show goes back to it.
        const qsizetype dragged = m_app->lines().size();
        const QPoint placed = dragByTitleBar(m_x.shownWindowOf(m_app->pid()), QPoint(120, 90));
        QTRY_VERIFY_WITH_TIMEOUT(lastSaved(dragged).contains(offsetText(placed)),
                                 e2e::kEventTimeout);
        QVERIFY2(!QRect(placed, m_x.frameGeometry(m_x.shownWindowOf(m_app->pid())).size())
                          .contains(other.field()),
                 "the other program is under the window");
        const qsizetype before = m_app->lines().size();
        for (int round = 0; round < 10; ++round) {
            const QString name = u"round %1"_s.arg(round);
            const bool leave = round % 2 == 1;
            const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
            if (leave) {
                clickAt(other.field());
                QTRY_VERIFY2_WITH_TIMEOUT(!shown(), qPrintable(name), e2e::kEventTimeout);
            } else {
                QVERIFY2(closeWindow(), qPrintable(name));
            }
            if (round == 1)
                QTRY_VERIFY2_WITH_TIMEOUT(
                        m_x.geometry(window).isNull(),
                        qPrintable(u"%1: 0x%2 kept\n"_s.arg(name).arg(window, 0, 16)
                                   + m_x.describeWindowsOf(m_app->pid())),
                        e2e::kEventTimeout);
            QVERIFY2(pressHotkey(leave ? u"ctrl+alt+s"_s : u"ctrl+alt+h"_s), qPrintable(name));
            QTRY_VERIFY2_WITH_TIMEOUT(focusedWindow() != 0, qPrintable(name), e2e::kEventTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(m_x.frameGeometry(m_x.shownWindowOf(m_app->pid())).topLeft(),
                                      placed, e2e::kEventTimeout);
        }
        const QStringList lines = m_app->lines().mid(before);
        for (const QString &line : lines) {
            if (line.contains(u"保存窗口配置"_s))
                QVERIFY2(line.contains(offsetText(placed)), qPrintable(line));
        }
    }

    // A dialog of the program (the general settings' reset), cancelled after the user visited
    // another program: the window manager may hand the focus on when the dialog goes, which the
    // user did not ask for; the window stays.
    void dialogCancelledAfterAVisitElsewhere()
    {
        OtherProgram other;
        QVERIFY(other.start(m_x, e2e::kEventTimeout));
        QVERIFY(startTray());
        // Closed first: a window manager may place the program's window over the tray.
        QVERIFY(startProgram());
        QVERIFY(closeWindow());
        QVERIFY(openSettingsFromTheTray());
        QVERIFY(openGeneralPage(u"通用设置"_s));
        QVERIFY(openResetDialog(u"恢复默认设置"_s, u"重置所有设置"_s));
        const QRect cancel = waitForButton(u"取消"_s);
        QVERIFY(!cancel.isEmpty());

        clickAt(other.field());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), e2e::kEventTimeout);
        const qsizetype before = m_app->lines().size();
        clickAt(cancel.center());

        // One click cancels: the dialog goes, and the window stays where the user left it.
        QTRY_VERIFY2_WITH_TIMEOUT(
                !dialogShown(),
                qPrintable(u"cancel at %1,%2\n"_s.arg(cancel.center().x()).arg(cancel.center().y())
                           + m_x.describeWindowsOf(m_app->pid())),
                e2e::kEventTimeout);
        QVERIFY2(shown(), qPrintable(m_app->tail()));
        // The user was in the dialog: the keyboard comes back to the window under it.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), m_x.shownWindowOf(m_app->pid()),
                                  e2e::kEventTimeout);
        QVERIFY2(!m_app->lines().mid(before).join(u'\n').contains(u"onWindowBlur"_s),
                 qPrintable(m_app->tail()));
    }

    // Last, as it replaces the session's window manager: the program starts before the window
    // manager (an autostart race at login; a window manager replaced while the program runs is
    // the same). Once one runs, its record of the active window is followed: a drag by the title
    // bar keeps the clipboard page, a click into another program hides it with every key going
    // there, and the hotkey brings it back with the keyboard.
    void windowManagerStartedAfterTheProgram()
    {
        const QStringList command = replaceableWindowManager();
        if (command.isEmpty())
            QSKIP("replaces the session's window manager; runs in a session of its own");
        QVERIFY(endSessionWindowManager());

        // With no window manager the window is mapped as it is, with no WM_STATE.
        xcb_window_t welcome = 0;
        QVERIFY(startProgram([&] {
            const QList<xcb_window_t> windows = m_x.windowsOfProcess(m_app->pid(), 1);
            const auto it = std::find_if(windows.cbegin(), windows.cend(), [this](xcb_window_t w) {
                return m_x.isViewable(w) && m_x.title(w) == u"Quenby"_s;
            });
            welcome = it == windows.cend() ? 0 : *it;
            return welcome != 0;
        }));
        // The welcome page's taskbar entry is in the window's own record, which a window manager
        // that comes reads.
        QTRY_VERIFY_WITH_TIMEOUT(!m_x.hasWmState(welcome, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 e2e::kEventTimeout);
        QVERIFY(startWindowManager(command));
        QTRY_VERIFY_WITH_TIMEOUT(m_x.isManagedNormal(m_x.shownWindowOf(m_app->pid())),
                                 e2e::kEventTimeout);
        // And it keeps it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_x.hasWmState(welcome, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 e2e::kEventTimeout);
        OtherProgram other;
        QVERIFY(other.start(m_x, e2e::kEventTimeout));
        QVERIFY(openClipboardPage(false));

        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        // Framed by a window manager that came later, the window's title bar may first lie above
        // the screen; the program brings the frame onto it, and the user drags what is shown.
        QTRY_VERIFY2_WITH_TIMEOUT(m_x.geometry(m_x.parentOf(window)).top() >= 0,
                                  qPrintable(m_x.describeWindowsOf(m_app->pid())),
                                  e2e::kEventTimeout);
        const qsizetype before = m_app->lines().size();
        const QPoint placed = dragByTitleBar(window, QPoint(120, 90));
        QTRY_COMPARE_WITH_TIMEOUT(m_x.frameGeometry(window).topLeft(), placed, e2e::kEventTimeout);
        QVERIFY2(m_x.isViewable(window), qPrintable(m_app->tail()));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, e2e::kEventTimeout);
        QVERIFY2(!m_app->lines().mid(before).join(u'\n').contains(u"onWindowBlur"_s),
                 qPrintable(m_app->tail()));

        clickAt(other.field());
        testsupport::runTool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, u"gone elsewhere"_s});
        QTRY_COMPARE_WITH_TIMEOUT(other.typed(), u"gone elsewhere"_s, e2e::kEventTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(!shown(), qPrintable(m_x.describeWindowsOf(m_app->pid())),
                                  e2e::kEventTimeout);

        QVERIFY(pressHotkey(u"ctrl+alt+h"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(focusedWindow() != 0,
                                  qPrintable(m_x.describeWindowsOf(m_app->pid())),
                                  e2e::kEventTimeout);
    }

    // Window managers that frame a window the way openbox does at times: in two steps (first a
    // frame of no size at the screen's corner, then its place and size), which shows the program
    // a frame that is none for a moment; or leaving the content where it was mapped, so that no
    // move tells the program it was framed, after the welcome page was closed as soon as it was
    // shown (before the program looked at its frame). The clipboard page, which opens centred at
    // the top of the screen, keeps its title bar there.
    void aPageAtTheTopKeepsItsTitleBarOnTheScreen_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("framed in steps") << QStringList{};
        QTest::newRow("closed at once") << QStringList{u"0"_s, u"--static"_s};
    }

    void aPageAtTheTopKeepsItsTitleBarOnTheScreen()
    {
        QFETCH(QStringList, arguments);
        // A whole run of the class replaces the window manager once already, last.
        if (replaceableWindowManager().isEmpty()
            || !qEnvironmentVariableIsSet("TAVOLUNE_WM_STEPWISE"))
            QSKIP("replaces the session's window manager by the tests' own; runs in a session of "
                  "its own");
        QVERIFY(endSessionWindowManager());
        QVERIFY(startWindowManager(QStringList{QStringLiteral(TAVOLUNE_STEPWISE_WM)} + arguments));
        // It keeps no record of the active window.
        QVERIFY(startProgram());
        QVERIFY(closeWindow());
        QVERIFY(pressHotkey(u"ctrl+alt+h"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"ClipboardHistoryPage: 页面已激活"_s) && shown(),
                                 e2e::kEventTimeout);
        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        // This window manager tells its frame through the window tree alone.
        const QRect frame = standingFrame(m_x.parentOf(window)).second;
        const QString seen = u"frame %1,%2\n"_s.arg(frame.x()).arg(frame.y()) + m_app->tail();
        QVERIFY2(frame.top() == 0, qPrintable(seen));
        QVERIFY2(std::abs(frame.center().x() - m_x.geometry(m_x.root()).width() / 2) <= 1,
                 qPrintable(seen));
    }

private:
    // The session's window manager as it was started; empty where it may not be replaced: it goes
    // for good, so only in a desktop session of the test's own.
    static QStringList replaceableWindowManager()
    {
        if (!qEnvironmentVariableIsSet("TAVOLUNE_WM_REPLACEABLE")
            || qEnvironmentVariableIntValue("TAVOLUNE_WM_PID") <= 0)
            return {};
        return QProcess::splitCommand(qEnvironmentVariable("TAVOLUNE_WM_COMMAND"));
    }

    bool endSessionWindowManager()
    {
        return ::kill(pid_t(qEnvironmentVariableIntValue("TAVOLUNE_WM_PID")), SIGTERM) == 0
                && QTest::qWaitFor([this] { return !m_x.windowManagerRuns(); }, e2e::kEventTimeout);
    }

    bool startWindowManager(const QStringList &command)
    {
        // Detached: it stays for the tests after this one, and goes with the session's X server.
        // Its output goes nowhere: a runner reading the test's own would wait for it to end.
        QProcess windowManager;
        windowManager.setProgram(command.first());
        windowManager.setArguments(command.mid(1));
        windowManager.setStandardInputFile(QProcess::nullDevice());
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.setStandardErrorFile(QProcess::nullDevice());
        return windowManager.startDetached()
                && QTest::qWaitFor([this] { return m_x.windowManagerRuns(); }, e2e::kStartTimeout);
    }

    // The clipboard history page, which hides on blur, shown and focused by its hotkey once the
    // welcome page is closed; the program is started first unless it runs.
    bool openClipboardPage(bool start = true)
    {
        if ((start && !startProgram()) || !closeWindow() || !pressHotkey(u"ctrl+alt+h"_s))
            return false;
        if (QTest::qWaitFor(
                    [this] {
                        const xcb_window_t window = focusedWindow();
                        return m_app->hasLine(u"ClipboardHistoryPage: 页面已激活"_s) && window != 0
                                && m_x.isManagedNormal(window);
                    },
                    e2e::kEventTimeout))
            return true;
        qWarning().noquote()
                << u"the clipboard page is not shown with the keyboard; active window"_s << Qt::hex
                << activeWindow() << u"\n"_s + m_x.describeWindowsOf(m_app->pid());
        return false;
    }

    // The program's window while it is shown and has the keyboard, else 0.
    xcb_window_t focusedWindow()
    {
        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        return window != 0 && activeWindow() == window ? window : 0;
    }

    // Drags the window by the middle of its title bar, slowly as a hand does; gives where its
    // frame is to end.
    QPoint dragByTitleBar(xcb_window_t window, const QPoint &by)
    {
        const auto [frame, client] = standingFrame(window);
        const QPoint from(client.center().x(), (frame.top() + client.top()) / 2);
        testsupport::dragSlowly(from, from + by, 1500ms);
        return frame.topLeft() + by;
    }

    // The tray menu's settings row (above the separator and the exit row).
    bool openSettingsFromTheTray()
    {
        xcb_window_t icon = 0;
        if (!QTest::qWaitFor(
                    [&] { return (icon = testsupport::trayIconOf(m_x, m_app->pid())) != 0; },
                    e2e::kStartTimeout)) {
            qWarning() << "no tray icon";
            return false;
        }
        if (!testsupport::openTrayMenu(m_x, icon, e2e::kEventTimeout)) {
            qWarning().noquote() << "no tray menu\n" << m_x.describeWindowsOf(m_app->pid());
            return false;
        }
        testsupport::pressKeys(u"Up"_s);
        testsupport::pressKeys(u"Up"_s);
        testsupport::pressKeys(u"Return"_s);
        if (!QTest::qWaitFor([this] { return m_app->hasLine(u"路由变化: /settings"_s); },
                             e2e::kEventTimeout)) {
            qWarning().noquote() << "the menu's settings row was not taken; active window"
                                 << Qt::hex << activeWindow() << "\n"
                                 << m_x.describeWindowsOf(m_app->pid());
            return false;
        }
        return QTest::qWaitFor([this] { return shown(); }, e2e::kEventTimeout);
    }

    // The reset dialog's button `name` where it is on screen. Qt may keep the dialog's window
    // at the origin while the window manager placed it elsewhere, so the button is taken where
    // it lies in the dialog and the dialog where X shows it.
    QRect waitForButton(const QString &name)
    {
        testsupport::AccessibleSearch button;
        testsupport::AccessibleSearch dialog;
        xcb_window_t window = 0;
        const bool found = QTest::qWaitFor(
                [&] {
                    button = testsupport::findAccessible(m_app->pid(), name,
                                                         testsupport::AccessibleKind::Button, 10s);
                    dialog = testsupport::findAccessible(m_app->pid(), u"重置所有设置"_s,
                                                         testsupport::AccessibleKind::Any, 10s);
                    window = shownDialog();
                    return !button.area.isEmpty() && dialog.area.contains(button.area)
                            && window != 0;
                },
                e2e::kEventTimeout);
        if (!found) {
            qWarning().noquote() << name << button.area << button.trace << dialog.area
                                 << dialog.trace << m_x.describeWindowsOf(m_app->pid());
            return {};
        }
        return button.area.translated(m_x.geometry(window).topLeft() - dialog.area.topLeft());
    }

    // The window of the program titled as the reset dialog on screen, or 0.
    xcb_window_t shownDialog()
    {
        const QList<xcb_window_t> windows = m_x.windowsOfProcess(m_app->pid());
        const auto it = std::find_if(windows.cbegin(), windows.cend(), [this](xcb_window_t window) {
            return m_x.isViewable(window) && m_x.title(window).startsWith(u"重置所有设置"_s);
        });
        return it == windows.cend() ? 0 : *it;
    }
    bool dialogShown() { return shownDialog() != 0; }

    // The last placement the program saved since line `from`.
    QString lastSaved(qsizetype from) const
    {
        const QStringList lines = m_app->lines().mid(from);
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->contains(u"保存窗口配置"_s))
                return *it;
        }
        return {};
    }
};
TAVOLUNE_TEST(TestE2eWindow)

#include "tst_e2e_window.moc"
