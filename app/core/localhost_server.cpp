#include "core/localhost_server.h"

#include "core/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScopedValueRollback>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray statusLine(int status)
{
    switch (status) {
    case 200:
        return "HTTP/1.1 200 OK\r\n";
    case 400:
        return "HTTP/1.1 400 Bad Request\r\n";
    case 404:
        return "HTTP/1.1 404 Not Found\r\n";
    case 405:
        return "HTTP/1.1 405 Method Not Allowed\r\n";
    case 413:
        return "HTTP/1.1 413 Content Too Large\r\n";
    case 431:
        return "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    default:
        return "HTTP/1.1 500 Internal Server Error\r\n";
    }
}

struct Request
{
    QByteArray method;
    QByteArray path; // percent-encoded, without query and fragment
    bool keepAlive = true;
    bool hasBody = false;
};

// The request line and headers, without the blank line. None when malformed.
std::optional<Request> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[2].startsWith("HTTP/1."))
        return std::nullopt;
    Request request;
    request.method = parts[0];
    QByteArray target = parts[1];
    // The absolute form names the host too; only the path counts.
    if (target.startsWith("http://")) {
        const qsizetype slash = target.indexOf('/', 7);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype end = target.indexOf('?') >= 0 ? target.indexOf('?') : target.indexOf('#');
    request.path = end < 0 ? target : target.left(end);
    request.keepAlive = parts[2] != "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length") {
            bool number = false;
            const qlonglong length = value.toLongLong(&number);
            if (!number || length < 0)
                return std::nullopt;
            request.hasBody = request.hasBody || length > 0;
        } else if (name == "transfer-encoding") {
            request.hasBody = true;
        } else if (name == "connection") {
            if (value.contains("close"))
                request.keepAlive = false;
            else if (value.contains("keep-alive"))
                request.keepAlive = true;
        }
    }
    return request;
}

} // namespace

// One client's connection: heads are read and answered in turn, each answer whole before the next
// head is read. Its socket buffers at most one head; a body is never read. What it holds stays
// bounded whatever the client does: no head is read while more than kMaxUnsentBytes of answers
// wait unsent, and a file goes out a piece at a time as the client takes it.
class LocalhostServer::Connection final : public QObject
{
public:
    Connection(LocalhostServer &server, QTcpSocket *socket)
        : m_server(server)
        , m_socket(socket)
    {
        m_socket->setParent(this);
        // Qt stops taking bytes from the system once this much waits unread.
        m_socket->setReadBufferSize(kMaxHeadBytes);
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { m_server.dropConnection(this); });
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::readHeads);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::written);
        connect(m_socket, &QTcpSocket::disconnected, this,
                [this] { m_server.dropConnection(this); });
        m_idle.start(intervals::scaled(kIdleTimeout));
    }

    qint64 heldBytes() const
    {
        return m_socket->bytesToWrite() + m_socket->bytesAvailable() + m_buffer.size();
    }

    void abort()
    {
        m_state = State::Gone;
        m_file.reset();
        m_idle.stop();
        m_socket->disconnect(this);
        m_socket->abort();
    }

