#include "core/localhost_server.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QMimeDatabase>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace {

QByteArray statusLine(int status)
{
    switch (status) {
    case 200:
        return "HTTP/1.1 200 OK\r\n";
    case 404:
        return "HTTP/1.1 404 Not Found\r\n";
    case 405:
        return "HTTP/1.1 405 Method Not Allowed\r\n";
    default:
        return "HTTP/1.1 500 Internal Server Error\r\n";
    }
}

// Writes the whole answer itself, so that HEAD gets the headers of GET without a body.
void answer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
            bool withBody, const QByteArray &extraHeaders = {})
{
    QByteArray head = statusLine(status);
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    head += extraHeaders;
    head += "\r\n";
    socket->write(head);
    if (withBody)
        socket->write(body);
}

class StaticFileHttpServer final : public QAbstractHttpServer
{
public:
    explicit StaticFileHttpServer(const LocalhostServer &files)
        : m_files(files)
    {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const QHttpServerRequest::Method method = request.method();
        const bool head = method == QHttpServerRequest::Method::Head;
        if (method != QHttpServerRequest::Method::Get && !head) {
            answer(socket, 405, "text/plain", "method not allowed\n", true, "Allow: GET, HEAD\r\n");
            return true;
        }
        const std::optional<QString> path =
                m_files.resolve(request.url().path(QUrl::FullyEncoded).toUtf8());
        QFile file(path.value_or(QString()));
        if (!path || !file.open(QIODevice::ReadOnly)) {
            answer(socket, 404, "text/plain", "not found\n", !head);
            return true;
        }
        const QByteArray type = QMimeDatabase().mimeTypeForFile(*path).name().toUtf8();
        answer(socket, 200, type, file.readAll(), !head);
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        answer(socket, 404, "text/plain", "not found\n", true);
    }

private:
    const LocalhostServer &m_files;
};

} // namespace

LocalhostServer::LocalhostServer(QString documentRoot, quint16 port, QObject *parent)
    : QObject(parent)
    , m_root(std::move(documentRoot))
    , m_port(port)
{}

LocalhostServer::~LocalhostServer()
{
    if (s_instance == this)
        s_instance = nullptr;
}

LocalhostServer &LocalhostServer::instance()
{
    if (!s_instance)
        s_instance = new LocalhostServer(defaultDocumentRoot()); // never released
    return *s_instance;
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
    auto *listener = new QTcpServer;
    if (!listener->listen(QHostAddress::LocalHost, m_port)) {
        const QString reason = listener->errorString();
        delete listener;
        if (this == s_instance)
            s_applicationServerStarted = false;
        return fail(ErrorKind::Network, u"local server: "_s + reason);
    }
    m_server = std::make_unique<StaticFileHttpServer>(*this);
    listener->setParent(m_server.get());
    m_server->bind(listener);
    if (this == s_instance)
        s_applicationServerStarted = true;
    return {};
}

void LocalhostServer::close()
{
    m_server.reset();
    if (this == s_instance)
        s_applicationServerStarted = false;
}

bool LocalhostServer::isRunning() const
{
    if (!m_server)
        return false;
    const QList<QTcpServer *> listeners = m_server->servers();
    return !listeners.isEmpty() && listeners.first()->isListening();
}

quint16 LocalhostServer::port() const
{
    return isRunning() ? m_server->servers().first()->serverPort() : 0;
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
