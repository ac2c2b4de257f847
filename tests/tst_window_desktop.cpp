#include "core/detach.h"
#include "core/host.h"
#include "core/window_manager_setting.h"
#include "db/private_engines_database.h"
#include "features/default_features.h"
#include "host_api/file_dialogs.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "host_api/plugin_registry.h"
#include "main/my_app.h"
#include "main/start_up.h"
#include "main_window.h"
#include "pages/clipboard_history/image_preview_dialog.h"
#include "pages/feature_selector/feature_selector_page.h"
#include "pages/settings/settings_layout.h"
#include "pages/settings/translate_settings_page.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "router/my_navigation_service.h"
#include "router/route_stack.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "support/x_client.h"
#include "widgets/action_button.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_text_field.h"
#include "widgets/history_list_page.h"
#include "widgets/password_input_dialog.h"
#include "widgets/toast_overlay.h"
#include "widgets/unified_settings_controls.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <functional>
#include <memory>
#include <optional>
#include <signal.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using testsupport::XClient;

namespace {

// A close from the window manager, a show or a resize can take seconds under the sanitizers.
constexpr int kEventTimeout = 20000;
// The grey a desktop shows beneath the dialogs of the corner check.
constexpr QRgb kWallpaper = 0xff808080;

// The shown, active dialog of type T, or null.
template <typename T>
T *activeDialog()
{
    return qobject_cast<T *>(QApplication::activeWindow());
}

QString route()
{
    return MyNavigationService::currentRouteName();
}

void push(const QString &name, QVariant arguments = {})
{
    core::detach(MyNavigationService::pushNamed(name, std::move(arguments)));
}

// Waits until the window manager has handled every request sent so far. Hides and shows in quick
// succession leave it a backlog on a loaded machine; its late answers would move and refocus the
// window under the next check.
bool windowManagerSettled(XClient &x)
{
    const xcb_window_t probe = x.askFrameExtents();
    const bool answered = QTest::qWaitFor(
            [&] { return x.hasProperty(probe, "_NET_FRAME_EXTENTS"); }, kEventTimeout);
    x.destroyWindow(probe);
    return answered;
}

// Waits until the window manager counts `window` active and the program has heard of it: a blur
// that the change would bring has come by then.
bool activeWindowHeard(XClient &x, const QWidget &window)
{
    if (!QTest::qWaitFor([&] { return x.activeWindow() == xcb_window_t(window.winId()); },
                         kEventTimeout))
        return false;
    const bool settled = windowManagerSettled(x);
    QCoreApplication::processEvents();
    return settled;
}

// Holds the test desktop's window manager still for `duration`, as a loaded machine does: requests
// pile up unanswered meanwhile. A process of its own lets it go on, since the program may wait on
// the window manager in between. False where the session did not start the window manager.
bool stallWindowManager(std::chrono::milliseconds duration)
{
    const qint64 pid = qEnvironmentVariableIntValue("TAVOLUNE_WM_PID");
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    const QString resume =
            u"sleep %1; kill -CONT %2"_s.arg(double(duration.count()) / 1000).arg(pid);
    if (!QProcess::startDetached(u"sh"_s, {u"-c"_s, resume})) {
        ::kill(pid_t(pid), SIGCONT);
        return false;
    }
    return true;
}

// Holds the test desktop's window manager still until resumeWindowManager(). False where the
// session did not start the window manager.
bool holdWindowManager()
{
    const qint64 pid = qEnvironmentVariableIntValue("TAVOLUNE_WM_PID");
    return pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0;
}

// A remembered placement for the QR page: 1000x700 with its frame at 100,120, within the page's own
// limits.
void rememberQrCodePlace()
{
    WindowManagerPostion remembered;
    remembered.windowOptions.size = QSizeF(1000, 700);
    remembered.windowOptions.minimumSize = QSizeF(760, 460);
    remembered.windowOptions.maximumSize = QSizeF(2000, 2000);
    remembered.position = QPointF(100, 120);
    SettingProvider::instance().setPageWindowOptions(u"/qr-code"_s, remembered);
}

// Lets a window manager held still by stallWindowManager go on at once.
void resumeWindowManager()
{
    const qint64 pid = qEnvironmentVariableIntValue("TAVOLUNE_WM_PID");
    if (pid > 0)
        ::kill(pid_t(pid), SIGCONT);
}

// The connection the program draws through.
xcb_connection_t *qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Holds the interface still, as a long stall does, until `done` holds (what another client of the
// display sees), at most for the time a loaded machine needs. Nothing of the program's is
// handled meanwhile.
bool stalledUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kEventTimeout)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Another program's window on the test desktop, shown while this lives.
class OtherProgram
{
public:
    explicit OtherProgram(XClient &x)
        : m_x(x)
    {
        m_process.start(QCoreApplication::applicationDirPath() + u"/other_program"_s, {});
        if (!m_process.waitForStarted(kEventTimeout))
            return;
        (void)QTest::qWaitFor(
                [this] {
                    const QList<xcb_window_t> windows =
                            m_x.windowsOfProcess(m_process.processId(), 3);
                    for (const xcb_window_t window : windows) {
                        if (m_x.isViewable(window) && m_x.isManagedNormal(window))
                            m_window = window;
                    }
                    return m_window != 0;
                },
                kEventTimeout);
    }
    ~OtherProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    xcb_window_t window() const { return m_window; }
    // Moves the pointer over the window; false where `covering` (a window of the program)
    // would be over that spot.
    bool pointerOver(const QRect &covering)
    {
        const QPoint at = m_x.geometry(m_window).center();
        if (covering.contains(at))
            return false;
        return QProcess::execute(u"xdotool"_s,
                                 {u"mousemove"_s, u"--sync"_s, QString::number(at.x()),
                                  QString::number(at.y())})
                == 0;
    }

private:
    XClient &m_x;
    QProcess m_process;
    xcb_window_t m_window = 0;
};

// Sees the property change that XClient::touchProperty makes on a window of the program.
class StampWatch final : public QAbstractNativeEventFilter
{
public:
    explicit StampWatch(xcb_atom_t stamp)
        : m_stamp(stamp)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~StampWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool seen() const { return m_seen; }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && static_cast<const xcb_property_notify_event_t *>(message)->atom == m_stamp)
            m_seen = true;
        return false;
    }

private:
    xcb_atom_t m_stamp;
    bool m_seen = false;
};

// A round trip through the program's event loop: a property change on its window, made now, is
// handled after every event the server sent it before.
bool programHeardEverything(XClient &x)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto shown = std::find_if(windows.cbegin(), windows.cend(), [](const QWidget *widget) {
        return widget->isVisible() && widget->windowHandle() && widget->windowHandle()->handle();
    });
    if (shown == windows.cend())
        return false;
    StampWatch watch(x.atom("_TAVOLUNE_TEST_STAMP"));
    x.touchProperty(xcb_window_t((*shown)->winId()));
    return QTest::qWaitFor([&] { return watch.seen(); }, kEventTimeout);
}

// What asked for `window`'s activation since `requests` began to watch, once the program has sent
// whatever it was about to (what is pending in its event loop is handled, and the server has its
// requests); empty for nothing.
QString activationsAskedSince(XClient &requests, xcb_window_t window)
{
    QCoreApplication::processEvents();
    xcb_connection_t *connection = qtConnection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    QStringList asked;
    for (const xcb_window_t requested : requests.activationRequests()) {
        if (requested == window)
            asked << QString::number(requested, 16);
    }
    return asked.join(u' ');
}

