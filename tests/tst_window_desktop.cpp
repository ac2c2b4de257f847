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
#include "support/x_client.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using testsupport::XClient;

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

    void hiddenWindowReleasesItsPlatformWindowAndComesBackInPlace()
    {
        WindowControl *control = WindowManagerSetting::window();
        m_window->setReleaseDelay(50ms);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY(m_window->isActiveWindow());
        control->setAlwaysOnTop(true);
        control->setPosition(QPointF(140, 90));
        QTRY_COMPARE(m_window->pos(), QPoint(140, 90));
        XClient x;
        QVERIFY(x.ok());
        const auto before = xcb_window_t(m_window->winId());
        QTRY_VERIFY(x.hasWmState(before, "_NET_WM_STATE_ABOVE"));
        const QRect placed = x.geometry(before);
        const QSize size = m_window->size();

        QSignalSpy released(m_window.get(), &MainWindow::platformWindowReleased);
        WindowManagerSetting::windowHide();
        QVERIFY(released.wait(10000));
        QVERIFY(!m_window->windowHandle());

        // Shown again: a new X window, where the old one was, with the same size and states.
        WindowManagerSetting::windowShowAndFocus();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isActiveWindow());
        const auto after = xcb_window_t(m_window->winId());
        QTRY_COMPARE(x.geometry(after), placed);
        QCOMPARE(m_window->size(), size);
        QTRY_VERIFY(x.hasWmState(after, "_NET_WM_STATE_ABOVE"));

        control->setAlwaysOnTop(false);
        m_window->setReleaseDelay(MainWindow::kReleaseDelay);
    }

    void showingAgainInTimeKeepsThePlatformWindow()
    {
        m_window->setReleaseDelay(100ms);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY(m_window->isActiveWindow());
        const QWindow *handle = m_window->windowHandle();
        QSignalSpy released(m_window.get(), &MainWindow::platformWindowReleased);

        WindowManagerSetting::windowHide();
        QVERIFY(m_window->isReleasePending());
        WindowManagerSetting::windowShowAndFocus();
        QVERIFY(!m_window->isReleasePending());
        QVERIFY(!released.wait(500)); // five delays: a release still armed would have come
        QCOMPARE(m_window->windowHandle(), handle);
        QVERIFY(m_window->isVisible());
        m_window->setReleaseDelay(MainWindow::kReleaseDelay);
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
