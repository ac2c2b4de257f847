// The host's process rules: one program per profile, handed over to by a later start and waited
// for by a restarted successor, and an orderly end on a termination signal.
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "single_instance.h"
#include "support/test_registry.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    OtherStart(const QString &folder, const QString &profile, qint64 predecessor)
        : m_thread([this, folder, profile, predecessor] {
            SingleInstance other(folder, profile);
            other.setLimits({.predecessor = 5s, .answer = 1s});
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
            OtherStart second(m_folder.path(), u"/home/u/.local/share/tavolune"_s, 0);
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
            OtherStart successor(m_folder.path(), profile, QCoreApplication::applicationPid());
            QTest::qWait(300);
            QVERIFY(!successor.done());
            predecessor->release(); // the predecessor's end
            QTRY_VERIFY(successor.done());
            QCOMPARE(successor.claim(), SingleInstance::Claim::Primary);
        }
        QCOMPARE(reopened.size(), 0);

        QCOMPARE(predecessor->claim(), SingleInstance::Claim::Primary);
        {
            OtherStart successor(m_folder.path(), profile, endedProcess());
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
            OtherStart second(m_folder.path(), profile, 0);
            QTRY_VERIFY(second.done());
            QCOMPARE(second.claim(), SingleInstance::Claim::Unanswered);
        }
        ::close(held); // the holder crashed: the system let go of its lock

        QFile stale(probe.socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QCOMPARE(probe.claim(), SingleInstance::Claim::Primary);
        {
            OtherStart second(m_folder.path(), profile, 0);
            QTRY_VERIFY(second.done());
            QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        }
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