private:
    enum class State {
        Reading, // heads are read and answered
        Closing, // the last answer is going out
        Draining, // it went out: what the client still sends is read and dropped
        Gone,
    };

    void readHeads()
    {
        if (m_state != State::Reading) {
            drain();
            return;
        }
        // Sending an answer out at once tells of it (bytesWritten) before this returns.
        if (m_readingHeads)
            return;
        const QScopedValueRollback reading(m_readingHeads, true);
        while (m_state == State::Reading && !m_file
               && m_socket->bytesToWrite() <= kMaxUnsentBytes) {
            m_buffer += m_socket->read(kMaxHeadBytes + 4 - m_buffer.size());
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHeadBytes) {
                    refuse(431);
                    m_socket->flush(); // as after every answer, below
                }
                return; // the rest comes later, within the idle limit
            }
            const QByteArray head = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            answer(head);
            if (m_state == State::Gone)
                return;
            // Into the system's hands now: once Qt reads the end of a client that half-closed
            // after its request (HTTP/1.0 clients, nc -N), it drops what still waits unsent.
            m_socket->flush();
            if (m_state == State::Gone)
                return;
            // A timely request earns the connection a new idle period and the last place to go.
            m_idle.start();
            if (m_server.m_connections.removeOne(this))
                m_server.m_connections.append(this);
        }
    }

    // The client took some of the answers: the file goes on, then the next head or the close.
    void written()
    {
        if (m_state == State::Draining || m_state == State::Gone)
            return; // the drain limit holds whatever moves
        // Only a client that takes its answers is active: one that takes nothing stays idle.
        m_idle.start();
        if (m_file) {
            sendFile();
            if (m_file)
                return;
        }
        if (m_state == State::Closing)
            closeWhenSent();
        else if (m_state == State::Reading && m_socket->bytesToWrite() <= kMaxUnsentBytes)
            readHeads(); // heads may wait in the buffers without a new readyRead
    }

    void answer(const QByteArray &head)
    {
        const std::optional<Request> request = parseHead(head);
        if (!request) {
            refuse(400);
            return;
        }
        const bool isHead = request->method == "HEAD";
        if (request->method != "GET" && !isHead) {
            refuse(405, "Allow: GET, HEAD\r\n");
            return;
        }
        // GET and HEAD carry no body: one announced is refused before a byte of it is read.
        if (request->hasBody) {
            refuse(413);
            return;
        }
        const std::optional<QString> path = m_server.resolve(request->path);
        auto file = std::make_unique<QFile>(path.value_or(QString()));
        if (!path || !file->open(QIODevice::ReadOnly)) {
            const QByteArray body = "not found\n";
            writeHead(404, "text/plain", body.size(), request->keepAlive);
            if (!isHead)
                m_socket->write(body);
            finish(request->keepAlive);
            return;
        }
        const QByteArray type = QMimeDatabase().mimeTypeForFile(*path).name().toUtf8();
        writeHead(200, type, file->size(), request->keepAlive);
        if (isHead || file->size() == 0) {
            finish(request->keepAlive);
            return;
        }
        m_file = std::move(file);
        m_fileLeft = m_file->size();
        m_keepAlive = request->keepAlive;
        sendFile();
    }

    // Pieces of the file while the client keeps up; the rest when it has taken them.
    void sendFile()
    {
        while (m_file && m_socket->bytesToWrite() < kFileChunkBytes) {
            const QByteArray piece = m_file->read(std::min(kFileChunkBytes, m_fileLeft));
            if (piece.isEmpty()) {
                // Shrunk or unreadable since it was opened: the announced length can't be kept.
                m_server.dropConnection(this);
                return;
            }
            m_socket->write(piece);
            m_fileLeft -= piece.size();
            if (m_fileLeft == 0) {
                m_file.reset();
                finish(m_keepAlive);
            }
        }
    }

    void refuse(int status, const QByteArray &extraHeaders = {})
    {
        const QByteArray body = statusLine(status).mid(9).trimmed() + "\n";
        writeHead(status, "text/plain", body.size(), false, extraHeaders);
        m_socket->write(body);
        finish(false);
    }

    // The head of an answer, so that HEAD gets the headers of GET without a body.
    void writeHead(int status, const QByteArray &contentType, qint64 length, bool keepAlive,
                   const QByteArray &extraHeaders = {})
    {
        QByteArray out = statusLine(status);
        out += "Content-Type: " + contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        out += "X-Content-Type-Options: nosniff\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += extraHeaders;
        out += "\r\n";
        m_socket->write(out);
    }

    // An answer is complete: the next head, or the close once it is out.
    void finish(bool keepAlive)
    {
        if (keepAlive)
            return;
        m_state = State::Closing;
        m_buffer.clear(); // whatever else the client sent stays unanswered
        closeWhenSent();
    }

    // Closing with unread bytes resets the connection, and a reset can destroy the answer before
    // the client reads it (a client still sending a body reads only once it has sent it all). So
    // once the answer is with the system our side ends, and what the client still sends is read
    // and dropped, up to a limit in bytes and time, until it closes.
    void closeWhenSent()
    {
        drain();
        if (m_state != State::Closing || m_socket->bytesToWrite() > 0)
            return; // on the next bytesWritten
        m_state = State::Draining;
        m_socket->setReadBufferSize(kFileChunkBytes); // fewer, larger reads while dropping
        if (::shutdown(int(m_socket->socketDescriptor()), SHUT_WR) != 0) {
            m_server.dropConnection(this);
            return;
        }
        m_idle.start(intervals::scaled(m_server.m_drainTimeout));
        drain();
    }

    void drain()
    {
        if (m_state != State::Closing && m_state != State::Draining)
            return;
        // read(), not skip(): only a read that empties Qt's buffer makes it take more.
        char scratch[16 * 1024];
        for (qint64 got = 0; (got = m_socket->read(scratch, sizeof scratch)) > 0;) {
            m_drained += got;
            if (m_drained > kMaxDrainBytes) {
                m_server.dropConnection(this);
                return;
            }
        }
    }

    LocalhostServer &m_server;
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    QTimer m_idle;
    State m_state = State::Reading;
    std::unique_ptr<QFile> m_file; // the answer's body still being sent
    qint64 m_fileLeft = 0;
    bool m_keepAlive = true; // after the file
    qint64 m_drained = 0;
    bool m_readingHeads = false;
};

