#pragma once

#include "core/result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// The local static file server of the tool pages' web modules: loopback only, GET and HEAD only,
// files under its document root only (no folder listings; a folder answers with its index file).
// Anything else is refused: 405 for other methods, 404 for paths that are malformed or leave the
// root. A request never costs more memory than its head: a body is refused as soon as its head
// announces one (413), a head longer than kMaxHeadBytes is refused (431), a connection that sends
// no complete request or takes none of its answers within kIdleTimeout is closed, and beyond
// kMaxConnections the longest idle one is dropped. Answers are bounded too: a client that
// pipelines requests without reading is not read further until it takes what waits. One shared
// instance (instance()), made on first use and never released; tests make their own. UI thread
// only.
class LocalhostServer final : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 7002;
    static constexpr QLatin1StringView kIndexFile{"index.html"};
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxConnections = 32;
    // A connection is not read while more than this of its answers waits unsent; files go out
    // in pieces of kFileChunkBytes as the client takes them.
    static constexpr qint64 kMaxUnsentBytes = 256 * 1024;
    static constexpr qint64 kFileChunkBytes = 64 * 1024;
    // After a closing answer, what the client still sends is read and dropped up to these limits
    // (a reset would cut the answer off); the time is scaled in tests, or set with
    // setDrainTimeoutForTesting().
    static constexpr qint64 kMaxDrainBytes = 128 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDrainTimeout{5'000};
    // Between requests and for the rest of a head; scaled in tests.
    static constexpr std::chrono::milliseconds kIdleTimeout{10'000};

    // `port` 0 picks a free one. The port is never shared with another listener.
    explicit LocalhostServer(QString documentRoot, quint16 port = kPort, QObject *parent = nullptr);
    ~LocalhostServer() override;

    // The shared server over the installed web modules on kPort (or the port the environment's
    // TAVOLUNE_WEB_MODULES_PORT names).
    static LocalhostServer &instance();
    // Tests: the shared server listens on `port` from its next start.
    static void setApplicationPortForTesting(quint16 port);
    // Tests: the drain limit of this server's connections closed from now on, in place of
    // kDrainTimeout (still scaled), so that a test sets it apart from the machine's speed.
    void setDrainTimeoutForTesting(std::chrono::milliseconds limit) { m_drainTimeout = limit; }
    // "assets/web-modules" beside the executable (the build's resource copy), else under the
    // install prefix; never relative to the current directory.
    static QString defaultDocumentRoot();
    // Whether the application's own server (the shared instance) is listening; the tool pages
    // read this before they load a web module.
    static bool applicationServerStarted() { return s_applicationServerStarted; }
    // The shared server's port, started first when it does not run (at launch its port may have
    // been taken): each tool page that opens tries again. The error has the system's reason.
    static Result<quint16> ensureApplicationServer();

    // A failure carries the system's reason (Qt's text).
    Result<void> start();
    // Whether the last start failed because something else listens on the port.
    bool portWasTaken() const { return m_portTaken; }
    // Stops listening and closes every connection.
    void close();
    bool isRunning() const;
    quint16 port() const; // the port listened on; 0 when not running
    quint16 requestedPort() const { return m_port; } // what start() listens on; 0 for any
    const QString &documentRoot() const { return m_root; }
    int connectionCount() const { return int(m_connections.size()); }
    // What the open connections hold in memory: answers not yet taken by the system and request
    // bytes read but not yet answered.
    qint64 heldBytes() const;

    // The file a request path names, or none when it must be refused: the path is decoded once;
    // "..", empty segments, encoded slashes, NUL and paths whose resolved location (links
    // followed) leaves the root are refused; a folder gives its index file.
    std::optional<QString> resolve(const QByteArray &encodedPath) const;

private:
    class Connection;

    void acceptConnections();
    void makeRoom();
    void dropConnection(Connection *connection);

    QString m_root;
    quint16 m_port;
    bool m_portTaken = false;
    std::chrono::milliseconds m_drainTimeout = kDrainTimeout;
    std::unique_ptr<QTcpServer> m_listener;
    QList<Connection *> m_connections; // oldest activity first
    static inline LocalhostServer *s_instance = nullptr;
    static inline bool s_applicationServerStarted = false;
    static inline quint16 s_applicationPort = kPort;
    static inline bool s_portSetForTesting = false;
};
