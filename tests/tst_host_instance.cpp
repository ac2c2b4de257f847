// The host's process rules: one program per profile, handed over to by a later start and waited
// for by a restarted successor, and an orderly end on a termination signal.
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "single_instance.h"
#include "support/test_registry.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A claim made on another thread, as another process makes it, while this thread's event loop
// lets the holder answer.
class OtherStart
{
public:
    OtherStart(const QStringList &folders, const QString &profile, qint64 predecessor,
               SingleInstance::Limits limits = {.predecessor = 5s, .answer = 1s})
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

        {
            OtherStart second({m_folder.path()}, u"/home/u/.local/share/tavolune"_s, 0);
            QTRY_VERIFY(second.done());
            QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        }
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
            OtherStart successor({m_folder.path()}, profile, QCoreApplication::applicationPid());
            QTest::qWait(300);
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
        {
            OtherStart second({m_folder.path()}, profile, 0);
            QTRY_VERIFY(second.done());
            QCOMPARE(second.claim(), SingleInstance::Claim::Unanswered);
        }
        ::close(held); // the holder crashed: the system let go of its lock

        QFile stale(probe.socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QCOMPARE(probe.claim(), SingleInstance::Claim::Primary);
        {
            OtherStart second({m_folder.path()}, profile, 0);
            QTRY_VERIFY(second.done());
            QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        }
    }

    // A client that connects and says nothing, or less than a line, is let go after the request
    // limit; the holder still answers the next start.
    void silentClientsAreLetGo()
    {
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        SingleInstance first(m_folder.path(), profile);
        first.setLimits({.predecessor = 5s, .answer = 1s, .request = 300ms});
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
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
        QTRY_COMPARE(first.findChildren<QLocalSocket *>().size(), 20);
        const auto allGone = [&clients] {
            return std::ranges::all_of(clients, [](const std::unique_ptr<QLocalSocket> &client) {
                return client->state() == QLocalSocket::UnconnectedState;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allGone(), 5000);
        QTRY_COMPARE(first.findChildren<QLocalSocket *>().size(), 0);
        QCOMPARE(reopened.size(), 0);

        {
            OtherStart second({m_folder.path()}, profile, 0);
            QTRY_VERIFY(second.done());
            QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        }
        QTRY_COMPARE(reopened.size(), 1);
    }

    // A lock file that cannot be opened in the first place (a link planted there, a folder the
    // user cannot write, a file in the folder's place, no runtime folder): the lock is taken in
    // the next place, and a second start still finds the first there.
    void aLockThatCannotBeOpenedGuardsElsewhere_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("link planted") << u"link"_s;
        QTest::newRow("folder not writable") << u"readonly"_s;
        QTest::newRow("folder is a file") << u"file"_s;
        QTest::newRow("no runtime folder") << u"none"_s;
    }
    void aLockThatCannotBeOpenedGuardsElsewhere()
    {
        QFETCH(QString, obstacle);
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString runtime = scratch.filePath(u"runtime"_s);
        const QString fallback = scratch.filePath(u"profile"_s);
        const QString planted = scratch.filePath(u"elsewhere"_s);
        const QString lockInRuntime = SingleInstance(runtime, profile).lockPath();
        const auto writable = qScopeGuard([&runtime] {
            QFile::setPermissions(runtime,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
        });
        QVERIFY(placeObstacle(obstacle, runtime, profile));
        if (!obstacleHolds(obstacle, runtime))
            QSKIP("this user writes into any folder (root)");
        const QStringList places{obstacle == u"none" ? QString() : runtime, fallback};

        SingleInstance first(places, profile);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        QCOMPARE(first.claim(), SingleInstance::Claim::Primary);
        QVERIFY(QFileInfo::exists(first.lockPath(1)));
        QVERIFY(!QFileInfo::exists(planted)); // the link was not followed
        {
            OtherStart second(places, profile, 0);
            QTRY_VERIFY(second.done());
            QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        }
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
    void noLockPlaceNoProgram_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("link planted") << u"link"_s;
        QTest::newRow("folder not writable") << u"readonly"_s;
        QTest::newRow("folder is a file") << u"file"_s;
    }
    void noLockPlaceNoProgram()
    {
        QFETCH(QString, obstacle);
        const QString profile = u"/home/u/.local/share/tavolune"_s;
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString runtime = scratch.filePath(u"runtime"_s);
        const auto writable = qScopeGuard([&runtime] {
            QFile::setPermissions(runtime,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
        });
        QVERIFY(placeObstacle(obstacle, runtime, profile));
        if (!obstacleHolds(obstacle, runtime))
            QSKIP("this user writes into any folder (root)");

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
            OtherStart successor({m_folder.path()}, profile, QCoreApplication::applicationPid(),
                                 {.predecessor = 200ms, .answer = 1s});
            QTest::qWait(1500); // far beyond the wait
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
    QTemporaryDir m_folder;
};
TAVOLUNE_TEST(TestHostInstance)

#include "tst_host_instance.moc"
