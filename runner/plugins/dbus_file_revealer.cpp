#include "plugins/dbus_file_revealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <qcorodbuspendingcall.h>
#include <qcoroprocess.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDbusTimeoutMs = 5000;
constexpr int kOpenTimeoutMs = 10000;
} // namespace

QCoro::Task<FileRevealer::Outcome> DBusFileRevealer::reveal(QString path)
{
    const QFileInfo info(path);
    if (!info.exists())
        co_return Outcome{true, 1, u"no such file: "_s + path};
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage message = QDBusMessage::createMethodCall(
                u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        message.setArguments({QStringList{QString::fromUtf8(url.toEncoded())}, QString()});
        QDBusPendingCall call = bus.asyncCall(message, kDbusTimeoutMs);
        const QDBusMessage reply = co_await call;
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return Outcome{true, 0, {}};
    }

    // No file manager on the bus: show the folder at least.
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    if (opener.isEmpty())
        co_return Outcome{false, -1, u"neither a file manager service nor xdg-open is available"_s};
    QProcess process;
    process.setProgram(opener);
    process.setArguments({QString::fromUtf8(QUrl::fromLocalFile(info.absolutePath()).toEncoded())});
    process.start();
    // g++ 12 with QCoro 0.8 mishandles temporaries in a co_await expression and awaits inside
    // conditions: each task is awaited from a local, and its qCoro wrapper outlives it.
    auto watched = qCoro(process);
    auto starting = watched.waitForStarted();
    const bool started = co_await std::move(starting);
    if (!started)
        co_return Outcome{false, -1, process.errorString()};
    auto finishing = watched.waitForFinished(kOpenTimeoutMs);
    const bool finished = co_await std::move(finishing);
    if (!finished)
        co_return Outcome{true, -1, u"xdg-open did not finish"_s};
    co_return Outcome{
            true, process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, {}};
}
