/*
 * Tests the application's root and the parts it starts, from the update check and the connectivity
 * listener up to a complete start-up against a fake service. Most of the classes put fakes or
 * recording callbacks around one part, drive it by hand and compare calls, console lines or
 * answers. The server tests talk to real loopback sockets instead, with the server on the test's
 * own thread, so their waits must keep the event loop turning. Much of the state is process-wide:
 * the interval scale, the window control, the navigation guard, environment variables and the root
 * hooks. The clean-up functions and fixture destructors put back what later tests depend on, such
 * as the normal interval scale.
 */
#include "clipboard/clipboard_manager.h"
#include "clipboard/enhanced_clipboard_watcher.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/localhost_server.h"
#include "core/package_info.h"
#include "core/window_manager_setting.h"
#include "db/base_db.h"
#include "db/preference_store.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "features/feature_manager.h"
#include "host_api/host_context.h"
#include "main/app_control.h"
#include "main/app_objects.h"
#include "main/connectivity.h"
#include "main/connectivity_listener.h"
#include "main/my_app.h"
#include "main/start_up.h"
#include "providers/app_common_provider.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "providers/user_info_provider.h"
#include "recognition/adaptive_timeout_manager.h"
#include "recognition/recognition_cache_manager.h"
#include "router/my_navigation_service.h"
#include "router/route_stack.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "services/version_service.h"
#include "support/event_loop_turns.h"
#include "support/fake_plugin_registry.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/json_test.h"
#include "support/message_capture.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <qcorosignal.h>
#include <qcorotimer.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Connectivity the test switches by hand.
class FakeConnectivity final : public Connectivity
{
public:
    Result<bool> isOffline() override
    {
        // A failing backend wins over the offline flag: the caller gets the error and learns
        // nothing about the connection.
        if (failing)
            return fail(ErrorKind::Failed, u"no backend"_s);
        return offline;
    }
    // Emits even when the value stays the same, which lets a test send several online changes in a
    // row. The flag is set first, so a listener that asks back during the signal gets the new
    // state.
    void switchTo(bool nowOffline)
    {
        offline = nowOffline;
        Q_EMIT changed(nowOffline);
    }

    bool offline = false;
    bool failing = false;
};

QString identity(const QString &key)
{
    return key;
}

// A task that is complete at once, for hooks that must return one but have nothing to wait for.
QCoro::Task<> finished()
{
    co_return;
}

} // namespace

class TestVersionService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the service's data becomes; mistyped or non-object data reads as no update.
    void checkUpdate_data()
    {
        QTest::addColumn<QByteArray>("data");
        // False means checkUpdate gives no response at all, which happens for null data. That
        // differs from a response that says there is no update.
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("version"); // empty: none
        QTest::addColumn<bool>("forced");

        QTest::newRow("forced update")
                << QByteArray("{\"hasUpdate\":true,\"version\":\"2.1.0\",\"description\":\"notes\","
                              "\"forceUpdate\":true,\"downloadUrl\":\"https://example.test/d\"}")
                << true << true << u"2.1.0"_s << true;
        QTest::newRow("hasUpdate absent")
                << QByteArray("{\"version\":\"2.1.0\"}") << true << false << u"2.1.0"_s << false;
        QTest::newRow("bare string")
                << QByteArray("\"2.1.0\"") << true << false << QString() << false;
        // One mistyped field spoils the whole object: the version is valid here and is dropped all
        // the same. In the row above that lacks hasUpdate the version survives, because an absent
        // field merely takes its default.
        QTest::newRow("mistyped field")
                << QByteArray("{\"hasUpdate\":\"yes\",\"version\":\"2.1.0\"}") << true << false
                << QString() << false;
        QTest::newRow("no data") << QByteArray("null") << false << false << QString() << false;
    }
    void checkUpdate()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, answered);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, version);
        QFETCH(bool, forced);

        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.setUpdateAnswer(*json::parse(data));
        VersionService service(f.client);
        const std::optional<CheckUpdateResponse> response = QCoro::waitFor(service.checkUpdate());

        QCOMPARE(response.has_value(), answered);
        if (answered) {
            QCOMPARE(response->hasUpdate, hasUpdate);
            QCOMPARE(response->version.value_or(QString()), version);
            QCOMPARE(response->isForced(), forced);
        }
        const std::optional<FakeService::Request> request =
                f.service.lastRequest(u"/app-version/check-update"_s);
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("POST"));
        // Both sides are dumped from parsed values, so spacing in the request does not matter. The
        // platform is expected as "macos" whatever system the test runs on.
        QCOMPARE(json::dump(*json::parse(request->body)),
                 json::dump(Json{{"currentVersion", PackageInfo::current().version.toStdString()},
                                 {"platform", "macos"}}));
    }

    // Without a service the caller still gets an answer, and the user the client's toast.
    void unreachableServiceGivesNoUpdate()
    {
        ServiceFixture f;
        // The test makes a client of its own and initialises it after the variable points at an
        // address that refuses. The fixture is here for its notifier, which counts the toast shown
        // to the user.
        qputenv("TAVOLUNE_SERVICE_URL", kRefusingBaseUrl);
        ApiClient client;
        QVERIFY(QCoro::waitFor(client.init()));
        VersionService service(client);
        const std::optional<CheckUpdateResponse> response = QCoro::waitFor(service.checkUpdate());
        QVERIFY(response);
        QVERIFY(!response->hasUpdate);
        QVERIFY(!response->version);
        QCOMPARE(f.notifier.toasts.size(), 1);
    }
};
TAVOLUNE_TEST(TestVersionService)

// Opens when the automatic check releases it.
class Gate : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

class TestAppCommonProvider : public QObject
{
    Q_OBJECT

    struct DialogCall
    {
        CheckUpdateResponse response;
        bool forced = false;
        AppCommonProvider::DialogCallbacks callbacks;
    };

    // Stands in for the provider's surroundings: the update request, the ignored version and the
    // dialog. The dialog opener only records its arguments, so a dialog counts as showing until a
    // test runs the recorded callbacks.
    struct Harness
    {
        Harness()
            : provider([this] { return answer(this); },
                       {[this](QString version) { return isIgnored(this, std::move(version)); },
                        [this] {
                            return clear(this);
                        }})
        {
            provider.setDialogOpener([this](const CheckUpdateResponse &response, bool forced,
                                            AppCommonProvider::DialogCallbacks callbacks) {
                dialogs.append({response, forced, std::move(callbacks)});
            });
        }

        // Static, with the harness as a parameter: a coroutine copies its parameters into its own
        // frame, while captures of a coroutine lambda live in the lambda object and could be gone
        // after a suspension.
        static QCoro::Task<std::optional<CheckUpdateResponse>> answer(Harness *h)
        {
            // Counted before the gate, so a test sees the request while it is still held there.
            ++h->checks;
            if (h->gated)
                co_await qCoro(&h->gate, &Gate::opened);
            if (h->throwing)
                throw std::runtime_error("boom");
            co_return h->response;
        }
        static QCoro::Task<bool> isIgnored(Harness *h, QString version)
        {
            // An empty text means that nothing is ignored, which is checked first so that it
            // cannot match an update whose version is empty too.
            co_return !h->ignored.isEmpty() && h->ignored == version;
        }
        static QCoro::Task<> clear(Harness *h)
        {
            ++h->cleared;
            co_return;
        }

        std::optional<CheckUpdateResponse> response;
        QString ignored;
        bool gated = false;
        bool throwing = false;
        int checks = 0;
        int cleared = 0;
        Gate gate;
        QList<DialogCall> dialogs;
        // Declared last: its callbacks use the members above, which therefore are constructed
        // earlier and destroyed later.
        AppCommonProvider provider;
    };

    static CheckUpdateResponse update(bool forced, QString version = u"2.0.0"_s)
    {
        CheckUpdateResponse response;
        response.hasUpdate = true;
        response.version = std::move(version);
        response.forceUpdate = forced;
        return response;
    }

private Q_SLOTS:
    void cleanup()
    {
        // autoCheck installs a guard that refers to the provider in its own frame. It has to be
        // replaced before another test navigates, or the guard would read a destroyed object.
        MyNavigationService::setForcedUpdatePending({});
        intervals::setScale(1.0);
    }

    void autoCheck_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("version"); // empty: none
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("ignored");
        QTest::addColumn<bool>("opensDialog");
        QTest::addColumn<bool>("refusesNavigation");

