#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView kReopen = "reopen\n";
constexpr QByteArrayView kDone = "ok\n";
constexpr qint64 kMaxRequest = 64;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// When the process started (field 22 of /proc/<pid>/stat, clock ticks since boot); 0 when it
// cannot be read. A process id that comes back for another process has another start time.
quint64 startTimeOf(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold blanks and parentheses of its own.
    const qsizetype nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    constexpr qsizetype kStartTime = 22 - 3; // the fields after the name begin with field 3
    return fields.size() > kStartTime ? fields.at(kStartTime).toULongLong() : 0;
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens a lock file that is this user's own regular file: a link planted at its path, a fifo or
// another user's file is no lock.
int openLockFile(const QString &path, QString &failure)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        failure = path + u": "_s + lastError();
        return -1;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        failure = path + u": not a file of this user"_s;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(QStringList folders, const QString &profile, QObject *parent)
    : QObject(parent)
{
    // A short name: socket paths are limited to about a hundred bytes.
    const QString name = u"/tavolune-"_s
            + QString::fromLatin1(QCryptographicHash::hash(profile.toUtf8(),
                                                           QCryptographicHash::Sha256)
                                          .toHex()
                                          .left(16));
    for (const QString &folder : folders)
        m_bases.append(folder.isEmpty() ? QString() : folder + name);
}

SingleInstance::SingleInstance(const QString &folder, const QString &profile, QObject *parent)
    : SingleInstance(QStringList{folder}, profile, parent)
{}

SingleInstance::~SingleInstance()
{
    release();
}

QStringList SingleInstance::defaultFolders()
{
    // XDG_RUNTIME_DIR, which only its user can enter; Qt makes a private one when it is unset and
    // gives none when it cannot. The profile's folder is the user's own as well.
    return {QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), defaultProfile()};
}

QString SingleInstance::defaultProfile()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString SingleInstance::lockPath(qsizetype place) const
{
    return m_bases.value(place) + u".lock"_s;
}

QString SingleInstance::socketPath(qsizetype place) const
{
    return m_bases.value(place) + u".socket"_s;
}

SingleInstance::Claim SingleInstance::claim(qint64 predecessor)
{
    if (isPrimary())
        return Claim::Primary;
    m_lockFailures.clear();
    std::vector<Held> opened;
    for (qsizetype place = 0; place < m_bases.size(); ++place) {
        if (m_bases.at(place).isEmpty()) {
            m_lockFailures.append(u"(no runtime folder)"_s);
            continue;
        }
        QDir().mkpath(QFileInfo(lockPath(place)).absolutePath());
        QString failure;
        const int fd = openLockFile(lockPath(place), failure);
        if (fd < 0) {
            qWarning().noquote() << u"single instance: no lock file:"_s << failure;
            m_lockFailures.append(failure);
            continue;
        }
        opened.push_back(Held{place, fd, nullptr});
    }
    // Without any lock a second program would record every copy again.
    if (opened.empty())
        return Claim::Unguarded;

    const quint64 predecessorStart = startTimeOf(predecessor);
    const auto predecessorEnding = [predecessor, predecessorStart] {
        return processAlive(predecessor)
                && (predecessorStart == 0 || startTimeOf(predecessor) == predecessorStart);
    };
    const QDeadlineTimer patience(m_limits.predecessor);
    bool toldWaiting = false;
    for (;;) {
        std::vector<qsizetype> busy;
        for (const Held &each : opened) {
            if (::flock(each.fd, LOCK_EX | LOCK_NB) != 0)
                busy.push_back(each.place);
        }
        if (busy.empty()) {
            m_held = std::move(opened);
            for (Held &held : m_held)
                listen(held);
            return Claim::Primary;
        }
        // All or none: a lock held here while waiting would turn a third start away unanswered.
        for (const Held &each : opened)
            ::flock(each.fd, LOCK_UN);
        // The predecessor lets go of the locks as it ends, however long that takes; any other
        // holder is the running program.
        if (!predecessorEnding()) {
            for (const Held &each : opened)
                ::close(each.fd);
            return handOver(busy) ? Claim::HandedOver : Claim::Unanswered;
        }
        if (!toldWaiting && patience.hasExpired()) {
            toldWaiting = true;
            qWarning().noquote() << u"single instance: the previous program (%1) is still ending;"
                                    " waiting for it"_s.arg(predecessor);
        }
        QThread::msleep(kRetryPause.count());
    }
}

void SingleInstance::listen(Held &held)
{
    // Only the holder of the lock gets here: a socket left by a crashed holder is stale.
    const QString path = socketPath(held.place);
    QLocalServer::removeServer(path);
    held.server = std::make_unique<QLocalServer>();
    QLocalServer *server = held.server.get();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qWarning().noquote() << u"single instance: not listening:"_s << path
                             << server->errorString();
        held.server.reset();
        return;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            socket->setParent(this);
            // A request is one short line, sent at once; a client that sends nothing, or less
            // than a line, is not left holding a descriptor.
            socket->setReadBufferSize(kMaxRequest);
            const auto drop = [socket] {
                socket->abort();
                socket->deleteLater();
            };
            auto *limit = new QTimer(socket);
            limit->setSingleShot(true);
            connect(limit, &QTimer::timeout, socket, drop);
            limit->start(m_limits.request);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, limit, drop] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() >= kMaxRequest)
                        drop();
                    return;
                }
                limit->stop();
                const QByteArray line = socket->readLine();
                if (line == kReopen) {
                    socket->write(kDone.data(), kDone.size());
                    Q_EMIT reopenRequested();
                }
                socket->disconnectFromServer();
                // The answer is small; a client that never reads it goes all the same.
                limit->start(m_limits.request);
            });
        }
    });
}

bool SingleInstance::handOver(const std::vector<qsizetype> &places) const
{
    // The holder may be starting: it listens right after taking the locks.
    const QDeadlineTimer waiting(m_limits.answer);
    while (!waiting.hasExpired()) {
        for (const qsizetype place : places) {
            QLocalSocket socket;
            socket.connectToServer(socketPath(place));
            if (!socket.waitForConnected(int(waiting.remainingTime())))
                continue;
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
    // The sockets go first: a new holder finds no stale one.
    for (Held &held : m_held) {
        if (held.server) {
            held.server->close();
            held.server.reset();
        }
    }
    for (const Held &held : m_held)
        ::close(held.fd);
    m_held.clear();
}
