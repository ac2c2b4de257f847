#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The process or the system is out of descriptors or memory for now; it passes.
bool isShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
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
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &SingleInstance::retry);
}

SingleInstance::SingleInstance(const QString &folder, const QString &profile, QObject *parent)
    : SingleInstance(QStringList{folder}, profile, parent)
{}

SingleInstance::~SingleInstance()
{
    release();
    // Before the members go: a client's end updates the count.
    qDeleteAll(findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly));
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
        Held held;
        held.place = place;
        held.fd = fd;
        opened.push_back(std::move(held));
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
        // In the places' order, up to the first one taken: two starts at the same moment then
        // meet at the first place they share, and only one of them gets past it. Taking each
        // free place would let each take a different one and leave neither running.
        std::size_t taken = 0;
        while (taken < opened.size() && ::flock(opened[taken].fd, LOCK_EX | LOCK_NB) == 0)
            ++taken;
        if (taken == opened.size()) {
            m_held = std::move(opened);
            bool later = false;
            for (Held &held : m_held)
                later = (!listen(held) && held.listenLater) || later;
            if (later)
                m_pause.start(m_limits.retry);
            return Claim::Primary;
        }
        // All or none: a lock held here while waiting would turn a third start away unanswered.
        for (std::size_t i = 0; i < taken; ++i)
            ::flock(opened[i].fd, LOCK_UN);
        // The predecessor lets go of the locks as it ends, however long that takes; any other
        // holder is the running program.
        if (!predecessorEnding()) {
            // It listens beside the place found taken, and beside the later ones unless it could
            // not open their locks (or another start held the first place for a moment).
            std::vector<qsizetype> places;
            for (std::size_t i = taken; i < opened.size(); ++i)
                places.push_back(opened[i].place);
            for (const Held &each : opened)
                ::close(each.fd);
            return handOver(places) ? Claim::HandedOver : Claim::Unanswered;
        }
        if (!toldWaiting && patience.hasExpired()) {
            toldWaiting = true;
            qWarning().noquote() << u"single instance: the previous program (%1) is still ending;"
                                    " waiting for it"_s.arg(predecessor);
        }
        QThread::msleep(kRetryPause.count());
    }
}

bool SingleInstance::listen(Held &held)
{
    // Only the holder of the lock gets here: a socket left by a crashed holder is stale.
    const QString path = socketPath(held.place);
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    QString failure;
    int error = 0;
    int fd = -1;
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        failure = u"the path is too long"_s;
    } else {
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ::unlink(name.constData());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // The user's alone before it listens: nobody connects in between.
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::chmod(name.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            error = errno;
            failure = lastError();
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        held.listenLater = isShortage(error);
        qWarning().noquote() << u"single instance: not listening:"_s << path << failure;
        return false;
    }
    held.listenLater = false;
    held.listener = fd;
    held.notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
    const qsizetype place = held.place;
    connect(held.notifier.get(), &QSocketNotifier::activated, this, [this, place] {
        for (Held &each : m_held) {
            if (each.place == place)
                acceptClients(each);
        }
    });
    updateAccepting();
    return true;
}

void SingleInstance::acceptClients(Held &held)
{
    // A turn's worth at a time: the requests of those taken are read between turns, and a flood
    // of connections never holds up the interface.
    for (int taken = 0; taken < kMaxClients && held.listener >= 0 && !m_pause.isActive();) {
        if (m_clients >= kMaxClients) {
            // Room for the next in the queue, which may be a start with its request sent; none
            // is made while every client is being answered (they end soon) or none waits.
            pollfd queued = {held.listener, POLLIN, 0};
            QLocalSocket *idle = longestIdle();
            if (!idle || ::poll(&queued, 1, 0) != 1)
                break;
            m_waiting.removeOne(idle);
            delete idle;
        }
        const int fd = ::accept4(held.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            serve(fd);
            ++taken;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (isShortage(errno)) {
            // The client waits in the queue while accepting pauses; closing the socket here
            // would turn every later start away for good.
            if (!m_toldShortage)
                qWarning().noquote()
                        << u"single instance: cannot take a connection now:"_s << lastError();
            m_toldShortage = true;
            m_pause.start(m_limits.retry);
        }
        break; // the queue is empty, or the client gave up
    }
    updateAccepting();
}

QLocalSocket *SingleInstance::longestIdle() const
{
    // One whose request has come, though not read yet, is about to be answered: a start
    // taken behind a queue of silent clients is answered, not let go for them.
    for (QLocalSocket *socket : m_waiting) {
        int unread = 0;
        if (::ioctl(int(socket->socketDescriptor()), FIONREAD, &unread) != 0 || unread == 0)
            return socket;
    }
    return nullptr;
}

void SingleInstance::serve(int fd)
{
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    ++m_clients;
    m_toldShortage = false;
    m_waiting.append(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] {
        --m_clients;
        m_waiting.removeOne(socket);
        updateAccepting();
    });
    // A request is one short line, sent at once; a client that sends nothing, or less than a
    // line, is not left holding a descriptor.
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
        m_waiting.removeOne(socket);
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

void SingleInstance::updateAccepting()
{
    const bool accepting = (m_clients < kMaxClients || !m_waiting.isEmpty()) && !m_pause.isActive();
    for (Held &held : m_held) {
        if (held.notifier)
            held.notifier->setEnabled(accepting);
    }
}

void SingleInstance::retry()
{
    bool later = false;
    for (Held &held : m_held)
        later = (held.listenLater && !listen(held)) || later;
    if (later)
        m_pause.start(m_limits.retry);
    updateAccepting();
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
    m_pause.stop();
    for (Held &held : m_held) {
        held.notifier.reset();
        if (held.listener >= 0) {
            ::unlink(QFile::encodeName(socketPath(held.place)).constData());
            ::close(held.listener);
        }
    }
    for (const Held &held : m_held)
        ::close(held.fd);
    m_held.clear();
}