        QTest::newRow("update") << true << true << u"2.0.0"_s << false << QString() << true
                                << false;
        QTest::newRow("ignored version")
                << true << true << u"2.0.0"_s << false << u"2.0.0"_s << false << false;
        QTest::newRow("other version ignored")
                << true << true << u"2.0.0"_s << false << u"1.9.0"_s << true << false;
        // A forced update is shown even for the version the user chose to ignore, and it blocks
        // navigation as well.
        QTest::newRow("forced despite ignored")
                << true << true << u"2.0.0"_s << true << u"2.0.0"_s << true << true;
        // Without a version no dialog opens, yet navigation is refused: the forced state comes
        // from the response and not from a dialog being visible.
        QTest::newRow("forced without version")
                << true << true << QString() << true << QString() << false << true;
        // The force flag counts only together with hasUpdate; here it is set, and navigation stays
        // free.
        QTest::newRow("no update")
                << true << false << u"2.0.0"_s << true << QString() << false << false;
        QTest::newRow("no answer")
                << false << false << QString() << false << QString() << false << false;
    }
    void autoCheck()
    {
        QFETCH(bool, answered);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, version);
        QFETCH(bool, forced);
        QFETCH(QString, ignored);
        QFETCH(bool, opensDialog);
        QFETCH(bool, refusesNavigation);

        Harness h;
        if (answered) {
            CheckUpdateResponse response;
            response.hasUpdate = hasUpdate;
            // An empty cell leaves the version unset, which is not the same as setting it to an
            // empty text.
            if (!version.isEmpty())
                response.version = version;
            response.forceUpdate = forced;
            h.response = response;
        }
        h.ignored = ignored;
        QSignalSpy changed(&h.provider, &AppCommonProvider::changed);
        AppCommonProvider &provider = h.provider;
        // Wired by hand here: the navigation service asks the provider each time, so the check at
        // the end sees the state left by this run.
        MyNavigationService::setForcedUpdatePending(
                [&provider] { return provider.forcedUpdatePending(); });

        QCoro::waitFor(h.provider.autoCheckUpdate());

        QCOMPARE(h.checks, 1);
        QVERIFY(!h.provider.isCheckingUpdate());
        QCOMPARE(h.provider.updateResponse().has_value(), answered);
        QCOMPARE(h.dialogs.size(), opensDialog ? 1 : 0);
        QCOMPARE(h.provider.isUpdateDialogShowing(), opensDialog);
        if (opensDialog)
            QCOMPARE(h.dialogs.first().forced, forced);
        // A check without a dialog notifies twice; showing the dialog adds a third signal. A
        // change that notifies more or less often shows up here.
        QCOMPARE(changed.size(), opensDialog ? 3 : 2);
        QCOMPARE(MyNavigationService::canNavigateTo(u"/settings"_s), !refusesNavigation);
    }

    // A dismissed dialog lets the next check run; a forced one stays counted until exit.
    void dialogClosing_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("how");
        for (const bool forced : {false, true}) {
            for (const QString &how : {u"later"_s, u"update"_s, u"closed"_s}) {
                QTest::addRow("%s %s", forced ? "forced" : "optional", qPrintable(how))
                        << forced << how;
            }
        }
    }
    void dialogClosing()
    {
        QFETCH(bool, forced);
        QFETCH(QString, how);

        Harness h;
        h.response = update(forced);
        QCoro::waitFor(h.provider.autoCheckUpdate());
        QCOMPARE(h.dialogs.size(), 1);
        // A copy, because the second check below may append to the list and move its elements.
        const AppCommonProvider::DialogCallbacks callbacks = h.dialogs.first().callbacks;
        // "closed" takes neither branch: it stands for a dialog that goes away without a button,
        // so onClosed is its one callback.
        if (how == u"later"_s)
            callbacks.onLater();
        else if (how == u"update"_s)
            callbacks.onUpdate();
        callbacks.onClosed(); // every dialog closes in the end
        // A forced dialog still counts as showing after it closed. That is what keeps the second
        // check from asking again further down.
        QCOMPARE(h.provider.isUpdateDialogShowing(), forced);
        // Only the update button forgets the ignored version.
        QTRY_COMPARE(h.cleared, how == u"update"_s ? 1 : 0);

        QCoro::waitFor(h.provider.autoCheckUpdate());
        // An optional update is asked for again, which makes 2 requests. With the forced one the
        // second call returns without a request and the count stays at 1.
        QCOMPARE(h.checks, forced ? 1 : 2);
    }

    void overlappingChecksRunOnce()
    {
        Harness h;
        h.gated = true;
        h.response = update(false);
        // The task starts running at the call and stops at the closed gate, so the flag is already
        // up on the next line. It is kept in a variable to be awaited once the gate has opened.
        QCoro::Task<> first = h.provider.autoCheckUpdate();
        QVERIFY(h.provider.isCheckingUpdate());
        QCoro::waitFor(h.provider.autoCheckUpdate()); // returns at once
        QCOMPARE(h.checks, 1);
        // Resumes the request waiting on the signal; the provider then takes the answer and opens
        // its one dialog.
        Q_EMIT h.gate.opened();
        QCoro::waitFor(std::move(first));
        QVERIFY(!h.provider.isCheckingUpdate());
        QCOMPARE(h.dialogs.size(), 1);
    }

    void failureClearsTheFlag()
    {
        Harness h;
        h.throwing = true;
        QSignalSpy changed(&h.provider, &AppCommonProvider::changed);
        // The exception thrown by the request must end inside the provider, as waitFor would pass
        // it on to this test. Two signals show the flag going up and down again, and the second
        // check proves that nothing stays locked.
        QCoro::waitFor(h.provider.autoCheckUpdate());
        QVERIFY(!h.provider.isCheckingUpdate());
        QCOMPARE(changed.size(), 2);
        QCoro::waitFor(h.provider.autoCheckUpdate());
        QCOMPARE(h.checks, 2);
    }

    void scheduledCheckRunsAfterTheDelay()
    {
        intervals::setScale(0.01);
        Harness h;
        h.provider.scheduleAutoCheck();
        // Checked before the event loop has turned: scheduling must return without running the
        // check itself.
        QCOMPARE(h.checks, 0);
        QTRY_COMPARE(h.checks, 1);
    }

    void ignoredVersionLivesInThePreferences()
    {
        const AppCommonProvider::IgnoredVersion ignored =
                AppCommonProvider::IgnoredVersion::preferenceStore();
        PreferenceStore store;
        store.remove(PreferenceStore::kIgnoredUpdateVersion);
        QVERIFY(!QCoro::waitFor(ignored.shouldIgnore(u"2.0.0"_s)));
        store.setString(PreferenceStore::kIgnoredUpdateVersion, u"2.0.0"_s);
        // Writes the value out, so that other PreferenceStore objects, such as one used behind the
        // callbacks, can read it. The last check likewise reads through a new object.
        QVERIFY(store.sync());
        QVERIFY(QCoro::waitFor(ignored.shouldIgnore(u"2.0.0"_s)));
        // The comparison is for the very same version: ignoring 2.0.0 does not silence 2.0.1.
        QVERIFY(!QCoro::waitFor(ignored.shouldIgnore(u"2.0.1"_s)));
        QCoro::waitFor(ignored.clear());
        QVERIFY(!PreferenceStore().string(PreferenceStore::kIgnoredUpdateVersion));
    }
};
TAVOLUNE_TEST(TestAppCommonProvider)

class TestConnectivityListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void start_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("subscribes");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("online start") << false << false << false << QStringList();
        // Only a start without a connection subscribes. Online there is nothing to make up for,
        // and a backend that cannot answer is reported and left alone.
        QTest::newRow("offline start")
                << true << false << true << QStringList{u"无网络连接，监听网络状态变化..."_s};
        QTest::newRow("no backend")
                << false << true << false << QStringList{u"初始化网络监听失败: no backend"_s};
    }
    void start()
    {
        QFETCH(bool, offline);
        QFETCH(bool, failing);
        QFETCH(bool, subscribes);
        QFETCH(QStringList, lines);

        FakeConnectivity connectivity;
        connectivity.offline = offline;
        connectivity.failing = failing;
        int runs = 0;
        ConnectivityListener listener(connectivity, [&runs] { ++runs; });
        MessageCapture capture;
        listener.start();
        QCOMPARE(capture.lines(), lines);
        QCOMPARE(listener.isSubscribed(), subscribes);

        // Sends an online change after every kind of start: the work runs once if the listener
        // subscribed and not at all otherwise. The failure is lifted first, so a listener asking
        // back would get a proper answer.
        connectivity.failing = false;
        connectivity.switchTo(false);
        QCOMPARE(runs, subscribes ? 1 : 0);
    }

    // Offline changes are ignored; the first online one re-initialises, later ones do nothing.
    void reinitialisesOnceWhenOnline()
    {
        FakeConnectivity connectivity;
        connectivity.offline = true;
        int runs = 0;
        // The work sends another online change from inside itself. The listener has to be
        // unsubscribed before it runs the work, or this would start the work again, over and over.
        ConnectivityListener listener(connectivity, [&runs, &connectivity] {
            ++runs;
            connectivity.switchTo(false); // a change while the work starts changes nothing
        });
        listener.start();
        // Created after start(), so the line about the missing connection is not among those
        // compared at the end.
        MessageCapture capture;
        connectivity.switchTo(true);
        QCOMPARE(runs, 0);
        connectivity.switchTo(false);
        connectivity.switchTo(true);
        connectivity.switchTo(false);
        QCOMPARE(runs, 1);
        QVERIFY(!listener.isSubscribed());
        QCOMPARE(capture.lines(), QStringList{u"网络已连接，重新初始化服务..."_s});
    }
};
TAVOLUNE_TEST(TestConnectivityListener)

