#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

// One running program per user and profile. The first start holds a lock file and listens on a
// local socket beside it, in the user's own runtime folder (mode 0700; the socket is the user's
// alone too); a later start asks the running one to show its window and ends. A restarted
// program waits, bounded, for the predecessor that started it to end instead: both are running
// for a moment, and the successor must not take the one on its way out for the running program.
// The lock is an flock, so a crashed holder never leaves it taken. Main thread only.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        Primary, // this process is the program; the others hand over to it
        HandedOver, // the running program was asked to show its window
        Unanswered, // another holds the lock but did not answer
    };

    struct Limits
    {
        // How long a successor waits for its predecessor to end.
        std::chrono::milliseconds predecessor{30'000};
        // How long a second start waits for the running program's answer.
        std::chrono::milliseconds answer{5'000};
    };

    // `folder`: where the lock and the socket go; `profile`: what one program owns (its data
    // folder), so that programs of other profiles run side by side.
    SingleInstance(QString folder, const QString &profile, QObject *parent = nullptr);
    ~SingleInstance() override; // releases

    // The user's runtime folder and this user's profile of the application.
    static QString defaultFolder();
    static QString defaultProfile();

    // `predecessor`: the process id of the program that restarted this one, 0 when none.
    Claim claim(qint64 predecessor = 0);
    void setLimits(Limits limits) { m_limits = limits; } // tests shorten them
    // Stops answering and lets the lock go, so that a successor can start.
    void release();
    bool isPrimary() const { return m_lockFd >= 0; }

    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString socketPath() const { return m_base + QStringLiteral(".socket"); }

Q_SIGNALS:
    // Another start of the program asked this one to show itself.
    void reopenRequested();

private:
    bool tryLock(int fd);
    void listen();
    bool handOver() const;

    QString m_base;
    Limits m_limits;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};
