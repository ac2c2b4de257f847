// The real program's window as the window layer shows, places and focuses it on the session's
// window manager: a page opened from the chooser keeps the keyboard while the window manager frames
// it anew, the welcome page shown before any window manager ran gets its taskbar entry once one
// comes, and the first window fits the work area of a small screen.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;
using testsupport::activeWindow;
using testsupport::clickAt;
using testsupport::OtherProgram;
using testsupport::pressKeys;

namespace {

QString rectText(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestE2eWindowLayer : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // the welcome page's button by name
    }
    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }
    void cleanup() { endProgram(); }

    void aPageFromTheChooserKeepsTheKeyboard_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("pages"); // the chooser's first choice, by route
        QTest::addColumn<bool>("keyboardTaken");
        const QString json = u"{\"a\": [1, 2]}"_s;
        const QStringList jsonTools{u"/json-formatter"_s, u"/content-compare"_s};
        QTest::newRow("JSON") << json << jsonTools << false;
        QTest::newRow("a Chinese sentence")
                << u"这个句子需要润色一下。"_s << QStringList{u"/polish"_s} << false;
        // The window manager, as it frames the page anew, is held still before it gives the
        // keyboard back (as a loaded machine may keep it): the program meanwhile hears that
        // nothing is active and loses the keyboard, with nothing pressed.
        QTest::newRow("JSON, the keyboard taken as the page is framed")
                << json << jsonTools << true;
    }

    // Text selected in another program, the Zephora hotkey, Return on the chooser: the page
    // comes with its title bar, which the chooser went without. A window manager that frames it
    // anew for that (metacity) names no active window for a moment and leaves the program without
    // the keyboard, though nobody pressed anything: the page stays, and the keyboard comes back
    // to it.
    void aPageFromTheChooserKeepsTheKeyboard()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, pages);
        QFETCH(bool, keyboardTaken);
        OtherProgram other;
        QVERIFY(other.start(m_x, e2e::kEventTimeout));
        if (pages.first() != u"/polish")
            newProgram().opensWebTools(); // the JSON tools are web tool pages
        QVERIFY(startProgram());
        QVERIFY(startUsing());
        QVERIFY(selectInOtherProgram(other, selected));

        const qsizetype before = m_app->lines().size();
        pressKeys(u"ctrl+alt+space"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /feature-selector"_s) && focused(),
                                  qPrintable(m_app->tail()), e2e::kEventTimeout);
        const qsizetype chosen = m_app->lines().size();
        pressKeys(u"Return"_s);

        QString page;
        QTRY_VERIFY2_WITH_TIMEOUT(!(page = routeSince(chosen, pages)).isEmpty(),
                                  qPrintable(m_app->tail()), e2e::kEventTimeout);
        // Framed with its title bar, wherever the window manager put the frame.
        xcb_window_t window = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((window = m_x.shownWindowOf(m_app->pid())) != 0
                                          && m_x.frameExtents(window).top() >= 8,
                                  qPrintable(page + u'\n' + m_x.describeWindowsOf(m_app->pid())),
                                  e2e::kEventTimeout);
        QVERIFY(windowManagerSettled());
        if (keyboardTaken) {
            const qint64 windowManager = qEnvironmentVariableIntValue("TAVOLUNE_WM_PID");
            QVERIFY2(windowManager > 0 && ::kill(pid_t(windowManager), SIGSTOP) == 0,
                     "the session did not start the window manager");
            const auto resume = qScopeGuard([&] { ::kill(pid_t(windowManager), SIGCONT); });
            testsupport::XClient requests;
            requests.watchActivationRequests();
            m_x.takeKeyboardAway();
            // The program asks for it back. (Where the keyboard goes once the window manager
            // runs again is its own affair after this client's meddling.)
            QTRY_VERIFY2_WITH_TIMEOUT(requests.activationRequests().contains(window),
                                      qPrintable(m_app->tail()), e2e::kEventTimeout);
        } else {
            // The keyboard is the page's, also after what the window manager did meanwhile.
            QTRY_VERIFY2_WITH_TIMEOUT(focused(), qPrintable(m_app->tail()), e2e::kEventTimeout);
        }
        // Everything the program had heard by then is handled: nothing hides the page later.
        QVERIFY(m_x.pingAnswered(window, e2e::kEventTimeout));
        QVERIFY2(m_x.shownWindowOf(m_app->pid()) == window && (keyboardTaken || focused()),
                 qPrintable(m_app->tail()));
        QVERIFY2(!m_app->lines().mid(before).join(u'\n').contains(u"onWindowBlur"_s),
                 qPrintable(m_app->tail()));
    }

    void theFirstWindowFitsTheWorkArea_data()
    {
        QTest::addColumn<int>("panel"); // the height of a panel along the bottom; 0 for none
        QTest::newRow("the whole screen") << 0;
        QTest::newRow("a 28 px panel at the bottom") << 28;
    }

    // The welcome page asks for 1200x1000. On a screen that holds less once the title bar is
    // counted (1366x768, 1600x1000), the first window is fitted into the work area, frame
    // included, and is as large as fits; the frame's size is known only once it is mapped.
    void theFirstWindowFitsTheWorkArea()
    {
        QFETCH(int, panel);
        const QRect screen = m_x.geometry(m_x.root());
        xcb_window_t dock = 0;
        const auto removeDock = qScopeGuard([&] {
            if (dock != 0)
                m_x.destroyWindow(dock);
        });
        if (panel > 0) {
            dock = m_x.createDock(QRect(0, screen.height() - panel, screen.width(), panel));
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry(),
                                      screen.adjusted(0, 0, 0, -panel), e2e::kEventTimeout);
        }
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(startProgram());
        const auto window = [&] {
            return m_x.shownWindowOf(m_app->pid());
        };
        QTRY_VERIFY_WITH_TIMEOUT(m_x.frameExtents(window()).top() >= 8, e2e::kEventTimeout);
        QVERIFY(windowManagerSettled());
        const auto framed = [&] {
            return m_x.frameGeometry(window());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(framed()),
                                  qPrintable(rectText(framed()) + u" in "_s + rectText(available)
                                             + u'\n' + m_app->tail()),
                                  e2e::kEventTimeout);
        const QMargins extents = m_x.frameExtents(window());
        QCOMPARE(framed().height(),
                 qMin(available.height(), 1000 + extents.top() + extents.bottom()));
    }