// Calls `seen` for each event of one type the watched object gets, while it lives.
class EventRecorder : public QObject
{
public:
    EventRecorder(QObject &watched, QEvent::Type type, std::function<void()> seen)
        : m_watched(watched)
        , m_type(type)
        , m_seen(std::move(seen))
    {
        m_watched.installEventFilter(this);
    }
    ~EventRecorder() override { m_watched.removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QObject &m_watched;
    QEvent::Type m_type;
    std::function<void()> m_seen;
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
        // The welcome page's own window, centred.
        QTRY_COMPARE(m_window->size(), QSize(1200, 1000));
        QCOMPARE(m_window->minimumSize(), QSize(400, 600));
        QTRY_VERIFY2(
                qAbs(m_window->frameGeometry().center().x()
                     - m_window->screen()->availableGeometry().center().x())
                        <= 1,
                qPrintable(u"frame %1,%2 %3x%4 on %5,%6 %7x%8"_s.arg(m_window->frameGeometry().x())
                                   .arg(m_window->frameGeometry().y())
                                   .arg(m_window->frameGeometry().width())
                                   .arg(m_window->frameGeometry().height())
                                   .arg(m_window->screen()->availableGeometry().x())
                                   .arg(m_window->screen()->availableGeometry().y())
                                   .arg(m_window->screen()->availableGeometry().width())
                                   .arg(m_window->screen()->availableGeometry().height())));
        WindowManagerSetting::window()->addListener(&m_closes);
    }

    void init()
    {
        // Each check starts once the window manager has answered what the last one asked.
        XClient x;
        QVERIFY(x.ok());
        QVERIFY(windowManagerSettled(x));
    }

    void cleanupTestCase()
    {
        WindowManagerSetting::window()->removeListener(&m_closes);
        delete MyApp::instance();
        m_window.reset();
    }

    void routeChangeAppliesThePagesPlacement()
    {
        // A placement remembered for the QR page: restored as it was stored.
        rememberQrCodePlace();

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

        // Back to the QR page: its placement again, whatever the translate page did, in one step.
        // A step through the larger minimum (760x600) is a resize the window manager answers
        // late, and that answer can come last and stay.
        QList<QSize> sizes;
        EventRecorder recorder(*m_window, QEvent::Resize, [&] { sizes << m_window->size(); });
        MyNavigationService::goNamed(u"/qr-code"_s);
        QTRY_COMPARE(m_window->size(), QSize(1000, 700));
        QTRY_COMPARE(m_window->pos(), QPoint(100, 120));
        for (const QSize &size : std::as_const(sizes))
            QVERIFY2(size == QSize(1000, 700) || size == QSize(420, 600),
                     qPrintable(u"%1x%2"_s.arg(size.width()).arg(size.height())));
    }

    // The chooser, without its title bar, replaced by a page with a remembered place while the
    // window manager lags behind: the title bar comes back, and the frame, title bar included,
    // lies where the page remembered it (not a title bar's height above). That is the placement
    // remembered again.
    void aPlaceGivenOverTheChooserCountsTheTitleBar()
    {
        rememberQrCodePlace();
        XClient x;
        QVERIFY(x.ok());
        resetTo(u"/translate"_s);
        FeatureSelectorArguments arguments;
        arguments.features = {builtInCandidate(FeatureKey::qrCodeTool),
                              builtInCandidate(FeatureKey::urlEncodeDecode)};
        push(FeatureSelectorPage::kRoute, arguments.toVariantMap());
        QTRY_COMPARE_WITH_TIMEOUT(route(), FeatureSelectorPage::kRoute, kEventTimeout);
        // Fitted to its two rows: below the QR page's least height.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->height() < 460, kEventTimeout);
        QVERIFY(windowManagerSettled(x));
        QTRY_VERIFY_WITH_TIMEOUT(frameTop() < 8, kEventTimeout);

        QVERIFY(stallWindowManager(300ms));
        MyNavigationService::goNamed(u"/qr-code"_s);
        QVERIFY(windowManagerSettled(x)); // answers once it runs again
        QTRY_VERIFY_WITH_TIMEOUT(frameTop() >= 8, kEventTimeout);
        const auto window = xcb_window_t(m_window->winId());
        QTRY_COMPARE_WITH_TIMEOUT(
                QRect(x.frameGeometry(window).topLeft(), x.geometry(window).size()),
                QRect(100, 120, 1000, 700), kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->pos(), QPoint(100, 120), kEventTimeout);
        const WindowManagerPostion stored =
                SettingProvider::instance().pageWindowOptions().value(u"/qr-code"_s);
        QCOMPARE(stored.windowOptions.size.value_or(QSizeF()), QSizeF(1000, 700));
        QCOMPARE(stored.position, QPointF(100, 120));
    }