LocalhostServer::LocalhostServer(QString documentRoot, quint16 port, QObject *parent)
    : QObject(parent)
    , m_root(std::move(documentRoot))
    , m_port(port)
{}

LocalhostServer::~LocalhostServer()
{
    close();
    if (s_instance == this)
        s_instance = nullptr;
}

LocalhostServer &LocalhostServer::instance()
{
    if (!s_instance) {
        // TAVOLUNE_WEB_MODULES_PORT names another port: test runs beside a user's own program.
        if (!s_portSetForTesting) {
            bool ok = false;
            const uint port = qEnvironmentVariable("TAVOLUNE_WEB_MODULES_PORT").toUInt(&ok);
            if (ok && port > 0 && port <= 0xffff)
                s_applicationPort = quint16(port);
        }
        s_instance =
                new LocalhostServer(defaultDocumentRoot(), s_applicationPort); // never released
    }
    return *s_instance;
}

Result<quint16> LocalhostServer::ensureApplicationServer()
{
    LocalhostServer &server = instance();
    if (const Result<void> started = server.start(); !started)
        return started.error();
    return server.port();
}

void LocalhostServer::setApplicationPortForTesting(quint16 port)
{
    s_applicationPort = port;
    s_portSetForTesting = true;
    if (s_instance && !s_instance->isRunning())
        s_instance->m_port = port;
}

QString LocalhostServer::defaultDocumentRoot()
{
    const QString executableDir = QCoreApplication::applicationDirPath();
    const QString beside = executableDir + u"/assets/web-modules"_s;
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(executableDir + u"/../share/tavolune/assets/web-modules"_s);
}

Result<void> LocalhostServer::start()
{
    if (isRunning())
        return {};
    // Loopback only: the web modules are the application's, not the network's.
    auto listener = std::make_unique<QTcpServer>();
    if (!listener->listen(QHostAddress::LocalHost, m_port)) {
        const QString reason = listener->errorString();
        m_portTaken = listener->serverError() == QAbstractSocket::AddressInUseError;
        if (this == s_instance)
            s_applicationServerStarted = false;
        return fail(ErrorKind::Network, reason);
    }
    m_portTaken = false;
    m_listener = std::move(listener);
    connect(m_listener.get(), &QTcpServer::newConnection, this,
            &LocalhostServer::acceptConnections);
    if (this == s_instance)
        s_applicationServerStarted = true;
    return {};
}

void LocalhostServer::close()
{
    m_listener.reset();
    const QList<Connection *> open = std::exchange(m_connections, {});
    for (Connection *connection : open) {
        connection->abort();
        delete connection;
    }
    if (this == s_instance)
        s_applicationServerStarted = false;
}

qint64 LocalhostServer::heldBytes() const
{
    qint64 held = 0;
    for (const Connection *connection : m_connections)
        held += connection->heldBytes();
    return held;
}

bool LocalhostServer::isRunning() const
{
    return m_listener && m_listener->isListening();
}

quint16 LocalhostServer::port() const
{
    return isRunning() ? m_listener->serverPort() : 0;
}

void LocalhostServer::acceptConnections()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        if (!socket)
            return;
        makeRoom();
        auto *connection = new Connection(*this, socket);
        connection->setParent(this);
        m_connections.append(connection);
    }
}

// Every connection holds a descriptor: beyond the limit the one idle longest goes, so that idle
// clients can never shut the pages out.
void LocalhostServer::makeRoom()
{
    while (m_connections.size() >= kMaxConnections)
        dropConnection(m_connections.first());
}

void LocalhostServer::dropConnection(Connection *connection)
{
    if (!m_connections.removeOne(connection))
        return;
    connection->abort();
    connection->deleteLater();
}

std::optional<QString> LocalhostServer::resolve(const QByteArray &encodedPath) const
{
    if (!encodedPath.startsWith('/'))
        return std::nullopt;
    QStringList segments;
    const QList<QByteArray> raw = encodedPath.mid(1).split('/');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(raw[i]);
        if (decoded.isEmpty()) {
            if (i == raw.size() - 1)
                continue; // a trailing slash names a folder
            return std::nullopt; // "//": would read as an absolute path
        }
        if (decoded.contains('/') || decoded.contains('\\') || decoded.contains('\0')
            || decoded == ".." || decoded == ".")
            return std::nullopt;
        const QString segment = QString::fromUtf8(decoded);
        if (segment.toUtf8() != decoded)
            return std::nullopt; // not UTF-8
        segments.append(segment);
    }

    const QString root = QFileInfo(m_root).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    QFileInfo target(root + u'/' + segments.join(u'/'));
    if (target.isDir())
        target.setFile(target.filePath() + u'/' + kIndexFile);
    // Links are followed: what counts is where the file really is.
    const QString canonical = target.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(root + u'/') || !QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}
