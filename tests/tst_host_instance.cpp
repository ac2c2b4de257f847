// The host's process rules: one program per profile, handed over to by a later start and waited
// for by a restarted successor, and an orderly end on a termination signal.
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "single_instance.h"
#include "support/event_loop_turns.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A later start that waits for the running program's answer as long as a loaded machine needs.
constexpr SingleInstance::Limits kPatientStart{
        .predecessor = 5s, .answer = std::chrono::milliseconds(testsupport::kLoadedMachineWaitMs)};

// A claim made on another thread, as another process makes it, while this thread's event loop
// lets the holder answer.
class OtherStart
{
public:
    OtherStart(const QStringList &folders, const QString &profile, qint64 predecessor,
               SingleInstance::Limits limits = kPatientStart)
        : m_thread([this, folders, profile, predecessor, limits] {
            SingleInstance other(folders, profile);
            other.setLimits(limits);
            m_claim = other.claim(predecessor);
            m_done = true;
        })
    {}
    ~OtherStart() { m_thread.join(); }

    bool done() const { return m_done; }
    SingleInstance::Claim claim() const { return m_claim; }

private:
    std::atomic<SingleInstance::Claim> m_claim = SingleInstance::Claim::Unanswered;
    std::atomic_bool m_done = false;
    std::thread m_thread;
};

// What a later start makes of the folders, run on a thread of its own while this thread's loop
// keeps the holder answering; Unguarded when it does not end within `wait`.
SingleInstance::Claim
laterStart(const QStringList &folders, const QString &profile, qint64 predecessor = 0,
           SingleInstance::Limits limits = kPatientStart,
           std::chrono::milliseconds wait = 2
                   * std::chrono::milliseconds(testsupport::kLoadedMachineWaitMs))
{
    OtherStart start(folders, profile, predecessor, limits);
    return QTest::qWaitFor([&start] { return start.done(); }, int(wait.count()))
            ? start.claim()
            : SingleInstance::Claim::Unguarded;
}

// A start on a thread with an event loop of its own, as another process has: it claims once
// `go` is set, and as the program it answers later starts until it is destroyed.
class RacingStart
{
public:
    RacingStart(const QStringList &folders, const QString &profile, const std::atomic_bool &go)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this, folders, profile, &go] {
            m_instance = std::make_unique<SingleInstance>(folders, profile);
            m_instance->setLimits(kPatientStart);
            m_ready = true;
            while (!go) {} // both leave at once
            m_claim = m_instance->claim();
            m_done = true;
        });
    }
    ~RacingStart()
    {
        QMetaObject::invokeMethod(&m_context, [this] {
            m_instance.reset();
            m_thread.quit();
        });
        m_thread.wait();
    }

    bool ready() const { return m_ready; }
    bool done() const { return m_done; }
    SingleInstance::Claim claim() const { return m_claim; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SingleInstance> m_instance;
    std::atomic<SingleInstance::Claim> m_claim = SingleInstance::Claim::Unanswered;
    std::atomic_bool m_ready = false;
    std::atomic_bool m_done = false;
};

// The most children a watched object had at once.
class MostChildren : public QObject
{
public:
    qsizetype most = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            most = std::max(most, watched->children().size());
        return false;
    }
};

// The program holding the profile among silent clients: what it claimed, the requests to show
// itself it got, and the most children (served clients) it had at once after claiming.
struct Holder
{
    Holder(const QString &folder, const QString &profile,
           std::optional<SingleInstance::Limits> limits = std::nullopt)
        : instance(folder, profile)
    {
        if (limits)
            instance.setLimits(*limits);
        claim = instance.claim();
        instance.installEventFilter(&children);
    }

    SingleInstance instance;
    QSignalSpy reopened{&instance, &SingleInstance::reopenRequested};
    MostChildren children;
    SingleInstance::Claim claim = SingleInstance::Claim::Unguarded;
};

bool connectSocket(int fd, const QString &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Asked again once connected (QTRY_VERIFY checks twice), it says so.
    return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            || errno == EISCONN;
}

// Clients that connect to `path` and say nothing, closed with this. A connection refused while
// the queue is full is tried again as the program makes room; `connected` tells whether all are.
struct SilentClients
{
    SilentClients(int count, const QString &path)
    {
        for (int i = 0; i < count && connected; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connected = fd >= 0;
            if (fd >= 0)
                fds.push_back(fd);
            connected = connected && QTest::qWaitFor([&] { return connectSocket(fd, path); });
        }
    }
    ~SilentClients()
    {
        for (const int fd : fds)
            ::close(fd);
    }
    std::vector<int> fds;
    bool connected = true;
};