    // An answer of the window manager's to an earlier request comes late, as on a loaded
    // machine: after the program asked for a new size and before it asks for a new place. The
    // window manager is asked for the new place with the new size (not with the old one Qt
    // heard last), and sizes the window only as asked.
    void aLateAnswerIsNotAskedForAgain()
    {
        resetTo(u"/qr-code"_s);
        XClient x;
        QVERIFY(x.ok());
        QVERIFY(windowManagerSettled(x));
        const auto window = xcb_window_t(m_window->winId());
        const QRect old = x.geometry(window);
        const QSize asked = old.size() == QSize(1000, 700) ? QSize(1100, 720) : QSize(1000, 700);
        WindowControl *control = WindowManagerSetting::window();
        x.watchGeometry(window);
        QVERIFY(holdWindowManager());
        const auto resume = qScopeGuard([] { resumeWindowManager(); });

        control->setSize(QSizeF(asked));
        x.sendConfigureNotify(window, {old});
        // Qt has taken it for the native window's geometry.
        QVERIFY(QTest::qWaitFor([&] { return m_window->windowHandle()->geometry() == old; },
                                kEventTimeout));
        control->setPosition(QPointF(200, 150));
        resumeWindowManager();
        QVERIFY(windowManagerSettled(x));
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(window).size(), asked, kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).topLeft(), QPoint(200, 150),
                                  kEventTimeout);
        for (const QSize &size : x.sizesGiven(window))
            QVERIFY2(size == asked, qPrintable(u"%1x%2"_s.arg(size.width()).arg(size.height())));
    }

    // The user drags the window by its title bar just after a page opened: where it is dropped
    // is where it stays, and what the page remembers.
    void aDragJustAfterOpeningStands()
    {
        XClient x;
        QVERIFY(fromTranslateWithQrCodePlace(x));
        MyNavigationService::goNamed(u"/qr-code"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->pos(), QPoint(100, 120), kEventTimeout);
        QVERIFY(windowManagerSettled(x));
        // The title bar's middle, then 80 px right and 60 down, the button held.
        const QPoint grip(m_window->geometry().center().x(), m_window->geometry().top() - 8);
        const auto xdotool = [](const QStringList &arguments) {
            QProcess tool;
            tool.start(u"xdotool"_s, arguments);
            return tool.waitForFinished(kEventTimeout) && tool.exitCode() == 0;
        };
        QVERIFY(xdotool({u"mousemove"_s, QString::number(grip.x()), QString::number(grip.y()),
                         u"mousedown"_s, u"1"_s}));
        for (int step = 1; step <= 4; ++step) {
            QTest::qWait(50);
            QVERIFY(xdotool({u"mousemove"_s, QString::number(grip.x() + 20 * step),
                             QString::number(grip.y() + 15 * step)}));
        }
        QTest::qWait(100);
        QVERIFY(xdotool({u"mouseup"_s, u"1"_s}));
        QVERIFY(windowManagerSettled(x));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->pos(), QPoint(180, 180), kEventTimeout);
        const auto window = xcb_window_t(m_window->winId());
        QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).topLeft(), QPoint(180, 180),
                                  kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(
                SettingProvider::instance().pageWindowOptions().value(u"/qr-code"_s).position,
                QPointF(180, 180), kEventTimeout);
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
        XClient requests;
        const auto mainWindow = xcb_window_t(m_window->winId());
        QVERIFY(clickInto(other, &requests));
        QTRY_VERIFY(!m_window->isActiveWindow());
        QTRY_VERIFY(!m_window->isVisible()); // the blur hid the window
        const QString askedBack = activationsAskedSince(requests, mainWindow);
        QVERIFY2(askedBack.isEmpty(), qPrintable(u"the keyboard was asked back: "_s + askedBack));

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

    void ownDialogsAreNoBlur()
    {
        XClient x;
        QVERIFY(x.ok());
        resetTo(u"/translate"_s);
        openSettings();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);

        // A delete warning, cancelled: the page it was asked over is still shown.
        std::optional<bool> confirmed;
        QCoro::connect(CommonDialog::showWarning(u"确认删除"_s, u"?"_s, u"删除"_s, u"取消"_s, {}),
                       m_window.get(), [&confirmed](bool answer) { confirmed = answer; });
        CommonDialog *warning = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((warning = activeDialog<CommonDialog>()), kEventTimeout);
        QVERIFY(activeWindowHeard(x, *warning));
        QVERIFY(m_window->isVisible());
        QTest::mouseClick(warning->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(confirmed.has_value(), kEventTimeout);
        QVERIFY(!*confirmed);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        QCOMPARE(route(), u"/settings"_s);

        // The export password, then the host's save and open dialogs.
        bool asked = false;
        QCoro::connect(PasswordInputDialog::show(PasswordDialogType::Export), m_window.get(),
                       [&asked](const std::optional<QString> &) { asked = true; });
        PasswordInputDialog *password = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((password = activeDialog<PasswordInputDialog>()), kEventTimeout);
        QVERIFY(activeWindowHeard(x, *password));
        QVERIFY(m_window->isVisible());
        password->reject();
        QTRY_VERIFY_WITH_TIMEOUT(asked, kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);

        const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
        QVERIFY(dialogs);
        for (const bool saving : {true, false}) {
            std::optional<QString> chosen;
            QCoro::connect(saving ? dialogs->saveFile(u"save"_s, u"a.json"_s, u"json"_s)
                                  : dialogs->openFile(u"open"_s, u"json"_s),
                           m_window.get(), [&chosen](const QString &path) { chosen = path; });
            QFileDialog *files = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((files = activeDialog<QFileDialog>()), kEventTimeout);
            QVERIFY(activeWindowHeard(x, *files));
            QVERIFY2(m_window->isVisible(), saving ? "save" : "open");
            files->reject();
            QTRY_VERIFY_WITH_TIMEOUT(chosen.has_value(), kEventTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        }
        QCOMPARE(route(), u"/settings"_s);
        // The window manager gave the window the focus back.
        QVERIFY(activeWindowHeard(x, *m_window));

        // The user clicking into another window still hides the window, and the keyboard stays
        // where the user put it.
        QWidget other;
        other.resize(200, 100);
        XClient requests;
        const auto mainWindow = xcb_window_t(m_window->winId());
        QVERIFY(clickInto(other, &requests));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        const QString askedBack = activationsAskedSince(requests, mainWindow);
        QVERIFY2(askedBack.isEmpty(), qPrintable(u"the keyboard was asked back: "_s + askedBack));
    }

    // The interface stalls (as while the web engine starts) while the window manager hands the
    // focus to another window and the user then clicks into that one: handled late, all at once,
    // that is the user leaving. The page hides and the focus is not asked back.
    void aClickElsewhereDuringAStallIsTheUserLeaving()
    {
        XClient x;
        QVERIFY(x.ok());
        // The program's own reading of the record, which its connection may see later than this
        // one: the window is the user's once the program's last reading says so ("active window
        // W main W" in its log).
        MessageCapture log;
        const auto readAsActive = [&] {
            const QStringList readings = log.startingWith(u"active window "_s);
            if (readings.isEmpty())
                return false;
            const QStringList parts = readings.last().split(u' ', Qt::SkipEmptyParts);
            return parts.size() > 4 && parts[3] == u"main"_s && parts[2] == parts[4]
                    && parts[2] != u"0"_s;
        };
        // Another program's window (its presses are not the program's), up before the page.
        OtherProgram other(x);
        const xcb_window_t window = other.window();
        QVERIFY(window != 0);
        resetTo(u"/translate"_s);
        openSettings();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(readAsActive(), qPrintable(log.lines().join(u'\n')),
                                  kEventTimeout);
        QCOMPARE(x.activeWindow(), xcb_window_t(m_window->winId()));
        QVERIFY2(other.pointerOver(m_window->frameGeometry()),
                 "the other window is under the page");

        // A pager's activation of the other window (no press), then the user's click into it,
        // both while the interface does not answer.
        QVERIFY(QProcess::startDetached(
                u"sh"_s,
                {u"-c"_s, u"xdotool windowactivate %1; sleep 0.4; xdotool click 1"_s.arg(window)}));
        QThread::msleep(1500);

        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QCOMPARE(x.activeWindow(), window);
        QVERIFY(!QTest::qWaitFor([&] { return x.activeWindow() != window; }, 1000));
    }

    // The interface stalls as the window is hidden and shown again and focused (a hotkey pressed
    // twice while the web engine starts): the window manager withdraws the window and maps it
    // again, a pager gives it the keyboard, then the user clicks into another program, all before
    // the program has heard of any of it. Handled late, all at once, the window's own taking of
    // the keyboard comes first in the events, and the click after it is the user leaving: the page
    // hides, and the focus the show asked for does not go after the click.
    void aClickElsewhereAfterAShowDuringAStallIsTheUserLeaving()
    {
        XClient x;
        QVERIFY(x.ok());
        OtherProgram other(x);
        QVERIFY(other.window() != 0);
        resetTo(u"/translate"_s);
        const auto window = xcb_window_t(m_window->winId());
        QVERIFY(activeWindowHeard(x, *m_window));
        QVERIFY2(other.pointerOver(m_window->frameGeometry()),
                 "the other window is under the page");

        // From here on the interface does not turn: no event of the program's is handled.
        WindowManagerSetting::windowHide();
        xcb_flush(qtConnection());
        QVERIFY(stalledUntil(
                [&] { return x.isWithdrawn(window) && x.parentOf(window) == x.root(); }));
        const xcb_window_t probe = x.askFrameExtents();
        QVERIFY(stalledUntil([&] { return x.hasProperty(probe, "_NET_FRAME_EXTENTS"); }));
        x.destroyWindow(probe);
        WindowManagerSetting::windowShowAndFocus();
        xcb_flush(qtConnection());
        QVERIFY(stalledUntil([&] { return x.isViewable(window); }));
        // Returns once the record names the window, its request handled by the server before
        // that reading: the request is not among those watched below. (Without it, a window
        // manager that focuses a new window itself names it before the pager's request is in.)
        QVERIFY(QProcess::execute(u"xdotool"_s,
                                  {u"windowactivate"_s, u"--sync"_s, QString::number(window)})
                == 0);
        XClient requests;
        requests.watchActivationRequests();
        QVERIFY(QProcess::execute(u"xdotool"_s, {u"click"_s, u"1"_s}) == 0);
        QVERIFY(stalledUntil([&] { return x.activeWindow() == other.window(); }));

        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        const QString askedBack = activationsAskedSince(requests, window);
        QVERIFY2(askedBack.isEmpty(), qPrintable(u"the keyboard was asked back: "_s + askedBack));
        QTRY_COMPARE_WITH_TIMEOUT(x.activeWindow(), other.window(), kEventTimeout);
    }

    // The user asks for the window and types at once, while the window manager is slow to map it
    // and the interface stalls (a first show builds its page): the keys reach no window of the
    // program, and typing is no leaving. Once mapped, the window has the keyboard.
    void keysTypedWhileTheWindowIsOnItsWayAreNoLeaving()
    {
        XClient x;
        QVERIFY(x.ok());
        resetTo(u"/translate"_s);
        const auto window = xcb_window_t(m_window->winId());
        WindowManagerSetting::windowHide();
        QTRY_VERIFY_WITH_TIMEOUT(x.isWithdrawn(window) && x.parentOf(window) == x.root(),
                                 kEventTimeout);
        QVERIFY(windowManagerSettled(x));

        QVERIFY(holdWindowManager());
        auto resume = qScopeGuard([] { resumeWindowManager(); });
        WindowManagerSetting::windowShowAndFocus();
        xcb_flush(qtConnection());
        QVERIFY(QProcess::execute(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, u"abc"_s}) == 0);
        resume.dismiss();
        resumeWindowManager();
        QVERIFY(stalledUntil([&] { return x.isViewable(window); }));

        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.activeWindow(), window, kEventTimeout);
    }

    // A focus asked just after a hide, before the program has heard of the unmapping, goes
    // nowhere: asked of the hidden window, it would wait for the next mapping and go with it, as of
    // the last event handled before, and take the keyboard from wherever the user is by then.
    void aFocusAskedAsTheWindowHidesDoesNotComeWithTheNextShow()
    {
        XClient x;
        QVERIFY(x.ok());
        resetTo(u"/translate"_s);
        QVERIFY(activeWindowHeard(x, *m_window));
        const auto window = xcb_window_t(m_window->winId());
        WindowControl *control = WindowManagerSetting::window();
        control->hide();
        control->focus();
        QTRY_VERIFY_WITH_TIMEOUT(x.isWithdrawn(window) && x.parentOf(window) == x.root(),
                                 kEventTimeout);
        QVERIFY(windowManagerSettled(x));
        XClient requests;
        requests.watchActivationRequests();

        control->show();
        QTRY_VERIFY_WITH_TIMEOUT(x.isViewable(window), kEventTimeout);
        QVERIFY(windowManagerSettled(x));
        QCOMPARE(xcb_window_t(m_window->winId()), window);
        const QString asked = activationsAskedSince(requests, window);
        QVERIFY2(asked.isEmpty(), qPrintable(u"the keyboard was asked: "_s + asked));
    }

    // The user clicks into another program while the window manager is slow to act on it, and a
    // window the program hid a while ago is destroyed meanwhile (its destruction waited in Qt's
    // buffer). The window manager then gives the other program the keyboard: the click was the
    // user's leaving, the window going changes nothing, and the focus is not asked back.
    void aWindowGoneAfterAClickElsewhereKeepsTheClick()
    {
        XClient x;
        QVERIFY(x.ok());
        OtherProgram other(x);
        QVERIFY(other.window() != 0);
        resetTo(u"/translate"_s);
        QVERIFY(activeWindowHeard(x, *m_window));
        QVERIFY2(other.pointerOver(m_window->frameGeometry()),
                 "the other window is under the page");
        auto tip = std::make_unique<QWidget>(nullptr, Qt::ToolTip);
        tip->resize(60, 20);
        tip->show();
        QVERIFY(QTest::qWaitForWindowExposed(tip.get()));
        const auto tipWindow = xcb_window_t(tip->winId());
        tip->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(tipWindow), kEventTimeout);
        XClient requests;
        requests.watchActivationRequests();
        const auto mainWindow = xcb_window_t(m_window->winId());

        QVERIFY(holdWindowManager());
        auto resume = qScopeGuard([] { resumeWindowManager(); });
        QVERIFY(QProcess::execute(u"xdotool"_s, {u"click"_s, u"1"_s}) == 0);
        QVERIFY(programHeardEverything(x));
        tip.reset();
        xcb_flush(qtConnection());
        QVERIFY(programHeardEverything(x));
        resume.dismiss();
        resumeWindowManager();

        QTRY_VERIFY_WITH_TIMEOUT(x.activeWindow() == other.window(), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        const QString askedBack = activationsAskedSince(requests, mainWindow);
        QVERIFY2(askedBack.isEmpty(), qPrintable(u"the keyboard was asked back: "_s + askedBack));
    }

    void exportResultIsSeenOnTheSettingsWindow()
    {
        // One engine of the user's to export.
        EnginesProvider &engines = EnginesProvider::instance();
        Engine engine;
        engine.id = u"mine"_s;
        engine.name = u"Mine"_s;
        engine.apiKey = u"sk-test"_s;
        const Result<qint64> added = QCoro::waitFor(engines.privateEnginesDb().insertEngine(
                engines.privateEnginesDb().fromEngineModel(engine, false)));
        QVERIFY2(added, added ? "" : qPrintable(added.error().message));

        resetTo(u"/translate"_s);
        openSettings();
        auto *layout = m_window->findChild<SettingsLayout *>();
        QVERIFY(layout);
        layout->handleMenuItemSelected(
                std::get<SettingItem>(SettingsLayout::settingEntries().at(6)));
        auto *page = qobject_cast<TranslateSettingsPage *>(layout->shownPage());
        QVERIFY(page);
        auto *exportButton = page->findChild<QPushButton *>(u"exportButton"_s);
        QVERIFY(exportButton);
        QTest::mouseClick(exportButton, Qt::LeftButton);

        PasswordInputDialog *password = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((password = activeDialog<PasswordInputDialog>()), kEventTimeout);
        password->passwordField()->setText(u"secret1"_s);
        password->confirmField()->setText(u"secret1"_s);
        QTest::mouseClick(password->confirmButton(), Qt::LeftButton);

        QFileDialog *files = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((files = activeDialog<QFileDialog>()), kEventTimeout);
        // The name the dialog proposes, in the session's scratch home.
        const QString path = files->selectedFiles().value(0);
        QVERIFY(path.endsWith(u".json"_s));
        static_cast<QDialog *>(files)->accept(); // QFileDialog hides its own

        // The window is still there, with the result and the file's path on it.
        auto *toasts = m_window->findChild<ToastOverlay *>();
        QVERIFY(toasts);
        QStringList seen;
        const bool shown = QTest::qWaitFor(
                [&] {
                    seen.append(toasts->texts());
                    return toasts->texts().join(u'\n').contains(path);
                },
                kEventTimeout);
        seen.removeDuplicates();
        QVERIFY2(shown, qPrintable(path + u" not in: "_s + seen.join(u" | "_s)));
        QVERIFY(m_window->isVisible());
        QVERIFY(QFile::exists(path));
        QCOMPARE(route(), u"/settings"_s);
    }

    void closeOnOrdinaryPagesHidesAfterTheSettingsWindow()
    {
        resetTo(u"/translate"_s);
        openSettings();
        closeFromTitleBar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QCOMPARE(route(), u"/translate"_s);

        // An ordinary page: the close button hides the window again.
        showAgain();
        closeFromTitleBar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QCOMPARE(route(), u"/translate"_s);

        // The stand-alone engine page goes back one route and keeps the window; the page below
        // lets the next close through.
        showAgain();
        push(u"/translate-settings"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), QSize(1200, 800), kEventTimeout);
        closeFromTitleBar();
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/translate"_s, kEventTimeout);
        QVERIFY(m_window->isVisible());
        closeFromTitleBar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QCOMPARE(route(), u"/translate"_s);
    }

    void closeReachesOnlyTheShownPage()
    {
        // The settings window over the stand-alone engine page: the close is the settings'.
        resetTo(u"/translate"_s);
        push(u"/translate-settings"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), QSize(1200, 800), kEventTimeout);
        openSettings();
        closeFromTitleBar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QCOMPARE(route(), u"/translate-settings"_s);
        for (const TranslateSettingsPage *page : m_window->findChildren<TranslateSettingsPage *>())
            QVERIFY(!page->isClosing());
        // Shown again, the engine page closes as it should.
        showAgain();
        closeFromTitleBar();
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/translate"_s, kEventTimeout);
    }

    void oneCloseLeavesOneRoute()
    {
        // Two covered pages that go back on close, under the settings window.
        resetTo(u"/translate"_s);
        push(u"/favorites"_s);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/favorites"_s, kEventTimeout);
        push(u"/notice"_s);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/notice"_s, kEventTimeout);
        openSettings();
        closeFromTitleBar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QTest::qWait(300);
        QCOMPARE(route(), u"/notice"_s);
        QCOMPARE(RouteStack::instance()->depth(), 3);
    }

    void enginePageKeepsTheTranslatePagesWidth()
    {
        resetTo(u"/translate"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->width(), 420, kEventTimeout);
        push(u"/translate-settings"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), QSize(1200, 800), kEventTimeout);
        {
            XClient x;
            QVERIFY(x.ok());
            QVERIFY(windowManagerSettled(x)); // its answers to the resize
        }
        const WindowManagerPostion stored =
                SettingProvider::instance().pageWindowOptions().value(u"/translate"_s);
        QCOMPARE(stored.windowOptions.size.value_or(QSizeF()).width(), 420.0);

        MyNavigationService::pop();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->width(), 420, kEventTimeout);
    }

    void settingsSetUpWhateverTheWindowWas()
    {
        // Hidden at another page's size, as after the image tool: the tray's settings row.
        resetTo(u"/qr-code"_s);
        QVERIFY(m_window->size() != SettingsLayout::kWindowSize);
        WindowManagerSetting::windowHide();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        push(u"/settings"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), SettingsLayout::kWindowSize, kEventTimeout);
    }

    void placementStaysOnTheScreen()
    {
        // A panel takes the lower part of the screen: the welcome page's 1000 px no longer fit.
        XClient x;
        QVERIFY(x.ok());
        const QRect full = m_window->screen()->geometry();
        const xcb_window_t panel = x.createDock(QRect(0, full.height() - 300, full.width(), 300));
        QVERIFY(panel);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->screen()->availableGeometry().height(),
                                  full.height() - 300, kEventTimeout);
        const QRect available = m_window->screen()->availableGeometry();

        resetTo(u"/translate"_s);
        MyNavigationService::goNamed(u"/home"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->frameGeometry().height() <= available.height(),
                                 kEventTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(
                available.contains(m_window->frameGeometry()),
                qPrintable(u"%1 in %2"_s.arg(toText(m_window->frameGeometry()), toText(available))),
                kEventTimeout);

        // A remembered place off the screen is pulled back onto it.
        WindowControl *control = WindowManagerSetting::window();
        control->setPosition(QPointF(available.right() - 100, available.bottom() - 50));
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(m_window->frameGeometry()),
                                  qPrintable(toText(m_window->frameGeometry())), kEventTimeout);
        x.destroyWindow(panel);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->screen()->availableGeometry(), full, kEventTimeout);
    }

    void shownAgainAtOnceIsFocused()
    {
        // Hidden and shown again before the window manager's answers to the hiding came in, as a
        // close of the settings window followed at once by the show-window hotkey.
        resetTo(u"/translate"_s);
        for (int round = 0; round < 2; ++round) {
            if (round == 0 && !stallWindowManager(200ms))
                qWarning("the window manager runs on: the hides may be answered in time");
            WindowManagerSetting::windowHide();
            WindowManagerSetting::windowShowAndFocus();
            QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
            QVERIFY(WindowManagerSetting::window()->isFocused());
        }
        // Still shown and focused once the window manager has caught up with the hides.
        XClient x;
        QVERIFY(x.ok());
        QVERIFY(windowManagerSettled(x));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(
                x.isViewable(xcb_window_t(m_window->winId())),
                qPrintable(x.describeWindowsOf(QCoreApplication::applicationPid())), kEventTimeout);
    }

    // A show right after a hide waits until the window manager has let the hidden window go, and
    // the program goes on meanwhile: here the window manager is held still until the program has
    // turned once.
    void showWaitsForTheWindowManagerWithoutBlocking()
    {
        resetTo(u"/translate"_s);
        WindowControl *control = WindowManagerSetting::window();
        if (!holdWindowManager())
            QSKIP("the session did not start the window manager");
        const auto resume = qScopeGuard([] { resumeWindowManager(); });
        WindowManagerSetting::windowHide();
        bool turned = false;
        bool waiting = false;
        QTimer::singleShot(0, m_window.get(), [&] {
            turned = true;
            waiting = control->isVisible() && !m_window->isVisible();
        });
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY(turned);
        QVERIFY2(waiting, "the show blocked until the window manager answered, or did not wait");
        resumeWindowManager();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        XClient x;
        QVERIFY(x.ok());
        QTRY_VERIFY_WITH_TIMEOUT(x.isViewable(xcb_window_t(m_window->winId())), kEventTimeout);
    }

    void hiddenWindowReleasesItsPlatformWindowAndComesBackInPlace()
    {
        // A page of a fixed size: the translate page fits its height to its content when it is
        // shown, which would change the size this compares.
        resetTo(u"/clipboard-history"_s);
        WindowControl *control = WindowManagerSetting::window();
        m_window->setReleaseDelay(50ms);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY(m_window->isActiveWindow());
        control->setAlwaysOnTop(true);
        control->setPosition(QPointF(140, 90));
        XClient x;
        QVERIFY(x.ok());
        // The frame's corner where it was asked, also when the frame was not known yet as the
        // window was moved just after it was shown: not a title bar's height off.
        QVERIFY(windowManagerSettled(x));
        const auto before = xcb_window_t(m_window->winId());
        QTRY_VERIFY(x.hasWmState(before, "_NET_WM_STATE_ABOVE"));
        QTRY_VERIFY2_WITH_TIMEOUT(
                (x.frameGeometry(before).topLeft() - QPoint(140, 90)).manhattanLength() <= 2,
                qPrintable(toText(x.geometry(before)) + u" in "_s
                           + toText(x.frameGeometry(before))),
                kEventTimeout);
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

    // Hidden and shown again ten times as the show-window hotkey does: once the window manager
    // has let the window go, at once (the show waits for the window manager), or after the X
    // window was given back. The frame, as the user sees it, comes back where the user left it
    // each time, and that is the place the program tells and remembers. A window manager may leave
    // the withdrawn window elsewhere (metacity leaves the content where the frame's corner was).
    void hidingAndShowingKeepsThePlace()
    {
        resetTo(u"/translate"_s);
        WindowControl *control = WindowManagerSetting::window();
        const QPoint place(300, 200);
        control->setPosition(place);
        XClient x;
        QVERIFY(x.ok());
        const auto frame = [&] {
            return x.frameGeometry(xcb_window_t(m_window->winId()));
        };
        QTRY_COMPARE_WITH_TIMEOUT(frame().topLeft(), place, kEventTimeout);
        const auto restore =
                qScopeGuard([&] { m_window->setReleaseDelay(MainWindow::kReleaseDelay); });
        enum class Wait {
            Withdrawn,
            Nothing,
            Released
        };
        for (int round = 0; round < 10; ++round) {
            const QString name = u"round %1"_s.arg(round);
            const auto wait = Wait(round % 3);
            m_window->setReleaseDelay(wait == Wait::Released ? 50ms : MainWindow::kReleaseDelay);
            const auto window = xcb_window_t(m_window->winId());
            QSignalSpy released(m_window.get(), &MainWindow::platformWindowReleased);
            WindowManagerSetting::windowHide();
            if (wait == Wait::Released)
                QTRY_COMPARE_WITH_TIMEOUT(released.count(), 1, kEventTimeout);
            else if (wait == Wait::Withdrawn)
                QTRY_VERIFY2_WITH_TIMEOUT(x.isWithdrawn(window) && x.parentOf(window) == x.root(),
                                          qPrintable(name), kEventTimeout);
            if (wait != Wait::Nothing) {
                // The program has heard where the window manager left the window.
                QVERIFY2(windowManagerSettled(x), qPrintable(name));
                QCOMPARE(control->position(), QPointF(place));
            }

            WindowManagerSetting::windowShowAndFocus();
            QTRY_VERIFY2_WITH_TIMEOUT(m_window->isActiveWindow(), qPrintable(name), kEventTimeout);
            QVERIFY2(windowManagerSettled(x), qPrintable(name));
            QTRY_VERIFY2_WITH_TIMEOUT(frame().topLeft() == place,
                                      qPrintable(name + u": "_s + toText(frame())), kEventTimeout);
            QCOMPARE(control->position(), QPointF(place));
            QTRY_COMPARE_WITH_TIMEOUT(
                    SettingProvider::instance().pageWindowOptions().value(u"/translate"_s).position,
                    QPointF(place), kEventTimeout);
        }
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
        // The show may wait for the window manager to let the hidden window go first.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), kEventTimeout);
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

    // The translate page opens and is clicked without its tool bar taking the keyboard: Space
    // never switches learning mode unless Tab moved to the toggle.
    void translateToolBarLeavesTheKeyboard()
    {
        resetTo(u"/translate"_s);
        auto *toggle = m_window->findChild<ActionButton *>(u"learningToggle"_s);
        QVERIFY(toggle && toggle->isVisible());
        TranslateManagerProvider &translate = TranslateManagerProvider::instance();
        const bool learning = translate.switchEnabled();
        QWindow *window = m_window->windowHandle();
        QVERIFY(!qobject_cast<ActionButton *>(QApplication::focusWidget()));
        QTest::keyClick(window, Qt::Key_Space);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(translate.switchEnabled(), !learning);
        QVERIFY(!toggle->hasFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(translate.switchEnabled(), !learning);
        translate.setLearningModeSwitchEnabled(learning);
    }

    // The chooser goes without its title bar; a page pushed over it, and one that replaces that
    // page while the chooser sits covered, has its own again.
    void titleBarStaysWithTheChooser()
    {
        resetTo(u"/translate"_s);
        FeatureSelectorArguments arguments;
        arguments.features = {builtInCandidate(FeatureKey::qrCodeTool),
                              builtInCandidate(FeatureKey::urlEncodeDecode)};
        push(FeatureSelectorPage::kRoute, arguments.toVariantMap());
        QTRY_COMPARE_WITH_TIMEOUT(route(), FeatureSelectorPage::kRoute, kEventTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(m_window->isVisible() && frameTop() < 8,
                                  qPrintable(QString::number(frameTop())), kEventTimeout);
        // Without a frame the chooser draws its own edge, seen over a white window.
        const QImage shot = m_window->grab().toImage();
        for (const QPoint &at : {QPoint(0, shot.height() / 2), QPoint(shot.width() / 2, 0),
                                 QPoint(shot.width() - 1, shot.height() / 2),
                                 QPoint(shot.width() / 2, shot.height() - 1)})
            QVERIFY2(qGray(shot.pixel(at)) < 200, qPrintable(QString::number(shot.pixel(at), 16)));

        openSettings(); // as the tray's row opens it
        QTRY_VERIFY2_WITH_TIMEOUT(frameTop() >= 8, qPrintable(QString::number(frameTop())),
                                  kEventTimeout);
        // A hotkey replaces the top route.
        MyNavigationService::goNamed(u"/clipboard-history"_s);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/clipboard-history"_s, kEventTimeout);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY2_WITH_TIMEOUT(frameTop() >= 8, qPrintable(QString::number(frameTop())),
                                  kEventTimeout);
        QCOMPARE(RouteStack::instance()->depth(), 3); // the chooser still below
    }

    // A pinned translate page is kept above other windows; the engine page its gear opens is not,
    // and going back pins the window again.
    void pinStaysWithTheTranslatePage()
    {
        resetTo(u"/translate"_s);
        XClient x;
        QVERIFY(x.ok());
        auto *pin = m_window->findChild<ActionButton *>(u"pinButton"_s);
        QVERIFY(pin && pin->isVisible());
        QTest::mouseClick(pin, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
                x.hasWmState(xcb_window_t(m_window->winId()), "_NET_WM_STATE_ABOVE"),
                kEventTimeout);

        auto *gear = m_window->findChild<ActionButton *>(u"settingsButton"_s);
        QVERIFY(gear && gear->isVisible());
        QTest::mouseClick(gear, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/translate-settings"_s, kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), QSize(1200, 800), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
                !x.hasWmState(xcb_window_t(m_window->winId()), "_NET_WM_STATE_ABOVE"),
                kEventTimeout);

        MyNavigationService::pop();
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/translate"_s, kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
                x.hasWmState(xcb_window_t(m_window->winId()), "_NET_WM_STATE_ABOVE"),
                kEventTimeout);
        pin = m_window->findChild<ActionButton *>(u"pinButton"_s);
        QTest::mouseClick(pin, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
                !x.hasWmState(xcb_window_t(m_window->winId()), "_NET_WM_STATE_ABOVE"),
                kEventTimeout);
    }

    // Favorites keep their own size whatever window was over them.
    void historyPagesKeepTheirSize()
    {
        resetTo(u"/translate"_s);
        push(u"/favorites"_s);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/favorites"_s, kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), HistoryListPage::kWindowSize, kEventTimeout);
        openSettings();
        closeFromTitleBar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QCOMPARE(route(), u"/favorites"_s);
        showAgain();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), HistoryListPage::kWindowSize, kEventTimeout);
        // Its close button goes back and keeps the window.
        closeFromTitleBar();
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/translate"_s, kEventTimeout);
        QVERIFY(m_window->isVisible());
    }

    // A page at the top edge opened while the window is hidden: its frame, title bar included,
    // lies on the screen, and that is the place remembered.
    void topEdgePageOpensWithItsTitleBarOnTheScreen()
    {
        resetTo(u"/qr-code"_s);
        WindowManagerSetting::windowHide();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        QVERIFY(!SettingProvider::instance().pageWindowOptions().contains(u"/url-encode-decode"_s));
        MyNavigationService::goNamed(u"/url-encode-decode"_s);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/url-encode-decode"_s, kEventTimeout);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        XClient x;
        QVERIFY(x.ok());
        const QRect available = m_window->screen()->availableGeometry();
        const auto frame = [&] {
            return x.frameGeometry(xcb_window_t(m_window->winId()));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(frame().top() >= available.top() && frameTop() >= 8,
                                  qPrintable(toText(frame())), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(SettingProvider::instance()
                                                 .pageWindowOptions()
                                                 .value(u"/url-encode-decode"_s)
                                                 .position.y()
                                         >= available.top(),
                                 kEventTimeout);
        QVERIFY(windowManagerSettled(x)); // its last answers
        QVERIFY2(frame().top() >= available.top(), qPrintable(toText(frame())));
        QCOMPARE(SettingProvider::instance()
                         .pageWindowOptions()
                         .value(u"/url-encode-decode"_s)
                         .position.y(),
                 qreal(frame().top()));
    }

    // A dialog asked over a page goes when a hotkey replaces the page: its cancel is heard.
    void pageDialogsGoWithThePage()
    {
        resetTo(u"/translate"_s);
        openSettings();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        std::optional<std::optional<QString>> answer;
        QCoro::connect(PasswordInputDialog::show(PasswordDialogType::Export), m_window.get(),
                       [&answer](const std::optional<QString> &given) { answer = given; });
        QPointer<PasswordInputDialog> password;
        QTRY_VERIFY_WITH_TIMEOUT((password = activeDialog<PasswordInputDialog>()), kEventTimeout);

        MyNavigationService::goNamed(u"/clipboard-history"_s);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/clipboard-history"_s, kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!password || !password->isVisible(), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kEventTimeout);
        QVERIFY(!answer->has_value());
    }

    void typingGoesToTheInputOnOpening_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("input");
        QTest::newRow("translate") << u"/translate"_s << u"translateInput"_s;
        QTest::newRow("polish") << u"/polish"_s << u"polishInput"_s;
        QTest::newRow("QR generator") << u"/qr-code"_s << u"qrTextInput"_s;
        QTest::newRow("URL codec") << u"/url-encode-decode"_s << u"urlInput"_s;
    }
    // A page with a text input opens with the keyboard in it, from a hidden window as the tray
    // and the hotkeys open it; no tool bar toggle holds it.
    void typingGoesToTheInputOnOpening()
    {
        QFETCH(QString, page);
        QFETCH(QString, input);
        resetTo(u"/home"_s);
        WindowManagerSetting::windowHide();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kEventTimeout);
        TranslateManagerProvider &translate = TranslateManagerProvider::instance();
        const bool learning = translate.switchEnabled();
        MyNavigationService::goNamed(page);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(
                QApplication::focusWidget() && QApplication::focusWidget()->objectName() == input,
                qPrintable(QApplication::focusWidget()
                                   ? QString::fromLatin1(
                                             QApplication::focusWidget()->metaObject()->className())
                                           + u' ' + QApplication::focusWidget()->objectName()
                                   : u"nothing"_s),
                kEventTimeout);
        QTest::keyClicks(QApplication::focusWidget(), u"a b"_s);
        auto *field = m_window->findChild<QPlainTextEdit *>(input);
        QVERIFY(field);
        QVERIFY2(field->toPlainText().endsWith(u"a b"_s), qPrintable(field->toPlainText()));
        QCOMPARE(translate.switchEnabled(), learning);
        field->clear();
    }

    void roundedDialogsHaveNoBlackCorners_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("confirmation") << 0;
        QTest::newRow("password") << 1;
        QTest::newRow("settings dialog") << 2;
        QTest::newRow("image preview") << 3;
    }
    // Without a compositing manager a see-through corner of a window comes out black: the rounded
    // dialogs are drawn as plain rectangles. While a compositor owns the screen's selection they
    // are rounded again, and a corner shows what lies beneath (here a grey wallpaper, as a desktop
    // has, not the bare black root); this is decided each time a dialog shows.
    void roundedDialogsHaveNoBlackCorners()
    {
        QFETCH(int, kind);
        resetTo(u"/home"_s);
        // Kept below every window, as a desktop's wallpaper is: a window manager that raises it
        // over the dialog (openbox restacking late on a loaded machine) hides what is checked.
        QWidget wallpaper;
        wallpaper.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                                 | Qt::WindowStaysOnBottomHint);
        wallpaper.setAttribute(Qt::WA_ShowWithoutActivating);
        wallpaper.setStyleSheet(u"background: %1;"_s.arg(QColor(kWallpaper).name()));
        wallpaper.setGeometry(m_window->screen()->geometry());
        wallpaper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wallpaper));
        const std::unique_ptr<QDialog> dialog = makeRoundedDialog(kind);
        XClient x;
        if (x.selectionOwner("_NET_WM_CM_S0") != 0) {
            // A compositing window manager: rounded, and it is not ours to take away.
            QVERIFY(showsCorners(*dialog, Corners::SeeThrough));
            return;
        }
        QVERIFY(showsCorners(*dialog, Corners::Drawn));
        {
            XClient compositor;
            QVERIFY(compositor.ok());
            QVERIFY(compositor.claimSelection("_NET_WM_CM_S0"));
            QVERIFY(showsCorners(*dialog, Corners::Black));
        }
        QTRY_COMPARE_WITH_TIMEOUT(x.selectionOwner("_NET_WM_CM_S0"), xcb_window_t(0),
                                  kEventTimeout);
        QVERIFY(showsCorners(*dialog, Corners::Drawn));
    }

    // A top-edge page opened for the first time on a later mapping: after the welcome page, the
    // window hidden until the window manager has let it go, as when the user picks the page from
    // the tray a while after closing the welcome page. Its place asks for y=0; still its frame,
    // title bar included, lies on the screen, and that is the place remembered.
    void topEdgePageOnALaterMappingKeepsItsTitleBarOnTheScreen()
    {
        const QString page = u"/image-text-recognition"_s;
        QVERIFY(!SettingProvider::instance().pageWindowOptions().contains(page));
        resetTo(u"/home"_s);
        QTRY_VERIFY_WITH_TIMEOUT(frameTop() >= 8, kEventTimeout); // framed, title bar known
        XClient x;
        QVERIFY(x.ok());
        const auto window = xcb_window_t(m_window->winId());
        WindowManagerSetting::windowHide();
        QTRY_COMPARE_WITH_TIMEOUT(x.parentOf(window), x.root(), kEventTimeout);
        QVERIFY(windowManagerSettled(x)); // its last answers to the hiding

        MyNavigationService::goNamed(page);
        QTRY_COMPARE_WITH_TIMEOUT(route(), page, kEventTimeout);
        QCOMPARE(SettingProvider::instance().pageWindowOptions().value(page).position.y(), 0.0);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
        const QRect available = m_window->screen()->availableGeometry();
        const auto frame = [&] {
            return x.frameGeometry(xcb_window_t(m_window->winId()));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(frame().top() >= available.top() && frameTop() >= 8,
                                  qPrintable(toText(frame())), kEventTimeout);
        QVERIFY(windowManagerSettled(x)); // its last answers
        QVERIFY2(frame().top() >= available.top(), qPrintable(toText(frame())));
        QTRY_COMPARE_WITH_TIMEOUT(
                SettingProvider::instance().pageWindowOptions().value(page).position.y(),
                qreal(frame().top()), kEventTimeout);
    }

private:
    // Shows `other` beside the window and clicks into it with a real button press, as a user
    // leaves the window for another one: leaving is the user's act, not a window's activation.
    // With `requests`, the activations asked from the click on are watched there.
    bool clickInto(QWidget &other, XClient *requests = nullptr)
    {
        // Where the window does not cover it once it takes the focus back: a click there reaches
        // the other window, as the user's does.
        const QRect away = m_window->frameGeometry().adjusted(-20, -20, 20, 20);
        const QRect screen = m_window->screen()->availableGeometry();
        const QSize size = other.frameGeometry().size() + QSize(40, 60);
        std::optional<QPoint> spot;
        for (const QPoint &corner : {QPoint(away.right() + 1, screen.top()),
                                     QPoint(away.left() - size.width(), screen.top()),
                                     QPoint(screen.left(), away.bottom() + 1),
                                     QPoint(screen.left(), away.top() - size.height())}) {
            const QRect place(corner, size);
            if (screen.contains(place) && !place.intersects(away)) {
                spot = corner + QPoint(10, 10);
                break;
            }
        }
        if (!spot) {
            qWarning() << "no room beside the window" << away << "on" << screen;
            return false;
        }
        const bool wasActive = m_window->isActiveWindow();
        other.move(*spot);
        other.show();
        if (!QTest::qWaitForWindowExposed(&other))
            return false;
        XClient client;
        const auto window = xcb_window_t(other.winId());
        if (!QTest::qWaitFor([&] { return client.isViewable(window); }, kEventTimeout))
            return false;
        // A window manager may give the new window the focus (xfwm4 does), which the program
        // asks back, as nobody pressed anything: the user's click comes after that, not within
        // the same moment.
        if (wasActive
            && !QTest::qWaitFor(
                    [&] {
                        return !m_window->isVisible()
                                || client.activeWindow() == xcb_window_t(m_window->winId());
                    },
                    kEventTimeout))
            return false;
        const QPoint at = client.geometry(window).center();
        if (requests)
            requests->watchActivationRequests();
        QProcess tool;
        tool.start(u"xdotool"_s,
                   {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y()),
                    u"click"_s, u"1"_s});
        return tool.waitForFinished(kEventTimeout) && tool.exitCode() == 0;
    }

    // The QR page's place remembered, the translate page shown and the window manager done with
    // it: where the tests of a page's placement start.
    bool fromTranslateWithQrCodePlace(XClient &x)
    {
        rememberQrCodePlace();
        resetTo(u"/translate"_s);
        return x.ok() && windowManagerSettled(x);
    }

    std::unique_ptr<QDialog> makeRoundedDialog(int kind)
    {
        QWidget *parent = m_window.get();
        switch (kind) {
        case 0:
            return std::make_unique<CommonDialog>(DialogType::warning, u"标题"_s, u"内容"_s,
                                                  u"确定"_s, u"取消"_s, nullptr, parent);
        case 1:
            return std::make_unique<PasswordInputDialog>(PasswordDialogType::Export, parent);
        case 2:
            return std::make_unique<UnifiedDialog>(
                    new QLabel(u"重置设置"_s), new QLabel(u"内容"_s),
                    QList<QAbstractButton *>{new QPushButton(u"取消"_s)}, parent);
        default: {
            QImage image(80, 60, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            auto preview = std::make_unique<ImagePreviewDialog>(image, nullptr, parent);
            // Owned here: a close on the way (a page change closes a page's dialogs) must not
            // delete it under the test.
            preview->setAttribute(Qt::WA_DeleteOnClose, false);
            return preview;
        }
        }
    }

    enum class Corners {
        Drawn, // drawn as a rectangle: the dialog itself, neither black nor what lies beneath
        Black, // see-through with nobody composing
        SeeThrough // composed: not black (what a grab of the screen reads then is the compositor's)
    };
    // Shows the dialog and waits until its four corners on screen are as expected; hides it
    // again.
    bool showsCorners(QDialog &dialog, Corners expected)
    {
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return false;
        XClient x;
        QList<QRgb> corners;
        const auto grabCorners = [&] {
            // Where the X server has the window, which Qt may learn later.
            const QRect area = x.geometry(xcb_window_t(dialog.winId()));
            const QImage shot =
                    dialog.screen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage();
            corners.clear();
            for (const QPoint &at :
                 {QPoint(1, 1), QPoint(shot.width() - 2, 1), QPoint(1, shot.height() - 2),
                  QPoint(shot.width() - 2, shot.height() - 2)})
                corners.append(shot.pixel(at));
            return std::ranges::all_of(corners, [expected](QRgb pixel) {
                const bool black = qGray(pixel) < 8;
                const bool beneath = (pixel | 0xff000000) == kWallpaper;
                switch (expected) {
                case Corners::Drawn:
                    return !black && !beneath;
                case Corners::Black:
                    return black;
                case Corners::SeeThrough:
                    return !black;
                }
                return false;
            });
        };
        // A loaded machine may take seconds to draw the dialog; until then its corners are black.
        const bool seen = QTest::qWaitFor(grabCorners, kEventTimeout);
        if (!seen)
            qWarning() << "corners" << Qt::hex << corners;
        dialog.hide();
        return seen;
    }

    // How far the window's content lies below the top of its frame: its title bar, or none.
    int frameTop()
    {
        XClient x;
        return x.frameExtents(xcb_window_t(m_window->winId())).top();
    }

    static CandidatesResult builtInCandidate(FeatureKey key)
    {
        for (const Feature &feature :
             features::defaultFeatures([](const QString &name) { return name; })) {
            if (feature.key == key)
                return {feature, std::nullopt};
        }
        return {};
    }

    // Back to one route, `name`, on a shown and focused window.
    void resetTo(const QString &name)
    {
        RouteStack *stack = RouteStack::instance();
        while (stack->depth() > 1)
            MyNavigationService::pop();
        if (route() != name)
            MyNavigationService::goNamed(name);
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kEventTimeout);
    }

    static QString toText(const QRect &r)
    {
        return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // Shows the hidden window as the show-window hotkey does.
    void showAgain()
    {
        WindowManagerSetting::windowShowAndFocus();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), kEventTimeout);
    }

    // The close button of the window manager's title bar, once the window manager has framed
    // the window (a title bar to click). Returns once the window has heard the close.
    void closeFromTitleBar()
    {
        XClient x;
        QVERIFY(x.ok());
        const int before = m_closes.heard;
        const auto window = xcb_window_t(m_window->winId());
        QTRY_VERIFY_WITH_TIMEOUT(x.isManagedNormal(window), kEventTimeout);
        x.sendDeleteWindow(window);
        QTRY_COMPARE_WITH_TIMEOUT(m_closes.heard, before + 1, kEventTimeout);
    }

    // The settings window, opened over the current route as the tray's row opens it.
    void openSettings()
    {
        push(u"/settings"_s);
        QTRY_COMPARE_WITH_TIMEOUT(route(), u"/settings"_s, kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), SettingsLayout::kWindowSize, kEventTimeout);
    }

    // Counts the closes the window hears, beside the application's own listeners.
    struct CloseCounter final : WindowListener
    {
        int heard = 0;
        void onWindowClose() override { ++heard; }
    };

    CloseCounter m_closes;
    BinaryMessenger m_messenger;
    PluginRegistry m_registry;
    std::unique_ptr<MainWindow> m_window;
    HostContext m_context;
};
TAVOLUNE_TEST(TestWindowDesktop)

#include "tst_window_desktop.moc"
