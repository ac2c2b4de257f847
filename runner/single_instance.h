#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QLocalSocket;

// One running program per user and profile. The first start holds a lock file in every lock place
// it can open and listens on a local socket beside each (the user's runtime folder, mode 0700,
// and the profile's own folder, for when the runtime folder cannot hold a lock); a later start
// asks the running one to show its window and ends. A start that can open no lock file at all
// cannot tell whether it would be a second program, and does not run. A restarted program waits
// for the predecessor that started it to end instead: both are running for a moment, and the
// successor must not take the one on its way out for the running program. The locks are flocks,
// so a crashed holder never leaves one taken. At most kMaxClients connections are served at once,
// and taken at most as many in one turn of the event loop; at the cap, the longest waiting client
// that has not sent its request yet makes room for the next one in the system's queue, so that
// clients that say nothing never keep a start's request waiting behind them (a start sends its
// request as it connects). When the process runs out of descriptors the sockets keep listening
// and accepting resumes a moment later. Main thread only.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        Primary, // this process is the program; the others hand over to it
        HandedOver, // the running program was asked to show its window
        Unanswered, // another holds the lock but did not answer
        Unguarded, // no lock file could be opened: whether another runs is unknown
    };

    struct Limits
    {
        // How long a successor waits for its predecessor before it says so; it waits on while
        // that one is still ending.
        std::chrono::milliseconds predecessor{30'000};
        // How long a second start waits for the running program's answer.
        std::chrono::milliseconds answer{5'000};
        // How long a connection to the running program may take to send its request.
        std::chrono::milliseconds request{2'000};
        // How long accepting pauses when the process has no descriptor left for a client, and
        // the pause before a socket that could not listen tries again.
        std::chrono::milliseconds retry{1'000};
    };
    // Connections served at once; each holds a descriptor of the program.
    static constexpr int kMaxClients = 32;

    // `folders`: the lock places, in order; `profile`: what one program owns (its data folder),
    // so that programs of other profiles run side by side.
    SingleInstance(QStringList folders, const QString &profile, QObject *parent = nullptr);
    SingleInstance(const QString &folder, const QString &profile, QObject *parent = nullptr);
    ~SingleInstance() override; // releases

    // The user's runtime folder, then the profile's folder; and this user's profile.
    static QStringList defaultFolders();
    static QString defaultProfile();

    // `predecessor`: the process id of the program that restarted this one, 0 when none.
    Claim claim(qint64 predecessor = 0);
    void setLimits(Limits limits) { m_limits = limits; } // tests shorten them
    // Stops answering and lets the locks go, so that a successor can start.
    void release();
    bool isPrimary() const { return !m_held.empty(); }

    // The lock and socket of the first place.
    QString lockPath() const { return lockPath(0); }
    QString socketPath() const { return socketPath(0); }
    QString lockPath(qsizetype place) const;
    QString socketPath(qsizetype place) const;
    qsizetype placeCount() const { return m_bases.size(); }
    // After an Unguarded claim: each lock file that could not be opened, with the reason.
    const QStringList &lockFailures() const { return m_lockFailures; }

Q_SIGNALS:
    // Another start of the program asked this one to show itself.
    void reopenRequested();

private:
    struct Held
    {
        qsizetype place = 0;
        int fd = -1; // the lock file's
        int listener = -1; // the socket's; -1 while it does not listen
        bool listenLater = false; // it could not for want of descriptors: tries again
        std::unique_ptr<QSocketNotifier> notifier;
    };

    bool listen(Held &held);
    void acceptClients(Held &held);
    void serve(int fd);
    // The longest waiting client with nothing sent that is not read yet; none when each has.
    QLocalSocket *longestIdle() const;
    // Accepting goes on while there is room for a client and no pause; sockets that do not
    // listen try again after the pause.
    void updateAccepting();
    void retry();
    bool handOver(const std::vector<qsizetype> &places) const;

    QStringList m_bases;
    Limits m_limits;
    std::vector<Held> m_held;
    QStringList m_lockFailures;
    int m_clients = 0;
    // The clients whose request has not come yet, the longest waiting first.
    QList<QLocalSocket *> m_waiting;
    bool m_toldShortage = false; // said once until a client is taken again
    QTimer m_pause;
};