// `count` clients that connect to `path` and say nothing, each connecting again as soon as the
// program lets it go, so that the count stays connected or queued: kept up on a thread of its own
// until destroyed or until `limit` has passed.
class RecurringSilentClients
{
public:
    RecurringSilentClients(int count, const QString &path, std::chrono::milliseconds limit)
        : m_thread([this, count, path, limit] { run(count, path, limit); })
    {}
    ~RecurringSilentClients()
    {
        m_stop = true;
        m_thread.join();
    }
    // Whether all have connected once (the queue holds those not taken yet).
    bool connected() const { return m_connected; }

private:
    void run(int count, const QString &path, std::chrono::milliseconds limit)
    {
        const QDeadlineTimer deadline(limit);
        std::vector<pollfd> clients;
        const auto connectOne = [&path] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd >= 0 && !connectSocket(fd, path)) {
                ::close(fd);
                return -1;
            }
            return fd;
        };
        for (int i = 0; i < count; ++i)
            clients.push_back({connectOne(), POLLIN, 0});
        m_connected = true;
        while (!m_stop && !deadline.hasExpired()) {
            ::poll(clients.data(), clients.size(), 10);
            for (pollfd &client : clients) {
                if (client.fd >= 0 && !client.revents)
                    continue;
                if (client.fd >= 0)
                    ::close(client.fd);
                client.fd = connectOne(); // -1 while the queue is full: tried again
                client.revents = 0;
            }
        }
        for (const pollfd &client : clients) {
            if (client.fd >= 0)
                ::close(client.fd);
        }
    }

    std::atomic_bool m_stop = false;
    std::atomic_bool m_connected = false;
    std::thread m_thread;
};

// While it lives, this process has no descriptor left: the limit is lowered to a little above
// those in use, and the rest are taken.
class DescriptorsUsedUp
{
public:
    DescriptorsUsedUp()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lowered = m_limit;
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, highestOpen() + 32);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
            m_taken.push_back(fd);
        m_full = errno == EMFILE;
    }
    ~DescriptorsUsedUp()
    {
        for (const int fd : m_taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    bool isFull() const { return m_full; }

private:
    static rlim_t highestOpen()
    {
        rlim_t highest = 0;
        const QStringList open = QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System);
        for (const QString &fd : open)
            highest = std::max<rlim_t>(highest, fd.toULong());
        return highest;
    }

    rlimit m_limit = {};
    std::vector<int> m_taken;
    bool m_full = false;
};

// Puts an obstacle where the lock file of `profile` in `folder` would go: a link planted at its
// path ("link"), a folder without write permission ("readonly"), a file where the folder should
// be ("file"); "none" leaves an ordinary folder.
bool placeObstacle(const QString &obstacle, const QString &folder, const QString &profile)
{
    if (obstacle == u"file") {
        QFile file(folder);
        return file.open(QIODevice::WriteOnly);
    }
    if (!QDir().mkpath(folder))
        return false;
    if (obstacle == u"link")
        return QFile::link(QFileInfo(folder).absolutePath() + u"/elsewhere"_s,
                           SingleInstance(folder, profile).lockPath());
    if (obstacle == u"readonly")
        return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return true;
}

