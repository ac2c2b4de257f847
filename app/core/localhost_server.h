#pragma once

#include "core/result.h"

#include <QObject>
#include <QString>

#include <memory>

class QAbstractHttpServer;

// The local static file server of the tool pages' web modules: loopback only, GET and HEAD only,
// files under its document root only (no folder listings; a folder answers with its index file).
// Anything else is refused: 405 for other methods, 404 for paths that are malformed or leave the
// root. One shared instance (instance()), made on first use and never released; tests make their
// own. UI thread only.
class LocalhostServer final : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 7002;
    static constexpr QLatin1StringView kIndexFile{"index.html"};

    // `port` 0 picks a free one. The port is never shared with another listener.
    explicit LocalhostServer(QString documentRoot, quint16 port = kPort, QObject *parent = nullptr);
    ~LocalhostServer() override;

    // The shared server over the installed web modules on kPort.
    static LocalhostServer &instance();
    // "assets/web-modules" beside the executable (the build's resource copy), else under the
    // install prefix; never relative to the current directory.
    static QString defaultDocumentRoot();
    // Whether the application's own server (the shared instance) is listening; the tool pages
    // read this before they load a web module.
    static bool applicationServerStarted() { return s_applicationServerStarted; }

    Result<void> start();
    void close();
    bool isRunning() const;
    quint16 port() const; // the port listened on; 0 when not running
    const QString &documentRoot() const { return m_root; }

    // The file a request path names, or none when it must be refused: the path is decoded once;
    // "..", empty segments, encoded slashes, NUL and paths whose resolved location (links
    // followed) leaves the root are refused; a folder gives its index file.
    std::optional<QString> resolve(const QByteArray &encodedPath) const;

private:
    QString m_root;
    quint16 m_port;
    std::unique_ptr<QAbstractHttpServer> m_server;
    static inline LocalhostServer *s_instance = nullptr;
    static inline bool s_applicationServerStarted = false;
};