private:
    // The welcome page's 开始使用: the window goes, and in a while (as a user takes to select
    // something elsewhere) so does its X window: the next show maps a new one.
    bool startUsing()
    {
        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        const QRect button =
                testsupport::waitForAccessible(m_app->pid(), u"开始使用"_s, e2e::kEventTimeout);
        if (window == 0 || button.isEmpty())
            return false;
        clickAt(button.center());
        return QTest::qWaitFor([&] { return !shown() && m_x.geometry(window).isNull(); },
                               e2e::kEventTimeout);
    }

    // `text` in the other program's field, selected, that program focused.
    bool selectInOtherProgram(OtherProgram &other, const QString &text)
    {
        if (!copyWithXclip(u"UTF8_STRING"_s, text.toUtf8()))
            return false;
        clickAt(other.field());
        if (!QTest::qWaitFor([&] { return activeWindow() == other.window(); }, e2e::kEventTimeout))
            return false;
        pressKeys(u"ctrl+v"_s);
        if (!QTest::qWaitFor([&] { return other.typed() == text; }, e2e::kEventTimeout))
            return false;
        pressKeys(u"ctrl+a"_s);
        return true;
    }

    // The program's window is shown and the one the window manager counts active.
    bool focused()
    {
        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        return window != 0 && activeWindow() == window;
    }

    // Which of `routes` the program went to since line `from`; empty for none.
    QString routeSince(qsizetype from, const QStringList &routes) const
    {
        const QString went = m_app->lines().mid(from).join(u'\n');
        for (const QString &route : routes) {
            if (went.contains(u"路由变化: "_s + route))
                return route;
        }
        return {};
    }

    // Waits until the window manager has handled every request sent so far.
    bool windowManagerSettled()
    {
        const xcb_window_t probe = m_x.askFrameExtents();
        const bool answered = QTest::qWaitFor(
                [&] { return m_x.hasProperty(probe, "_NET_FRAME_EXTENTS"); }, e2e::kEventTimeout);
        m_x.destroyWindow(probe);
        return answered;
    }
};
TAVOLUNE_TEST(TestE2eWindowLayer)

#include "tst_e2e_window_layer.moc"