// Root writes into any folder: a folder without write permission is no obstacle to it.
bool obstacleHolds(const QString &obstacle, const QString &folder)
{
    return obstacle != u"readonly" || ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

// A scratch folder whose place "runtime" has `obstacle` (see placeObstacle) in the lock's way;
// the place is made writable again when done, so that the folder can go.
struct ObstructedRuntime
{
    ObstructedRuntime(const QString &obstacle, const QString &profile)
        : runtime(scratch.filePath(u"runtime"_s))
        , placed(scratch.isValid() && placeObstacle(obstacle, runtime, profile))
        , holds(obstacleHolds(obstacle, runtime))
    {}
    ~ObstructedRuntime()
    {
        QFile::setPermissions(
                runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QTemporaryDir scratch;
    const QString runtime;
    const bool placed;
    const bool holds; // false where this user writes into any folder (root)
};

void addObstacleRows(bool withoutFolder)
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("link planted") << u"link"_s;
    QTest::newRow("folder not writable") << u"readonly"_s;
    QTest::newRow("folder is a file") << u"file"_s;
    if (withoutFolder)
        QTest::newRow("no runtime folder") << u"none"_s;
}

// A holder whose silent clients are never let go for their silence while a test lasts: only
// making room at the cap moves them.
constexpr SingleInstance::Limits kSilentClientsStay{
        .predecessor = 5s, .answer = 5s, .request = std::chrono::minutes(10)};

// What a successor says once its patience with its predecessor has run out.
const QString kStillEnding = u"is still ending; waiting for it"_s;

// A process id that no process has any more.
qint64 endedProcess()
{
    QProcess process;
    process.start(u"true"_s, QStringList());
    process.waitForFinished(5000);
    return process.processId() > 0 ? process.processId() : qint64(999'999'999);
}

} // namespace

class TestHostInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_folder.isValid()); }

    // The first start holds the profile; a later one asks it to show itself and ends. The lock
    // and the socket are the user's alone.
    void aLaterStartHandsOver()
    {
        SingleInstance first(m_folder.path(), u"/home/u/.local/share/tavolune"_s);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        QCOMPARE(first.claim(), SingleInstance::Claim::Primary);
        QVERIFY(first.isPrimary());
        QCOMPARE(QFileInfo(first.lockPath()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(first.socketPath()).permissions() & 0x0077, QFileDevice::Permissions());

        QCOMPARE(laterStart({m_folder.path()}, u"/home/u/.local/share/tavolune"_s),
                 SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(reopened.size(), 1);

        // Another profile is another program.
        SingleInstance elsewhere(m_folder.path(), u"/home/u/other/tavolune"_s);
        QCOMPARE(elsewhere.claim(), SingleInstance::Claim::Primary);
    }

    // A restarted program waits for the one that started it instead of handing over to it; once
    // that one is gone, any holder is the running program.
    void aSuccessorWaitsForItsPredecessor()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        auto predecessor = std::make_unique<SingleInstance>(m_folder.path(), profile);
        QSignalSpy reopened(predecessor.get(), &SingleInstance::reopenRequested);
        QCOMPARE(predecessor->claim(), SingleInstance::Claim::Primary);
        {
            // Without patience it says at once that it waits, from inside its wait.
            MessageCapture messages;
            OtherStart successor({m_folder.path()}, profile, QCoreApplication::applicationPid(),
                                 {.predecessor = 0ms, .answer = kPatientStart.answer});
            QTRY_VERIFY_WITH_TIMEOUT(messages.contains(kStillEnding),
                                     testsupport::kLoadedMachineWaitMs);
            QVERIFY(!successor.done());
            predecessor->release(); // the predecessor's end
            QTRY_VERIFY(successor.done());
            QCOMPARE(successor.claim(), SingleInstance::Claim::Primary);
        }
        QCOMPARE(reopened.size(), 0);

        QCOMPARE(predecessor->claim(), SingleInstance::Claim::Primary);
        {
            OtherStart successor({m_folder.path()}, profile, endedProcess());
            QTRY_VERIFY(successor.done());
            QCOMPARE(successor.claim(), SingleInstance::Claim::HandedOver);
        }
        QTRY_COMPARE(reopened.size(), 1);
    }

    // Two starts at the same moment: one runs and the other hands over to it, round after round,
    // whatever the number of lock places.
    void simultaneousStartsLeaveOneRunning_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("rounds");
        // The more places, the longer the moment in which the two can cross.
        QTest::newRow("two places") << 2 << 100;
        QTest::newRow("64 places") << 64 << 200;
    }
    void simultaneousStartsLeaveOneRunning()
    {
        QFETCH(int, places);
        QFETCH(int, rounds);
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        QStringList folders;
        for (int i = 0; i < places; ++i)
            folders.append(m_folder.filePath(QString::number(i)));
        for (int round = 0; round < rounds; ++round) {
            std::atomic_bool go = false;
            RacingStart first(folders, profile, go);
            RacingStart second(folders, profile, go);
            QTRY_VERIFY(first.ready() && second.ready());
            go = true;
            QTRY_VERIFY_WITH_TIMEOUT(first.done() && second.done(),
                                     2 * testsupport::kLoadedMachineWaitMs);
            const QList<SingleInstance::Claim> claims{first.claim(), second.claim()};
            QVERIFY2(claims.count(SingleInstance::Claim::Primary) == 1
                             && claims.count(SingleInstance::Claim::HandedOver) == 1,
                     qPrintable(u"round %1: %2 and %3"_s.arg(round)
                                        .arg(int(claims[0]))
                                        .arg(int(claims[1]))));
        }
    }

    // A holder that never answers leaves a later start unanswered, within its limit; a socket
    // left behind by a holder that crashed is no holder.
    void unansweredAndStaleHolders()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        SingleInstance probe(m_folder.path(), profile);
        const QByteArray lockPath = QFile::encodeName(probe.lockPath());
        const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(held >= 0);
        QVERIFY(::flock(held, LOCK_EX | LOCK_NB) == 0);
        QCOMPARE(laterStart({m_folder.path()}, profile, 0, {.predecessor = 5s, .answer = 1s}),
                 SingleInstance::Claim::Unanswered);
        ::close(held); // the holder crashed: the system let go of its lock

        QFile stale(probe.socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QCOMPARE(probe.claim(), SingleInstance::Claim::Primary);
        QCOMPARE(laterStart({m_folder.path()}, profile), SingleInstance::Claim::HandedOver);
    }

    // A client that connects and says nothing, or less than a line, is let go after the request
    // limit; the holder still answers the next start.
    void silentClientsAreLetGo()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        SingleInstance first(m_folder.path(), profile);
        first.setLimits({.predecessor = 5s, .answer = 1s, .request = 300ms});
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        MostChildren served;
        first.installEventFilter(&served);
        QCOMPARE(first.claim(), SingleInstance::Claim::Primary);

        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int i = 0; i < 20; ++i) {
            auto client = std::make_unique<QLocalSocket>();
            client->connectToServer(first.socketPath());
            QVERIFY(client->waitForConnected(1000));
            if (i % 2 == 1) { // a part of a line: 4 or 60 bytes
                client->write(QByteArray("reop").repeated(i % 4 == 1 ? 1 : 15));
                QVERIFY(client->waitForBytesWritten(1000));
            }
            clients.push_back(std::move(client));
        }
        const auto allGone = [&clients] {
            return std::ranges::all_of(clients, [](const std::unique_ptr<QLocalSocket> &client) {
                return client->state() == QLocalSocket::UnconnectedState;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allGone(), testsupport::kLoadedMachineWaitMs);
        QCOMPARE(served.most, 20); // each was served, all at once (taken in one turn)
        QTRY_COMPARE(first.findChildren<QLocalSocket *>().size(), 0);
        QCOMPARE(reopened.size(), 0);

        QCOMPARE(laterStart({m_folder.path()}, profile), SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(reopened.size(), 1);
    }

    // A flood of clients that connect and say nothing: the program serves a few at a time,
    // never more than its cap (each costs it a descriptor), lets each go after the request
    // limit, and answers the next start once they are gone.
    void aFloodOfSilentClientsIsServedAFewAtATime()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        Holder first(m_folder.path(), profile,
                     SingleInstance::Limits{.predecessor = 5s, .answer = 3s, .request = 100ms});
        QCOMPARE(first.claim, SingleInstance::Claim::Primary);

        SilentClients silent(400, first.instance.socketPath());
        QVERIFY(silent.connected);
        const std::vector<int> &clients = silent.fds;
        std::vector<bool> letGo(clients.size());
        const auto allLetGo = [&] {
            for (std::size_t i = 0; i < clients.size(); ++i) {
                char byte = 0;
                letGo[i] = letGo[i] || ::recv(clients[i], &byte, 1, 0) == 0;
            }
            return std::ranges::all_of(letGo, [](bool gone) { return gone; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allLetGo(), testsupport::kLoadedMachineWaitMs);
        QVERIFY2(first.children.most <= SingleInstance::kMaxClients,
                 qPrintable(QString::number(first.children.most)));
        QCOMPARE(laterStart({m_folder.path()}, profile), SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(first.reopened.size(), 1);
    }

    // Hundreds of clients that hold the socket and say nothing never keep a start waiting: at
    // the cap the longest waiting of them makes room, and the start's request, sent as it
    // connects, is answered, though no silent client is let go for its silence meanwhile. (How
    // soon: bench/second-start.)
    void aStartIsAnsweredPastSilentClients()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        Holder first(m_folder.path(), profile, kSilentClientsStay);
        QCOMPARE(first.claim, SingleInstance::Claim::Primary);

        const SilentClients silent(300, first.instance.socketPath());
        QVERIFY(silent.connected);
        QTRY_COMPARE(first.instance.findChildren<QLocalSocket *>().size(),
                     SingleInstance::kMaxClients);

        // Handed over only when answered within its two seconds.
        startIsHandedOverTo(first, profile);
    }

    // Silent clients that connect again as soon as they are let go keep the socket's queue
    // full: a start's request, which has come by the time it is taken, is still answered, and
    // the program goes on serving events meanwhile.
    void aStartIsAnsweredPastRecurringSilentClients()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        Holder first(m_folder.path(), profile, kSilentClientsStay);
        QCOMPARE(first.claim, SingleInstance::Claim::Primary);

        // Lasting past the start's limit: a holder that does not turn meanwhile has not
        // answered it by then.
        const RecurringSilentClients silent(300, first.instance.socketPath(),
                                            2 * kPatientStart.answer);
        while (!silent.connected())
            std::this_thread::yield();

        startIsHandedOverTo(first, profile);
    }

    // Out of descriptors while clients wait: the program takes them once it has descriptors
    // again, instead of closing its socket for good, and a later start still hands over.
    void runningOutOfDescriptorsKeepsTheSocket()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        SingleInstance first(m_folder.path(), profile);
        first.setLimits({.predecessor = 5s, .answer = 3s, .request = 2s, .retry = 100ms});
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        QCOMPARE(first.claim(), SingleInstance::Claim::Primary);

        constexpr int kClients = 10;
        std::vector<int> clients;
        for (int i = 0; i < kClients; ++i)
            clients.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const auto closeClients = qScopeGuard([&clients] {
            for (const int fd : clients)
                ::close(fd);
        });
        QVERIFY(std::ranges::all_of(clients, [](int fd) { return fd >= 0; }));
        {
            MessageCapture messages;
            // The sanitizer checks a type's first use with a pipe of its own: not while the
            // descriptors are gone.
            qWarning() << "a warning before the descriptors go";
            DescriptorsUsedUp usedUp;
            QVERIFY(usedUp.isFull());
            for (const int fd : clients) {
                QVERIFY(connectSocket(fd, first.socketPath()));
                QCOMPARE(::send(fd, "reopen\n", 7, MSG_NOSIGNAL), ssize_t(7));
            }
            // The program has tried to take them: it said so, or it gave up its socket.
            QTRY_VERIFY(messages.contains(u"single instance: cannot take a connection"_s)
                        || !QFileInfo::exists(first.socketPath()));
        }
        std::vector<QByteArray> answers(clients.size());
        const auto allAnswered = [&] {
            for (std::size_t i = 0; i < clients.size(); ++i) {
                char buffer[8];
                const ssize_t got = ::recv(clients[i], buffer, sizeof buffer, 0);
                if (got > 0)
                    answers[i].append(buffer, got);
            }
            return std::ranges::all_of(answers, [](const QByteArray &a) { return a == "ok\n"; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), testsupport::kLoadedMachineWaitMs);
        QCOMPARE(reopened.size(), kClients);
        QCOMPARE(laterStart({m_folder.path()}, profile), SingleInstance::Claim::HandedOver);
    }

    // A lock file that cannot be opened in the first place (a link planted there, a folder the
    // user cannot write, a file in the folder's place, no runtime folder): the lock is taken in
    // the next place, and a second start still finds the first there.
    void aLockThatCannotBeOpenedGuardsElsewhere_data() { addObstacleRows(true); }
    void aLockThatCannotBeOpenedGuardsElsewhere()
    {
        QFETCH(QString, obstacle);
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        const ObstructedRuntime place(obstacle, profile);
        QVERIFY(place.placed);
        if (!place.holds)
            QSKIP("this user writes into any folder (root)");
        const QString &runtime = place.runtime;
        const QString fallback = place.scratch.filePath(u"profile"_s);
        const QString planted = place.scratch.filePath(u"elsewhere"_s);
        const QString lockInRuntime = SingleInstance(runtime, profile).lockPath();
        const QStringList places{obstacle == u"none" ? QString() : runtime, fallback};

        SingleInstance first(places, profile);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        QCOMPARE(first.claim(), SingleInstance::Claim::Primary);
        QVERIFY(QFileInfo::exists(first.lockPath(1)));
        QVERIFY(!QFileInfo::exists(planted)); // the link was not followed
        QCOMPARE(laterStart(places, profile), SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(reopened.size(), 1);

        // The first place is mended while the program runs: a later start that can lock it there
        // still meets the program in the other place.
        if (obstacle == u"link") {
            QVERIFY(QFile::remove(lockInRuntime));
            SingleInstance second({runtime, fallback}, profile);
            second.setLimits({.predecessor = 5s, .answer = 200ms});
            QCOMPARE(second.claim(), SingleInstance::Claim::Unanswered); // this thread answers none
            QVERIFY(!second.isPrimary());
        }
    }

    // Where no lock file can be opened at all, no start runs as the program: two of them would
    // record every copy twice. The reasons are kept for the user.
    void noLockPlaceNoProgram_data() { addObstacleRows(false); }
    void noLockPlaceNoProgram()
    {
        QFETCH(QString, obstacle);
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        const ObstructedRuntime place(obstacle, profile);
        QVERIFY(place.placed);
        if (!place.holds)
            QSKIP("this user writes into any folder (root)");
        const QString &runtime = place.runtime;

        SingleInstance first(runtime, profile);
        SingleInstance second(runtime, profile);
        const SingleInstance::Claim claimed = first.claim();
        const SingleInstance::Claim claimedAgain = second.claim();
        QVERIFY2(claimed != SingleInstance::Claim::Primary
                         || claimedAgain != SingleInstance::Claim::Primary,
                 "two programs run unguarded");
        QVERIFY(!first.isPrimary() && !second.isPrimary());
        QCOMPARE(claimed, SingleInstance::Claim::Unguarded);
        QCOMPARE(first.lockFailures().size(), 1);
        QVERIFY2(first.lockFailures().first().startsWith(first.lockPath()),
                 qPrintable(first.lockFailures().first()));
    }

    // A successor whose predecessor takes longer than the wait to end keeps waiting while it is
    // ending, and starts once it is gone, instead of giving up and leaving no program running.
    void aSlowPredecessorIsWaitedFor()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        auto predecessor = std::make_unique<SingleInstance>(m_folder.path(), profile);
        QSignalSpy reopened(predecessor.get(), &SingleInstance::reopenRequested);
        QCOMPARE(predecessor->claim(), SingleInstance::Claim::Primary);
        {
            MessageCapture messages;
            OtherStart successor({m_folder.path()}, profile, QCoreApplication::applicationPid(),
                                 {.predecessor = 200ms, .answer = kPatientStart.answer});
            // Past its patience it says so, and waits on.
            QTRY_VERIFY_WITH_TIMEOUT(messages.contains(kStillEnding),
                                     testsupport::kLoadedMachineWaitMs);
            QVERIFY(!successor.done());
            predecessor->release();
            QTRY_VERIFY(successor.done());
            QCOMPARE(successor.claim(), SingleInstance::Claim::Primary);
        }
        QCOMPARE(reopened.size(), 0);
    }

    // SIGTERM asks App to finish first and ends the event loop once it has answered.
    void terminationAsksAppFirst()
    {
        BinaryMessenger messenger;
        QStringList calls;
        messenger.setHandler(QString::fromLatin1(kAppLifecycleChannel),
                             [&calls](const MethodCall &call, MethodReply reply) {
                                 calls.append(call.method);
                                 reply.success(true);
                             });
        int exitCode = -1;
        {
            TerminationSignals termination(messenger);
            QTimer::singleShot(0, [] { ::raise(SIGTERM); });
            exitCode = QCoreApplication::exec();
        }
        QCOMPARE(calls, QStringList{u"applicationShouldTerminate"_s});
        QCOMPARE(exitCode, 0);
    }

private:
    // A later start is handed over to `first`, which never held more clients at once than its
    // cap.
    void startIsHandedOverTo(Holder &first, const QString &profile)
    {
        QCOMPARE(laterStart({m_folder.path()}, profile), SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(first.reopened.size(), 1);
        QVERIFY2(first.children.most <= SingleInstance::kMaxClients,
                 qPrintable(QString::number(first.children.most)));
    }

    QTemporaryDir m_folder;
};
TAVOLUNE_TEST(TestHostInstance)

#include "tst_host_instance.moc"