class TestLocalhostServer : public QObject
{
    Q_OBJECT

    // One raw request; the status code of the answer and the answer's bytes. The server runs on
    // this thread: every wait keeps the event loop turning.
    static std::pair<int, QByteArray> send(quint16 port, const QByteArray &requestLine,
                                           const char *host = "127.0.0.1")
    {
        QTcpSocket socket;
        bool failed = false;
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket,
                         [&failed] { failed = true; });
        socket.connectToHost(QHostAddress(QString::fromLatin1(host)), port);
        // A refused connection ends the wait early through the failed flag; in that case the
        // status is -1, which no answer can have.
        if (!QTest::qWaitFor(
                    [&] { return failed || socket.state() == QAbstractSocket::ConnectedState; },
                    testsupport::kLoadedMachineWaitMs)
            || failed)
            return {-1, {}};
        socket.write(requestLine + "\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n");
        QByteArray answer;
        // Until the head and the body of the announced length are in.
        const bool isHead = requestLine.startsWith("HEAD ");
        [[maybe_unused]] const bool complete = QTest::qWaitFor(
                [&] {
                    // Runs again on each turn of the loop and collects what has arrived. As long
                    // as the head is incomplete only an error ends the wait; afterwards the
                    // announced length decides.
                    answer += socket.readAll();
                    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return failed;
                    const QByteArray head = answer.left(headEnd).toLower();
                    // Searched in a lower-cased copy, since header names have no fixed case. The
                    // text is 16 characters long, hence the offset below, and a head without it
                    // counts as announcing 0 bytes.
                    const qsizetype at = head.indexOf("content-length: ");
                    const qsizetype length =
                            at < 0 ? 0 : head.mid(at + 16).split('\r').first().toLongLong();
                    // For an 10-byte file the answer is complete at the end of the head plus 4
                    // bytes of blank line plus 10. A HEAD answer announces the same length but
                    // brings no body, so waiting for it would run into the time limit.
                    return isHead || answer.size() >= headEnd + 4 + length;
                },
                testsupport::kLoadedMachineWaitMs);
        // "HTTP/1.1 200 OK" splits into three parts and the second is the status. With no answer
        // at all the missing part reads as an empty text and the status becomes 0.
        const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
        return {status.value(1).toInt(), answer};
    }

    struct Exchange
    {
        // Stays -1 if no connection came about; an empty answer gives 0.
        int status = -1;
        QByteArray answer;
        bool closed = false; // the server closed the connection after its answer
    };

    // Writes raw bytes on a new connection and reads until the server closes it, or for as long
    // as a loaded machine needs.
    static Exchange exchange(quint16 port, const QByteArray &bytes)
    {
        Exchange result;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Does not turn the event loop, and need not: the system completes the handshake for a
        // listening socket before the server accepts it.
        if (!socket.waitForConnected(5000))
            return result;
        socket.write(bytes);
        (void)QTest::qWaitFor(
                [&] {
                    result.answer += socket.readAll();
                    return socket.state() == QAbstractSocket::UnconnectedState;
                },
                testsupport::kLoadedMachineWaitMs);
        // Picks up what may still sit in the socket's buffer once the waiting has ended, before
        // the state is read.
        result.answer += socket.readAll();
        result.closed = socket.state() == QAbstractSocket::UnconnectedState;
        const QList<QByteArray> status =
                result.answer.left(result.answer.indexOf("\r\n")).split(' ');
        result.status = status.value(1).toInt();
        return result;
    }

    static QTcpSocket *connectedSocket(quint16 port, QObject *parent)
    {
        // The parent owns the socket even when the connection fails and nullptr is returned, so
        // callers have nothing to delete.
        auto *socket = new QTcpSocket(parent);
        socket->connectToHost(QHostAddress::LocalHost, port);
        return socket->waitForConnected(5000) ? socket : nullptr;
    }

    // Bytes that show a piece cut out, doubled or moved.
    static QByteArray pattern(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // Multiplying by 7 alone would repeat every 256 bytes; the added i / 251 shifts the
        // sequence by one each 251 bytes. Byte 0 is 0, and byte 256 is (1792 + 1) % 256 = 1. The
        // bytes come round again after 64,256, so a block moved by 64 KiB does not match either.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 251) % 256);
        return bytes;
    }

    // A plain blocking socket to 127.0.0.1:`port`, or -1.
    static int rawSocket(quint16 port, bool blocking)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Blocking sends and receives give up after 20 seconds with an error, so a server that
        // does not react fails the test instead of hanging it.
        timeval limit = {20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        // Switched over after the connection stands, so that connect itself can simply block in
        // both cases. The caller owns the returned descriptor and has to close it.
        if (!blocking)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        return fd;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The served folder is one level below the temporary one, which leaves room for a
        // neighbour folder that must never be reachable. Its file contains the word "secret",
        // which the answers are searched for.
        const QString root = m_dir.filePath(u"root"_s);
        QVERIFY(QDir().mkpath(root + u"/module"_s));
        QVERIFY(QDir().mkpath(root + u"/bare"_s));
        QVERIFY(QDir().mkpath(m_dir.filePath(u"outside"_s)));
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(root + u"/index.html"_s, "<p>root</p>"));
        QVERIFY(write(root + u"/module/index.html"_s, "<p>module</p>"));
        QVERIFY(write(root + u"/module/app.js"_s, "let a = 1;"));
        QVERIFY(write(root + u"/with space.html"_s, "spaced"));
        QVERIFY(write(root + u"/medium.bin"_s, pattern(256 * 1024)));
        // 3,145,735 bytes: the extra 7 make the last piece an uneven one if the file is sent in
        // round blocks.
        QVERIFY(write(root + u"/big.bin"_s, pattern(3 * 1024 * 1024 + 7)));
        QVERIFY(write(m_dir.filePath(u"outside/secret.txt"_s), "secret"));
        // Two links lead out of the root, one to a file and one to a folder, and must be refused.
        // The third stays inside and must work, so refusing every link would fail the tests too.
        QVERIFY(QFile::link(m_dir.filePath(u"outside/secret.txt"_s), root + u"/escape.txt"_s));
        QVERIFY(QFile::link(m_dir.filePath(u"outside"_s), root + u"/out"_s));
        QVERIFY(QFile::link(root + u"/module/app.js"_s, root + u"/inside.js"_s));

        // Port 0 lets the system choose a free one, which port() reports after the start. Tests
        // that change limits or scales while connections are open mostly run a server of their
        // own.
        m_server = std::make_unique<LocalhostServer>(root, 0);
        QVERIFY(m_server->start());
        QVERIFY(m_server->isRunning());
        QVERIFY(m_server->port() != 0);
    }
    void cleanupTestCase()
    {
        m_server->close();
        QVERIFY(!m_server->isRunning());
    }
    // Several tests shorten the intervals; without this a failed one would leave its short limits
    // to the next.
    void cleanup() { intervals::setScale(1.0); }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // expected at the end of the answer

        QTest::newRow("root index")
                << QByteArray("GET / HTTP/1.1") << 200 << QByteArray("<p>root</p>");
        QTest::newRow("file") << QByteArray("GET /module/app.js HTTP/1.1") << 200
                              << QByteArray("let a = 1;");
        QTest::newRow("folder index")
                << QByteArray("GET /module/ HTTP/1.1") << 200 << QByteArray("<p>module</p>");
        QTest::newRow("encoded name")
                << QByteArray("GET /with%20space.html HTTP/1.1") << 200 << QByteArray("spaced");
        QTest::newRow("query ignored")
                << QByteArray("GET /module/app.js?v=2 HTTP/1.1") << 200 << QByteArray("let a = 1;");
        QTest::newRow("link inside the root")
                << QByteArray("GET /inside.js HTTP/1.1") << 200 << QByteArray("let a = 1;");
        QTest::newRow("missing") << QByteArray("GET /nothing.html HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("folder without index")
                << QByteArray("GET /bare/ HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("dot dot") << QByteArray("GET /../outside/secret.txt HTTP/1.1") << 404
                                 << QByteArray();
        // Goes down one folder and up two, so a check of the path's beginning alone would miss it.
        QTest::newRow("dot dot inside")
                << QByteArray("GET /module/../../outside/secret.txt HTTP/1.1") << 404
                << QByteArray();
        QTest::newRow("encoded dot dot")
                << QByteArray("GET /%2e%2e/outside/secret.txt HTTP/1.1") << 404 << QByteArray();
        // This path would lead back to index.html inside the root and is still refused: a parent
        // step is rejected as such, not for where it ends up.
        QTest::newRow("encoded upper dot dot")
                << QByteArray("GET /module/%2E%2E/index.html HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("encoded slash")
                << QByteArray("GET /module%2F..%2F..%2Foutside%2Fsecret.txt HTTP/1.1") << 404
                << QByteArray();
        // Decoded, the rest of the path begins with a slash. Joining it to the root carelessly
        // could replace the root by an absolute path.
        QTest::newRow("encoded absolute path")
                << QByteArray("GET /%2Fetc%2Fpasswd HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("double slash")
                << QByteArray("GET //etc/passwd HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("NUL") << QByteArray("GET /index.html%00.js HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("file link out of the root")
                << QByteArray("GET /escape.txt HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("folder link out of the root")
                << QByteArray("GET /out/secret.txt HTTP/1.1") << 404 << QByteArray();
        QTest::newRow("POST") << QByteArray("POST /index.html HTTP/1.1") << 405 << QByteArray();
        QTest::newRow("PUT") << QByteArray("PUT /index.html HTTP/1.1") << 405 << QByteArray();
        QTest::newRow("DELETE") << QByteArray("DELETE /index.html HTTP/1.1") << 405 << QByteArray();
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        const auto [answered, bytes] = send(m_server->port(), request);
        QCOMPARE(answered, status);
        // Checked in every row and not just by status, so a refusal that carries the file's
        // content would be caught as well.
        QVERIFY2(!bytes.contains("secret"), bytes.constData());
        // The blank line is part of the comparison, so the body must match from its first byte and
        // not merely at its end.
        if (!body.isEmpty())
            QVERIFY2(bytes.endsWith(QByteArray(QByteArray("\r\n\r\n") + body)), bytes.constData());
    }

    void headHasTheHeadersOfGetWithoutBody()
    {
        const auto [status, bytes] = send(m_server->port(), "HEAD /module/app.js HTTP/1.1");
        QCOMPARE(status, 200);
        // 10 is the length of "let a = 1;", the content that GET would send.
        QVERIFY(bytes.toLower().contains("content-length: 10\r\n"));
        QVERIFY(bytes.endsWith("\r\n\r\n"));
    }

    // A request never costs more than its head: a body is refused as soon as the head announces
    // it, a head that does not end is refused at its limit; either way the connection closes.
    void requestsAreRefusedOnTheirHead_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray host = "Host: localhost\r\n";
        // 67,108,864 bytes are announced and none is sent. The 405 must therefore come from the
        // head alone; a server that waits for the body would run into the time limit here.
        QTest::newRow("POST of 64 MiB, body not sent") << QByteArray(
                "POST /index.html HTTP/1.1\r\n" + host + "Content-Length: 67108864\r\n\r\n")
                                                       << 405;
        QTest::newRow("GET announcing a body")
                << QByteArray("GET /index.html HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n")
                << 413;
        QTest::newRow("GET with a chunked body") << QByteArray(
                "GET /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n")
                                                 << 413;
        // This head has no blank line, so it never ends. It runs 100 bytes past the limit in the
        // padding alone, and the answer has to come from counting what has arrived.
        QTest::newRow("head past the limit")
                << QByteArray("GET /index.html HTTP/1.1\r\n" + host + "X-Padding: "
                              + QByteArray(LocalhostServer::kMaxHeadBytes + 100, 'a'))
                << 431;
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
    }
    void requestsAreRefusedOnTheirHead()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const Exchange answered = exchange(m_server->port(), request);
        QCOMPARE(answered.status, status);
        // The requests do not ask for the connection to be closed, so it is the server that ends
        // it after refusing.
        QVERIFY2(answered.closed, answered.answer.constData());
    }

    // A client that sends the whole refused request before it reads, as simple clients do, gets
    // its answer: the server reads and drops what follows before it closes, so no reset cuts it.
    // The drain limit is as long as a loaded machine needs to send the rest.
    void refusedClientStillSendingReadsItsAnswer_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<int>("filler"); // bytes of 'a' after the prefix
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<int>("status");
        QTest::newRow("POST of 64 MiB")
                << QByteArray("POST /index.html HTTP/1.1\r\nHost: localhost\r\n"
                              "Content-Length: 67108864\r\n\r\n")
                << 64 * 1024 * 1024 << QByteArray() << 405;
        QTest::newRow("GET with a body of 8 MiB")
                << QByteArray("GET /index.html HTTP/1.1\r\nHost: localhost\r\n"
                              "Content-Length: 8388608\r\n\r\n")
                << 8 * 1024 * 1024 << QByteArray() << 413;
        // The filler is inside the request line, so the head limit is passed long before the line
        // ends. What follows has to be read and dropped like a body.
        QTest::newRow("request line of 1 MB")
                << QByteArray("GET /") << 1'000'000
                << QByteArray(" HTTP/1.1\r\nHost: localhost\r\n\r\n") << 431;
    }
    void refusedClientStillSendingReadsItsAnswer()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(int, filler);
        QFETCH(QByteArray, suffix);
        QFETCH(int, status);
        const QByteArray request = prefix + QByteArray(filler, 'a') + suffix;

        struct Outcome
        {
            int sendError = 0;
            int receiveError = 0;
            QByteArray answer;
        } outcome;
        // The flag is the one thing both threads touch while the client runs. The outcome is plain
        // data and is read here only after join.
        std::atomic<bool> done = false;
        LocalhostServer server(m_dir.filePath(u"root"_s), 0);
        // A server of its own, since the long drain limit must not apply to the one the other
        // tests share.
        server.setDrainTimeoutForTesting(
                std::chrono::milliseconds(testsupport::kLoadedMachineWaitMs));
        QVERIFY(server.start());
        const int fd = rawSocket(server.port(), true);
        QVERIFY(fd >= 0);
        // Blocking writes on a thread of their own: the server answers on this one.
        std::thread client([fd, &request, &outcome, &done] {
            // send may take less than it was offered, so the position moves by what it reports.
            // Pieces are at most 65,536 bytes, and MSG_NOSIGNAL turns a closed connection into an
            // error code instead of a signal that would end the process.
            for (qsizetype at = 0; at < request.size();) {
                const ssize_t sent = ::send(fd, request.constData() + at,
                                            size_t(std::min<qsizetype>(request.size() - at, 65536)),
                                            MSG_NOSIGNAL);
                if (sent <= 0) {
                    outcome.sendError = sent < 0 ? errno : -1;
                    break;
                }
                at += sent;
            }
            char buffer[4096];
            for (;;) {
                // Reads only after the whole request is out, as the clients in question do. 0 is
                // the server's orderly close; a reset would appear as a receive error and fail the
                // test below.
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got < 0)
                    outcome.receiveError = errno;
                if (got <= 0)
                    break;
                outcome.answer.append(buffer, got);
            }
            ::close(fd);
            // Set last, after the answer is complete and the descriptor closed.
            done = true;
        });
        // A running event loop, not qWaitFor's naps: the server reads at its real pace.
        QEventLoop loop;
        QTimer poll;
        // Looks at the flag every 5 ms on this thread, so the loop is left from the thread that
        // runs it.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &done] {
            if (done)
                loop.quit();
        });
        poll.start(5);
        // The second way out of the loop, for a client that never finishes.
        QTimer::singleShot(testsupport::kLoadedMachineWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        const bool finished = done;
        // Wakes a client still blocked in send or recv; join would otherwise wait for it to reach
        // its own time limit.
        if (!finished)
            ::shutdown(fd, SHUT_RDWR);
        // Before any check: a failing QVERIFY returns from the function, and destroying a thread
        // that was not joined ends the process.
        client.join();
        QVERIFY(finished);
        QVERIFY2(outcome.sendError == 0, qPrintable(qt_error_string(outcome.sendError)));
        QVERIFY2(outcome.receiveError == 0, qPrintable(qt_error_string(outcome.receiveError)));
        QVERIFY2(outcome.answer.startsWith(
                         QByteArray("HTTP/1.1 " + QByteArray::number(status) + ' ')),
                 outcome.answer.left(200).constData());
        QVERIFY(outcome.answer.contains("Connection: close\r\n"));
    }

    // What a refused client sends after its answer is dropped only for a while: one that stays
    // silent, or never ends its body, is closed all the same. Only the drain limit is short: the
    // idle limit would race the reading of the heads. Plain sockets, since Qt's close by
    // themselves on the server's half-close; the trickle starts once the answer is in, since a
    // close past unread bytes resets the connection.
    void refusedClientIsClosedAfterTheDrainLimit()
    {
        LocalhostServer server(m_dir.filePath(u"root"_s), 0);
        server.setDrainTimeoutForTesting(std::chrono::milliseconds(500));
        QVERIFY(server.start());
        const int silent = rawSocket(server.port(), false);
        const int trickling = rawSocket(server.port(), false);
        // Closes both sockets on each way out, including the early return of a failing check.
        const auto closeBoth = qScopeGuard([silent, trickling] {
            ::close(silent);
            ::close(trickling);
        });
        QVERIFY(silent >= 0 && trickling >= 0);
        const QByteArray post =
                "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000000\r\n\r\n";
        // 12 bytes of the 1,000,000 announced, after which this client says nothing more.
        const QByteArray silentRequest = post + "partial body";
        QCOMPARE(::send(silent, silentRequest.constData(), size_t(silentRequest.size()),
                        MSG_NOSIGNAL),
                 ssize_t(silentRequest.size()));
        QCOMPARE(::send(trickling, post.constData(), size_t(post.size()), MSG_NOSIGNAL),
                 ssize_t(post.size()));
        // On these non-blocking sockets the loop ends when nothing is waiting, at the end of the
        // stream or on an error alike, so it can be called at any time.
        const auto receive = [](int fd, QByteArray &into) {
            char buffer[4096];
            for (ssize_t got = 0; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                into.append(buffer, got);
        };
        QByteArray silentAnswer;
        QByteArray trickledAnswer;
        const QByteArray more(100, 'b');
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, &trickle, [&] {
            receive(silent, silentAnswer);
            receive(trickling, trickledAnswer);
            if (!trickledAnswer.isEmpty())
                (void)::send(trickling, more.constData(), size_t(more.size()), MSG_NOSIGNAL);
        });
        // At 100 bytes every 5 ms the announced million would take about 50 seconds. The close
        // after 500 ms thus cannot come from a completed body, and steady traffic must not extend
        // the limit.
        trickle.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(!silentAnswer.isEmpty() && !trickledAnswer.isEmpty(),
                                 testsupport::kLoadedMachineWaitMs);
        // Watches the server's own count, because the clients' side of the connection cannot show
        // that the server has let go of both.
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 0, testsupport::kLoadedMachineWaitMs);
        trickle.stop();
        receive(silent, silentAnswer);
        receive(trickling, trickledAnswer);
        QVERIFY2(silentAnswer.startsWith("HTTP/1.1 405 "), silentAnswer.left(200).constData());
        QVERIFY2(trickledAnswer.startsWith("HTTP/1.1 405 "), trickledAnswer.left(200).constData());
    }

    // A client that pipelines requests and never reads the answers costs the server a bounded
    // amount of memory: it stops reading that client while its answers wait unsent, sends files
    // a piece at a time, and closes the connection once it takes nothing. Meanwhile others are
    // served.
    void pipeliningClientThatNeverReadsIsBounded()
    {
        // A twentieth of the normal intervals brings the close of a client that takes nothing
        // within the test's patience.
        intervals::setScale(0.05);
        LocalhostServer server(m_dir.filePath(u"root"_s), 0);
        QVERIFY(server.start());
        // Non-blocking, since a send that blocked would also stop the server, which runs on this
        // thread.
        const int fd = rawSocket(server.port(), false);
        QVERIFY(fd >= 0);
        // 100 answers of 256 KiB: 25 MiB if all were queued.
        const QByteArray requests =
                QByteArray("GET /medium.bin HTTP/1.1\r\nHost: localhost\r\n\r\n").repeated(100);
        qsizetype sent = 0;
        qint64 most = 0;
        const auto pipeline = [&] {
            // Offers the rest of the requests until the socket takes no more; later calls carry on
            // from there. All 100 requests are 4,500 bytes, small against the answers they ask
            // for.
            while (sent < requests.size()) {
                const ssize_t written = ::send(fd, requests.constData() + sent,
                                               size_t(requests.size() - sent), MSG_NOSIGNAL);
                if (written <= 0)
                    break;
                sent += written;
            }
            // Samples the peak at each call, which is why the waits below keep calling this even
            // when nothing is left to send.
            most = std::max(most, server.heldBytes());
        };
        QVERIFY(QTest::qWaitFor(
                [&] {
                    pipeline();
                    // Goes on once the requests are out and answers are being held, so the next
                    // request really meets a blocked neighbour.
                    return sent == requests.size() && server.heldBytes() > 0;
                },
                testsupport::kLoadedMachineWaitMs));
        // Another client is served while the first one blocks its connection. Its connection
        // gets the whole idle limit: it is not waited for here.
        intervals::setScale(1.0);
        const auto [status, answer] = send(server.port(), "GET /module/app.js HTTP/1.1");
        pipeline();
        QCOMPARE(status, 200);
        QVERIFY(answer.endsWith("let a = 1;"));
        QVERIFY(QTest::qWaitFor(
                [&] {
                    // Nothing is ever read from this socket. The count reaching 0 means that the
                    // server gave up on it by itself.
                    pipeline();
                    return server.connectionCount() == 0;
                },
                testsupport::kLoadedMachineWaitMs));
        ::close(fd);
        // The ceiling allows twice the unsent limit, which leaves room beyond the limit itself but
        // none for queueing all the answers.
        QVERIFY2(most <= 2 * LocalhostServer::kMaxUnsentBytes, qPrintable(QString::number(most)));
    }

    // A client that reads gets every pipelined answer whole and in order, files of any size too.
    void pipelinedAnswersComeWholeAndInOrder()
    {
        struct Expected
        {
            QByteArray request;
            int status;
            QByteArray body;
            qsizetype length; // announced; differs from the body's for HEAD
        };
        const QByteArray big = pattern(3 * 1024 * 1024 + 7);
        const QList<Expected> expected = {
                {"GET /big.bin", 200, big, big.size()},
                {"GET /module/app.js", 200, "let a = 1;", 10},
                {"GET /nothing.html", 404, "not found\n", 10},
                {"HEAD /big.bin", 200, {}, big.size()},
                {"GET /medium.bin", 200, pattern(256 * 1024), 256 * 1024},
                {"GET /big.bin", 200, big, big.size()},
                {"GET /", 200, "<p>root</p>", 11},
        };
        QByteArray requests;
        for (const Expected &one : expected)
            requests += one.request + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        // All requests go out in one write, so the later ones are waiting while the first large
        // file is still on its way.
        socket.write(requests);

        QByteArray received;
        // Position in the received bytes up to which everything has been checked. The search for
        // the next head starts there, so blank lines of earlier answers are not found again.
        qsizetype at = 0;
        for (const Expected &one : expected) {
            qsizetype headEnd = -1;
            QVERIFY2(QTest::qWaitFor(
                             [&] {
                                 received += socket.readAll();
                                 headEnd = received.indexOf("\r\n\r\n", at);
                                 return headEnd >= 0;
                             },
                             testsupport::kLoadedMachineWaitMs),
                     one.request.constData());
            const QByteArray head = received.mid(at, headEnd - at);
            QVERIFY2(
                    head.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(one.status) + ' ')),
                    head.constData());
            QVERIFY2(head.contains(QByteArray("Content-Length: " + QByteArray::number(one.length)
                                              + "\r\n")),
                     head.constData());
            at = headEnd + 4;
            QVERIFY2(QTest::qWaitFor(
                             [&] {
                                 received += socket.readAll();
                                 // More than needed may be there already, as the following answers
                                 // arrive in the same stream; hence at least, not exactly.
                                 return received.size() >= at + one.body.size();
                             },
                             testsupport::kLoadedMachineWaitMs),
                     one.request.constData());
            QVERIFY2(received.mid(at, one.body.size()) == one.body, one.request.constData());
            // After a HEAD answer this adds 0, so the next head must follow directly. A body sent
            // by mistake would be read as that head and fail its status check.
            at += one.body.size();
        }
        // Nothing more: the answer to one more request follows the last one at once.
        const QByteArray next = "HTTP/1.1 200 ";
        socket.write("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
        QVERIFY(QTest::qWaitFor(
                [&] {
                    received += socket.readAll();
                    // The last answer checked ends in the same text, so the ending alone would be
                    // true before the new answer came. The size shows that something has arrived
                    // past the checked part.
                    return received.size() > at && received.endsWith("<p>root</p>");
                },
                testsupport::kLoadedMachineWaitMs));
        QVERIFY2(received.mid(at).startsWith(next), received.mid(at, 200).constData());
        // None of the seven answers may have closed the connection, the 404 and the HEAD included.
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // A client that shuts its sending side right after its request (nc -N, HTTP/1.0 clients)
    // still gets the whole answer, many of them at once, whatever the answer.
    void halfClosingClientsGetTheirAnswers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // the whole body, after the head
        // Begins with the line break that ends the request line, so each row only puts its method
        // and path in front.
        const QByteArray host = "\r\nHost: localhost\r\n";
        QTest::newRow("HTTP/1.0") << QByteArray("GET /module/app.js HTTP/1.0" + host + "\r\n")
                                  << 200 << QByteArray("let a = 1;");
        QTest::newRow("keep-alive")
                << QByteArray("GET / HTTP/1.1" + host + "\r\n") << 200 << QByteArray("<p>root</p>");
        QTest::newRow("Connection: close")
                << QByteArray("GET / HTTP/1.1" + host + "Connection: close\r\n\r\n") << 200
                << QByteArray("<p>root</p>");
        QTest::newRow("file of 256 KiB") << QByteArray("GET /medium.bin HTTP/1.0" + host + "\r\n")
                                         << 200 << pattern(256 * 1024);
        QTest::newRow("missing") << QByteArray("GET /nothing.html HTTP/1.0" + host + "\r\n") << 404
                                 << QByteArray("not found\n");
        QTest::newRow("refused method") << QByteArray("POST / HTTP/1.0" + host + "\r\n") << 405
                                        << QByteArray("405 Method Not Allowed\n");
        // Refused for its size while the client has already shut its sending side: the answer must
        // still go out although no more input can come.
        QTest::newRow("head past the limit")
                << QByteArray("GET / HTTP/1.0" + host + "X-Padding: "
                              + QByteArray(LocalhostServer::kMaxHeadBytes + 100, 'a'))
                << 431 << QByteArray("431 Request Header Fields Too Large\n");
    }
    void halfClosingClientsGetTheirAnswers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // At once, all within the server's connection limit.
        constexpr int kClients = LocalhostServer::kMaxConnections;
        struct Client
        {
            int fd = -1;
            QByteArray answer;
            bool ended = false; // the server closed its side
        };
        std::vector<Client> clients(kClients);
        // In place before the first socket opens, so a failure halfway still closes those that
        // exist.
        const auto closeAll = qScopeGuard([&clients] {
            for (const Client &client : clients)
                ::close(client.fd);
        });
        for (Client &client : clients) {
            client.fd = rawSocket(m_server->port(), true);
            QVERIFY(client.fd >= 0);
            // Blocking during the send, so that the short request goes out in one call, and
            // non-blocking from then on, because the server needs this thread to answer.
            QCOMPARE(::send(client.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
                     ssize_t(request.size()));
            QCOMPARE(::shutdown(client.fd, SHUT_WR), 0);
            ::fcntl(client.fd, F_SETFL, ::fcntl(client.fd, F_GETFL) | O_NONBLOCK);
        }
        // One pass over all clients that takes what is there; true once each of them has ended. It
        // is called repeatedly, with the event loop turning in between.
        const auto readAll = [&clients] {
            bool all = true;
            for (Client &client : clients) {
                char buffer[65536];
                ssize_t got = 0;
                // Stops in one of two ways: with 0 at the server's close, or with -1 when nothing
                // is waiting or the connection was reset. A client that has ended is skipped and
                // leaves got at 0.
                while (!client.ended && (got = ::recv(client.fd, buffer, sizeof buffer, 0)) != 0) {
                    if (got < 0) {
                        // A reset ends the client as well: what came is what it got.
                        client.ended = errno != EAGAIN && errno != EWOULDBLOCK;
                        break;
                    }
                    client.answer.append(buffer, got);
                }
                // After "nothing waiting" got is -1, so the client stays open and is asked again
                // on the next pass.
                client.ended = client.ended || got == 0;
                all = all && client.ended;
            }
            return all;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readAll(), testsupport::kLoadedMachineWaitMs);
        const QByteArray statusLine = "HTTP/1.1 " + QByteArray::number(status) + ' ';
        // Head and body are compared through the blank line, so a cut or doubled body of 256 KiB
        // does not pass.
        const QByteArray ending = "\r\n\r\n" + body;
        int answered = 0;
        for (const Client &client : clients) {
            // Adds 1 for a whole answer and 0 otherwise. The final comparison then reports how
            // many of the clients were served, not just that one was not.
            answered += client.answer.startsWith(statusLine) && client.answer.endsWith(ending);
        }
        QCOMPARE(answered, kClients);
        // Leaves the shared server without connections, so the next test starts with all its
        // places free.
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }

    // One connection serves request after request; "Connection: close" ends it after its answer.
    void connectionsStayOpenUntilAskedToClose()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray get = "GET /module/app.js HTTP/1.1\r\nHost: localhost\r\n";
        QByteArray answer;
        // Twice over the same socket: the second answer proves that the first did not end the
        // connection.
        for (int i = 0; i < 2; ++i) {
            answer.clear();
            socket.write(get + "\r\n");
            QVERIFY(QTest::qWaitFor([&] {
                answer += socket.readAll();
                return answer.endsWith("let a = 1;");
            }));
            QVERIFY(answer.startsWith("HTTP/1.1 200 "));
        }
        answer.clear();
        socket.write(get + "Connection: close\r\n\r\n");
        // The client never closes, so the socket can only become unconnected through the server.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState,
                                  testsupport::kLoadedMachineWaitMs);
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith("let a = 1;"),
                 answer.constData());
    }

    // Connections that send nothing, or never end their head, are closed after the idle limit.
    void idleConnectionsAreClosed()
    {
        // A hundredth of the normal limits; they apply to this server's connections until
        // cleanup() restores the scale.
        intervals::setScale(0.01);
        LocalhostServer server(m_dir.filePath(u"root"_s), 0);
        QVERIFY(server.start());
        QObject owner;
        QTcpSocket *silent = connectedSocket(server.port(), &owner);
        QTcpSocket *slow = connectedSocket(server.port(), &owner);
        QVERIFY(silent && slow);
        // Stops in the middle of a header line. Having sent something must not spare a connection
        // whose head does not end.
        slow->write("GET / HTTP/1.1\r\nHost: loc");
        QTRY_COMPARE_WITH_TIMEOUT(silent->state(), QAbstractSocket::UnconnectedState,
                                  testsupport::kLoadedMachineWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(slow->state(), QAbstractSocket::UnconnectedState,
                                  testsupport::kLoadedMachineWaitMs);
        QTRY_COMPARE(server.connectionCount(), 0);
    }

    // Past the limit the connection idle longest goes: idle clients never use up the server.
    void connectionsAreCapped()
    {
        QObject owner;
        QList<QTcpSocket *> idle;
        // Eight more than the server keeps open. Together with the request below that makes nine
        // connections too many.
        for (int i = 0; i < LocalhostServer::kMaxConnections + 8; ++i) {
            QTcpSocket *socket = connectedSocket(m_server->port(), &owner);
            QVERIFY(socket);
            idle.append(socket);
        }
        const Exchange answered = exchange(
                m_server->port(), "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        QCOMPARE(answered.status, 200);
        const auto closed = [&idle] {
            return std::count_if(idle.cbegin(), idle.cend(), [](const QTcpSocket *socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        // With the limit at N there were N + 8 idle connections and one request, so at least 9 of
        // the idle ones have to go.
        QTRY_VERIFY2(closed() >= 9, qPrintable(QString::number(closed())));
        QVERIFY(idle.first()->state() == QAbstractSocket::UnconnectedState); // the oldest first
        // The newest idle connection is still open, which shows that the server closes by age and
        // not all at once.
        QVERIFY(idle.last()->state() == QAbstractSocket::ConnectedState);
    }

    // The whole 127/8 range is loopback: a server bound to every address would answer here.
    void listensOnlyOn127001()
    {
        QCOMPARE(send(m_server->port(), "GET / HTTP/1.1", "127.0.0.2").first, -1);
    }

    // The shared server's root never depends on the folder the process was started in.
    void defaultRootIgnoresTheCurrentFolder()
    {
        QTemporaryDir elsewhere;
        // Bait: a folder of the right shape below the current one, which a relative lookup would
        // pick up.
        QVERIFY(QDir().mkpath(elsewhere.filePath(u"assets/web-modules"_s)));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const QString root = LocalhostServer::defaultDocumentRoot();
        // Put back before the checks, as a failing one returns at once and would leave the process
        // in a folder about to be deleted.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(QDir::isAbsolutePath(root));
        QVERIFY(root.startsWith(
                QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/.."_s)));
        QVERIFY(!root.startsWith(elsewhere.path()));
    }

    // A port in use is not shared: the second server fails to start.
    void portIsNotShared()
    {
        // The shared server holds this port for the whole class, so the second start must meet it
        // in use.
        LocalhostServer second(m_dir.filePath(u"root"_s), m_server->port());
        QVERIFY(!second.start());
        QVERIFY(!second.isRunning());
    }

private:
    // Declared before the server, so the folder still exists when the server is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<LocalhostServer> m_server;
};
TAVOLUNE_TEST(TestLocalhostServer)

// The root over fakes, for its window and lifecycle listeners.
class TestRootListeners : public QObject
{
    Q_OBJECT

    struct Root
    {
        Root()
        {
            WindowManagerSetting::setWindowControl(window);
            // Taken before the holders below are made. The destructor waits until the count is
            // back at this number, which leaves tasks of other owners out of the reckoning.
            detachedBefore = core::detachedTasksRunning();
            objects.services = std::make_unique<ServiceProvider>();
            objects.settings = std::make_unique<SettingProvider>(settingDb(), nullptr);
            objects.features = std::make_unique<FeatureManager>(settingDb(), identity);
            // The feature list has to be ready before the application object is built over it.
            QCoro::waitFor(objects.features->initFeatures());
            // Made before the engines holder, which is given a reference to it.
            objects.engineStore = std::make_unique<PrivateEnginesDatabase>(
                    *plugins.secretStore, dir.filePath(u"engines.db"_s));
            objects.engines = std::make_unique<EnginesProvider>(objects.services->engineService(),
                                                                *objects.engineStore, settingDb());
            objects.prompts = std::make_unique<PromptService>();
            objects.recognitionCache = std::make_unique<RecognitionCacheManager>();
            objects.adaptiveTimeouts = std::make_unique<AdaptiveTimeoutManager>();
            objects.clipboard =
                    std::make_unique<ClipboardManager>([] { return std::shared_ptr<Clipboard>(); });
            objects.user =
                    std::make_unique<UserInfoProvider>(objects.services->apiClient(), settingDb());
            RootHooks hooks;
            // This connectivity starts online, so the application's connectivity check finds
            // nothing to listen for.
            hooks.makeConnectivity = [] {
                return std::make_unique<FakeConnectivity>();
            };
            app = std::make_unique<MyApp>(context, objects, std::move(hooks));
            // Forgets what the construction itself asked of the window, so the tests see just the
            // calls they cause.
            window->calls.clear();
        }
        ~Root()
        {
            // The holders' start-up loads run detached (they expect to live until exit): they
            // end before the holders go.
            (void)QTest::qWaitFor([this] { return core::detachedTasksRunning() <= detachedBefore; },
                                  testsupport::kLoadedMachineWaitMs);
            // The application refers to the holders and goes first; the window control is taken
            // out of its global place after that.
            app.reset();
            WindowManagerSetting::setWindowControl(nullptr);
        }

        QTemporaryDir dir;
        FakePlugins plugins;
        // Points into plugins, which is declared above it and therefore built earlier and
        // destroyed later.
        HostContext context{nullptr, nullptr, &plugins.registry};
        std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
        AppObjects objects;
        std::unique_ptr<MyApp> app;
        int detachedBefore = 0;
    };

private Q_SLOTS:
    void init() { QVERIFY(openFreshBox()); }
    // allowAutoHide is global, and the blur rows switch it off.
    void cleanup() { allowAutoHide = true; }

    // Route (a feature that hides, one that stays, no feature, the welcome page) against the
    // welcome flags and the accessibility check in flight.
    void blur_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("welcomeOff");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<bool>("allowHide");
        QTest::addColumn<bool>("hides");

        for (const bool allow : {true, false}) {
            const char *check = allow ? "" : ", check running";
            // On the home route the welcome page keeps the window open. Either flag, switched off
            // for good or dismissed, is enough to let it hide, so of the four combinations only
            // "neither" stays.
            for (const bool welcomeOff : {false, true}) {
                for (const bool dismissed : {false, true}) {
                    QTest::addRow("welcome page off=%d dismissed=%d%s", welcomeOff, dismissed,
                                  check)
                            << u"/home"_s << welcomeOff << dismissed << allow
                            << (allow && (welcomeOff || dismissed));
                }
            }
            QTest::addRow("feature that hides%s", check)
                    << u"/translate"_s << false << false << allow << allow;
            // This route belongs to a feature that stays open, so it does not hide even when
            // hiding is allowed.
            QTest::addRow("feature that stays%s", check)
                    << u"/qr-code"_s << false << false << allow << false;
            QTest::addRow("page of no feature%s", check)
                    << u"/settings"_s << false << false << allow << allow;
        }
    }
    void blur()
    {
        QFETCH(QString, route);
        QFETCH(bool, welcomeOff);
        QFETCH(bool, dismissed);
        QFETCH(bool, allowHide);
        QFETCH(bool, hides);

        Root root;
        QCOMPARE(MyNavigationService::currentRouteName(), u"/home"_s);
        if (route != u"/home"_s)
            QVERIFY(RouteStack::instance()->replace(route));
        if (welcomeOff)
            root.objects.settings->setDontShowWelcomePage();
        if (dismissed)
            root.objects.settings->setWelcomeDismissed();
        // False stands for the accessibility check under way, which overrules whatever the route
        // would allow.
        allowAutoHide = allowHide;
        // Brings the window up and focused as in real use, then clears the record, so that a
        // "hide" found later comes from the blur.
        root.window->show();
        root.window->focus();
        root.window->calls.clear();

        MessageCapture capture;
        root.app->onWindowBlur();
        QCOMPARE(capture.lines().value(0), u"🔴 onWindowBlur"_s);
        QCOMPARE(root.window->calls.contains(u"hide"_s), hides);
    }

    void resumed_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("focused") << true << QStringList();
        QTest::newRow("unfocused") << false << QStringList{u"show"_s, u"focus"_s};
    }
    void resumed()
    {
        QFETCH(bool, focused);
        QFETCH(QStringList, calls);
        Root root;
        // A resumed application leaves a window that has the focus alone; without it the window is
        // shown first and focused second, and the order is compared.
        root.window->focused = focused;
        root.app->didChangeAppLifecycleState(AppLifecycleState::Resumed);
        QTRY_COMPARE(root.window->calls, calls);
    }

    void lifecycleLines_data()
    {
        // Kept as an int in the table and cast back before use, so the enum needs no declaration
        // as a meta type.
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("detached") << int(AppLifecycleState::Detached)
                                  << QStringList{u"应用已关闭"_s};
        QTest::newRow("inactive") << int(AppLifecycleState::Inactive)
                                  << QStringList{u"应用非活动状态"_s};
        QTest::newRow("hidden") << int(AppLifecycleState::Hidden)
                                << QStringList{u"应用已关闭-hidden"_s};
        QTest::newRow("paused") << int(AppLifecycleState::Paused) << QStringList();
    }
    void lifecycleLines()
    {
        QFETCH(int, state);
        QFETCH(QStringList, lines);
        Root root;
        MessageCapture capture;
        root.app->didChangeAppLifecycleState(AppLifecycleState(state));
        QCOMPARE(capture.lines(), lines);
        // These states only report; unlike resuming, they must not touch the window.
        QVERIFY(root.window->calls.isEmpty());
    }
};
TAVOLUNE_TEST(TestRootListeners)

class TestAppControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { intervals::setScale(1.0); }

    // Whatever the launches give, the process ends with exit code 0 after the delay.
    void restart_data()
    {
        // How many launches are refused, counted from the first. With 2 both ways fail, and the
        // process is still expected to end.
        QTest::addColumn<int>("failingLaunches");
        QTest::addColumn<int>("launches");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("started") << 0 << 1 << QStringList();
        QTest::newRow("second way") << 1 << 2 << QStringList{u"重启应用失败: refused"_s};
        QTest::newRow("both fail")
                << 2 << 2
                << QStringList{u"重启应用失败: refused"_s, u"备用重启方法也失败: refused"_s};
    }
    void restart()
    {
        QFETCH(int, failingLaunches);
        QFETCH(int, launches);
        QFETCH(QStringList, lines);

        intervals::setScale(0.01);
        QStringList programs;
        QStringList steps; // what happened, in order
        // Replaces the steps that would start a second copy and end this process, so the order of
        // a restart can be run through inside the test.
        AppControl::RestartSteps restart;
        restart.launch = [&](const QString &program, const QStringList &) {
            programs.append(program);
            steps.append(u"launch"_s);
            // The program was appended just before, so the size is the number of this launch. With
            // one failure, launch 1 gives 1 <= 1 and is refused, launch 2 gives 2 <= 1 and
            // succeeds.
            if (programs.size() <= failingLaunches)
                return Result<void>(fail(ErrorKind::Failed, u"refused"_s));
            return Result<void>();
        };
        // A plain function that returns a task: its capture is used before the waiting begins, so
        // the task does not depend on the lambda living on.
        restart.letGo = [&steps]() -> QCoro::Task<> {
            steps.append(u"let go"_s);
            return QCoro::sleepFor(std::chrono::milliseconds(1));
        };
        restart.finish = [&steps]() -> QCoro::Task<> {
            steps.append(u"finish"_s);
            return QCoro::sleepFor(std::chrono::milliseconds(1));
        };
        QList<int> exits;
        restart.exit = [&exits, &steps](int code) {
            exits.append(code);
            steps.append(u"exit"_s);
        };
        MessageCapture capture;
        QCoro::waitFor(AppControl::restartApp(std::move(restart)));

        QCOMPARE(programs.size(), launches);
        // The copy is started through the real path of the running executable, with links
        // resolved.
        QCOMPARE(programs.first(),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QCOMPARE(capture.lines(), lines);
        QCOMPARE(exits, QList<int>{0});
        // The successor finds the hotkeys and the port free; the last copy is kept before the end.
        QStringList expected{u"let go"_s};
        expected += QStringList(launches, u"launch"_s);
        expected += QStringList{u"finish"_s, u"exit"_s};
        QCOMPARE(steps, expected);
    }

    // The codes are stored (no country: the empty text) and the tables answer in the new locale.
    void changeLocale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::newRow("en_US") << u"en"_s << u"US"_s;
        QTest::newRow("no country") << u"en"_s << QString();
    }
    void changeLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);

        QVERIFY(openFreshBox());
        SettingProvider settings(settingDb(), nullptr);
        FeatureManager features(settingDb(), identity);
        // Counts how often the tray is rebuilt; one language change must ask for it once.
        int trays = 0;
        const Result<void> changed = QCoro::waitFor(AppControl::changeAppLocale(
                AppLocale{language, country}, features, settings, [&trays] {
                    ++trays;
                    return finished();
                }));
        QVERIFY(changed);
        PreferenceStore store;
        QCOMPARE(store.string(PreferenceStore::kLocaleLanguageCode).value_or(QString()), language);
        // The fallback "absent" tells a missing key from an empty one: without a country the key
        // must exist and hold the empty text.
        QCOMPARE(store.string(PreferenceStore::kLocaleCountryCode).value_or(u"absent"_s),
                 country.isNull() ? QString(u""_s) : country);
        const AppLocale expected{language, country};
        QCOMPARE(TranslationLookup::instance().currentLocale().value_or(AppLocale()).name(),
                 expected.name());
        QCOMPARE(trays, 1);
        // The lookup is shared by the whole process, so the language is set back for the tests
        // that follow.
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
    }
};
TAVOLUNE_TEST(TestAppControl)

class TestStartUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { intervals::setScale(1.0); }

    // Start-up against the fake service, offline at first: main's lines and hooks in their
    // order, the sign-in, the prompts, the engines and the update answer; then the connection
    // comes up and the services are re-initialised exactly once.
    void startsAndReinitialisesOnceOnline()
    {
        qputenv("TAVOLUNE_PAYLOAD_KEY", ServiceFixture::kPayloadKey);
        FakeService service;
        QVERIFY(service.listen());
        // A forced update, so that the run also shows the navigation guard, the dialog and the
        // check that is not repeated.
        service.setUpdateAnswer(
                Json{{"hasUpdate", true}, {"version", "9.9.9"}, {"forceUpdate", true}});
        qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
        // The box is closed before its folder goes, so that start-up opens new files and does not
        // keep working on the deleted ones.
        BaseDb::closeBoxForTesting();
        QDir(app_paths::documentsDirectory()).removeRecursively();
        // The start's delays (connectivity 1 s, update check 3 s) a tenth as long; the request
        // and store limits stay whole, as a loaded machine needs.
        intervals::setScale(0.1);
        intervals::setLimitScale(1.0);

        // Collects the hooks in the order they are called; each hook adds its own name.
        QStringList events;
        // Borrowed: the application owns the object that the hook below makes, and the test keeps
        // this pointer to switch the connection later.
        FakeConnectivity *connectivity = nullptr;
        RootHooks hooks;
        hooks.unregisterAllHotkeys = [&events] {
            events.append(u"unregisterAllHotkeys"_s);
        };
        hooks.addHotKeyListener = [&events] {
            events.append(u"addHotKeyListener"_s);
            return finished();
        };
        hooks.initHotKeySettings = [&events] {
            events.append(u"initHotKeySettings"_s);
        };
        hooks.addTrayListener = [&events](MyApp &) {
            events.append(u"addTrayListener"_s);
        };
        hooks.initTray = [&events] {
            events.append(u"initTray"_s);
            return finished();
        };
        hooks.checkClipboard = [&events](bool record) {
            events.append(u"checkClipboard "_s + (record ? u"recording"_s : u"paused"_s));
            return finished();
        };
        hooks.makeConnectivity = [&connectivity] {
            auto made = std::make_unique<FakeConnectivity>();
            // Set before the object is handed over, so the listener's first question already finds
            // no connection and subscribes.
            made->offline = true;
            connectivity = made.get();
            return made;
        };
        // Has to come before startUp, which builds the application with these hooks.
        setRootHooks(std::move(hooks));

        FakePlugins plugins;
        QWidget host;
        HostContext context{&host, nullptr, &plugins.registry};
        MessageCapture capture;
        // Tasks running before the start belong to others; the wait at the end goes back to this
        // number and not to 0.
        const int detachedBefore = core::detachedTasksRunning();
        QCoro::waitFor(startUp(context));

        // The connectivity check comes after the window is up.
        QTRY_VERIFY(capture.lines().contains(u"无网络连接，监听网络状态变化..."_s));
        const QStringList lines = capture.lines();
        const qsizetype bundle = lines.indexOf(u"Bundle ID = tavolune"_s);
        const qsizetype server = lines.indexOf(u"isrunning in webfalse"_s);
        const qsizetype offline = lines.indexOf(u"无网络连接，监听网络状态变化..."_s);
        // Each line must be present and in this order. The first is compared with 0 because
        // indexOf gives -1 for a missing line, which would otherwise pass as the earliest.
        QVERIFY2(bundle >= 0 && bundle < server && server < offline, qPrintable(lines.join(u'\n')));
        QCOMPARE(LocalhostServer::applicationServerStarted(),
                 LocalhostServer::instance().isRunning());
        // Only the first five events have a fixed order; the clipboard check comes from a later
        // step and is just looked for.
        QCOMPARE(events.mid(0, 5),
                 (QStringList{u"unregisterAllHotkeys"_s, u"addHotKeyListener"_s,
                              u"addTrayListener"_s, u"initHotKeySettings"_s, u"initTray"_s}));
        QVERIFY(events.contains(u"checkClipboard recording"_s));
        QVERIFY(MyApp::instance());

        // Generous limits: a loaded machine with the sanitizers is slow to start everything.
        QTRY_VERIFY_WITH_TIMEOUT(UserInfoProvider::instance().isLoggedIn(),
                                 testsupport::kLoadedMachineWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(service.hits(u"/translate/prompts"_s) >= 1,
                                 testsupport::kLoadedMachineWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(service.hits(u"/engines/list"_s) >= 1,
                                 testsupport::kLoadedMachineWaitMs);
        AppCommonProvider *appCommon = AppCommonProvider::instance();
        QVERIFY(appCommon);
        QTRY_COMPARE_WITH_TIMEOUT(service.hits(u"/app-version/check-update"_s), 1,
                                  testsupport::kLoadedMachineWaitMs);
        // Waits for both: the request is counted by the service before the provider has taken in
        // the answer and lowered its flag.
        QTRY_VERIFY(appCommon->updateResponse() && !appCommon->isCheckingUpdate());
        QCOMPARE(appCommon->updateResponse()->version.value_or(QString()), u"9.9.9"_s);
        QVERIFY(!MyNavigationService::canNavigateTo(u"/settings"_s)); // the update is forced
        // The automatic check shows its answer in the forced update dialog.
        const auto updateDialog = [] {
            UpdateDialog *found = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<UpdateDialog *>(widget);
                    dialog && dialog->isVisible())
                    found = dialog;
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(updateDialog() != nullptr, testsupport::kLoadedMachineWaitMs);
        QVERIFY(updateDialog()->property("forceUpdate").toBool());

        // Back online: one re-initialisation, whatever follows. The start asked once for the
        // prompts and once for the application's information.
        QVERIFY(connectivity);
        // The counts of the first start must be settled before the connection comes back, or a
        // late first request would be taken for the re-initialisation.
        QTRY_COMPARE_WITH_TIMEOUT(service.hits(u"/users/app-info"_s), 1,
                                  testsupport::kLoadedMachineWaitMs);
        QCOMPARE(service.hits(u"/translate/prompts"_s), 1);
        // Offline again changes nothing: the listener waits for an online signal and keeps its
        // subscription.
        connectivity->switchTo(true);
        // While the forced dialog is up the re-initialisation asks for no new answer: a check
        // would be under way from here.
        QVERIFY(!appCommon->isCheckingUpdate());
        connectivity->switchTo(false);
        // The second signal comes before the work of the first has had a turn of the event loop,
        // the tightest case for running it twice.
        connectivity->switchTo(false);
        QCOMPARE(capture.count(u"网络已连接，重新初始化服务..."_s), 1);
        // From 1 to 2: the prompts and the application's information are each asked for exactly
        // once more.
        QTRY_COMPARE_WITH_TIMEOUT(service.hits(u"/translate/prompts"_s), 2,
                                  testsupport::kLoadedMachineWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(service.hits(u"/users/app-info"_s), 2,
                                  testsupport::kLoadedMachineWaitMs);
        connectivity->switchTo(false);
        QCOMPARE(capture.count(u"网络已连接，重新初始化服务..."_s), 1);
        // Still the single request of the start: the open forced dialog keeps the
        // re-initialisation from checking again.
        QCOMPARE(service.hits(u"/app-version/check-update"_s), 1);
        // The dialog is forced and does not go away by itself, so the test removes it before the
        // objects it was built over are gone.
        delete updateDialog();
        // What the start left running (a store's read behind a slow disk) ends before the run
        // does, and with it the fake service it talks to.
        QTRY_VERIFY_WITH_TIMEOUT(core::detachedTasksRunning() <= detachedBefore,
                                 testsupport::kLoadedMachineWaitMs);
        qunsetenv("TAVOLUNE_SERVICE_URL");
    }
};
TAVOLUNE_TEST(TestStartUp)

#include "tst_root.moc"
