#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView kReopen = "reopen\n";
constexpr QByteArrayView kDone = "ok\n";
constexpr auto kRetryPause = std::chrono::milliseconds(50);

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

SingleInstance::SingleInstance(QString folder, const QString &profile, QObject *parent)
    : QObject(parent)
{
    // A short name: socket paths are limited to about a hundred bytes.
    const QByteArray digest =
            QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_base = folder + u"/tavolune-"_s + QString::fromLatin1(digest);
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::defaultFolder()
{
    // XDG_RUNTIME_DIR, which only its user can enter; Qt makes a private one when it is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::defaultProfile()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

bool SingleInstance::tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Claim SingleInstance::claim(qint64 predecessor)
{
    if (m_lockFd >= 0)
        return Claim::Primary;
    const int fd = ::open(QFile::encodeName(lockPath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Without a place for the lock nothing can be guarded: the program runs all the same.
        qWarning().noquote() << u"single instance: no lock file:"_s << lockPath()
                             << QString::fromLocal8Bit(std::strerror(errno));
        return Claim::Primary;
    }
    // The predecessor lets go of the lock as it ends; any other holder is the running program.
    const QDeadlineTimer waiting(m_limits.predecessor);
    while (!tryLock(fd)) {
        if (!processAlive(predecessor) || waiting.hasExpired()) {
            ::close(fd);
            return handOver() ? Claim::HandedOver : Claim::Unanswered;
        }
        QThread::msleep(kRetryPause.count());
    }
    m_lockFd = fd;
    listen();
    return Claim::Primary;
}

void SingleInstance::listen()
{
    // Only the holder of the lock gets here: a socket left by a crashed holder is stale.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qWarning().noquote() << u"single instance: not listening:"_s << m_server->errorString();
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr) {
            socket->setParent(this);
            // A request is one short line; nobody else can reach the socket.
            socket->setReadBufferSize(64);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() >= 64)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine();
                if (line == kReopen) {
                    socket->write(kDone.data(), kDone.size());
                    Q_EMIT reopenRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::handOver() const
{
    // The holder may be starting: it listens right after taking the lock.
    const QDeadlineTimer waiting(m_limits.answer);
    while (!waiting.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(waiting.remainingTime()))) {
            socket.write(kReopen.data(), kReopen.size());
            socket.waitForBytesWritten(int(waiting.remainingTime()));
            QByteArray answer;
            while (!answer.endsWith('\n') && !waiting.hasExpired()
                   && socket.waitForReadyRead(int(waiting.remainingTime())))
                answer += socket.readAll();
            return answer == kDone;
        }
        QThread::msleep(kRetryPause.count());
    }
    return false;
}

void SingleInstance::release()
{
    // The socket goes first: a new holder finds no stale one.
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}
