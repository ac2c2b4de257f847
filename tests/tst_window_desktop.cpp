#include "core/window_manager_setting.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "host_api/plugin_registry.h"
#include "main/my_app.h"
#include "main/start_up.h"
#include "main_window.h"
#include "providers/setting_provider.h"
#include "router/my_navigation_service.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

// A second X client, as the window manager would be when the user closes a window.
class XClient
{
public:
    XClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {}
    ~XClient() { xcb_disconnect(m_connection); }
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
                nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // WM_PROTOCOLS / WM_DELETE_WINDOW, the close request of ICCCM.
    void sendDeleteWindow(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    bool isViewable(xcb_window_t window)
    {
        auto *reply = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // The top-level window whose _NET_WM_PID is `pid`, or 0.
    xcb_window_t windowOfProcess(qint64 pid)
    {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        return searchDown(root, pidAtom, pid, 3);
    }

private:
    // The window manager reparents clients into frames: look a few levels down.
    xcb_window_t searchDown(xcb_window_t window, xcb_atom_t pidAtom, qint64 pid, int depth)
    {
        auto *property = xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
        const bool match = property && xcb_get_property_value_length(property) == 4
                && *static_cast<const uint32_t *>(xcb_get_property_value(property))
                        == uint32_t(pid);
        std::free(property);
        if (match)
            return window;
        if (depth == 0)
            return 0;
        auto *tree =
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            return 0;
        xcb_window_t found = 0;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = searchDown(children[i], pidAtom, pid, depth - 1);
        std::free(tree);
        return found;
    }

    xcb_connection_t *m_connection;
};

} // namespace

class TestWindowDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        m_window = std::make_unique<MainWindow>(m_messenger, m_registry);
        m_context = {m_window->hostWidget(), &m_messenger, &m_registry};
        QCoro::waitFor(startUp(m_context));
        QVERIFY(MyApp::instance());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(MyNavigationService::currentRouteName(), u"/home"_s);
        QTRY_COMPARE(m_window->size(), QSize(1200, 1000));
    }

    void cleanupTestCase()
    {
        delete MyApp::instance();
        m_window.reset();
    }

    void routeChangeAppliesThePagesPlacement()
    {
        // A placement remembered for the QR page: restored as it was stored.
        WindowManagerPostion remembered;
        remembered.windowOptions.size = QSizeF(1000, 700);
        remembered.windowOptions.minimumSize = QSizeF(760, 460);
        remembered.windowOptions.maximumSize = QSizeF(2000, 2000);
        remembered.position = QPointF(100, 120);
        SettingProvider::instance().setPageWindowOptions(u"/qr-code"_s, remembered);

        MyNavigationService::goNamed(u"/qr-code"_s);
        QTRY_COMPARE(m_window->size(), QSize(1000, 700));
        QTRY_COMPARE(m_window->pos(), QPoint(100, 120));
        QCOMPARE(m_window->minimumSize(), QSize(760, 460));

        // First visit of the translate page: its own size, centred, then at the top edge.
        MyNavigationService::goNamed(u"/translate"_s);
        QTRY_COMPARE(m_window->size(), QSize(420, 600));
        QTRY_COMPARE(m_window->pos().y(), 0);
        const int centred = (m_window->screen()->availableGeometry().width()
                             - m_window->frameGeometry().width())
                / 2;
        QVERIFY2(qAbs(m_window->pos().x() - centred) <= 1,
                 qPrintable(QString::number(m_window->pos().x())));
        QVERIFY(SettingProvider::instance().pageWindowOptions().contains(u"/translate"_s));

        // Back to the QR page: its placement again, whatever the translate page did.
        MyNavigationService::goNamed(u"/qr-code"_s);
        QTRY_COMPARE(m_window->size(), QSize(1000, 700));
        QTRY_COMPARE(m_window->pos(), QPoint(100, 120));
    }

    void focusAndBlurReachTheRoot()
    {
        MyNavigationService::goNamed(u"/translate"_s); // a page that hides on blur
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY(m_window->isActiveWindow());

        QTest::ignoreMessage(QtDebugMsg, "🔴 onWindowBlur");
        QWidget other;
        other.setWindowTitle(u"other"_s);
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!m_window->isActiveWindow());
        QTRY_VERIFY(!m_window->isVisible()); // the blur hid the window

        QTest::ignoreMessage(QtDebugMsg, "🔴 onWindowFocus");
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    void preventedCloseOnlyTellsTheListeners()
    {
        struct Listener final : WindowListener
        {
            int closes = 0;
            void onWindowClose() override { ++closes; }
        } listener;
        WindowControl *window = WindowManagerSetting::window();
        window->addListener(&listener);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY(m_window->isVisible());

        window->setPreventClose(true);
        QVERIFY(window->isPreventClose());
        m_window->close();
        QCOMPARE(listener.closes, 1);
        QVERIFY(m_window->isVisible());

        window->setPreventClose(false);
        m_window->close();
        QCOMPARE(listener.closes, 2);
        QVERIFY(!m_window->isVisible());
        window->removeListener(&listener);
    }

    void windowManagerCloseHidesAndTheProcessStays()
    {
        QProcess runner;
        runner.setProgram(QCoreApplication::applicationDirPath() + u"/tavolune"_s);
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start();
        QVERIFY(runner.waitForStarted());
        XClient x;
        QVERIFY(x.ok());
        xcb_window_t window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = x.windowOfProcess(runner.processId())) != 0
                                         && x.isViewable(window),
                                 20000);

        x.sendDeleteWindow(window);
        QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(window), 10000);
        // Closing the window never ends the process.
        QVERIFY(!runner.waitForFinished(500));
        QCOMPARE(runner.state(), QProcess::Running);
        runner.kill();
        runner.waitForFinished();
    }

private:
    BinaryMessenger m_messenger;
    PluginRegistry m_registry;
    std::unique_ptr<MainWindow> m_window;
    HostContext m_context;
};
TAVOLUNE_TEST(TestWindowDesktop)

#include "tst_window_desktop.moc"
