#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "core/thread_work.h"
#include "db/clipboard_database.h"
#include "db/clipboard_store_writer.h"
#include "models/clipboard_content_type.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The clipboard history's copies on their way into the store, and every other write of the
// history: each runs on the store's thread (ClipboardStoreWriter), in the order handed over.
// Reads of the history come in turns: a read of the whole list waits its turn behind the reads
// before it, is stored a slice at a time and, while another program holds the store's lock, is
// tried again shortly, never waited out here. Copies that cannot be stored are kept for the next
// read, capped, and the user is told. While any write of ours is under way the interface's own
// connection reads nothing (a commit on a slow disk locks the file: the read would fail);
// isWriting() says so and listAfterWrites() asks for the list once they are done. Made by the
// clipboard history holder and ended with it; UI thread only.
class ClipboardCopyQueue final : public QObject
{
    Q_OBJECT

public:
    // Records waiting to be stored (a long read, copies held up by another program's lock) are
    // written a slice at a time, in the order they came, each slice a write of the store's
    // thread of its own: a slice stops writing after this long or this many records, whichever
    // comes first (its commit comes on top), so that the list shows them as they come and the
    // interface's own writes find the lock free in between.
    static constexpr std::chrono::milliseconds kStoreSlice{16};
    static constexpr qsizetype kSliceRecords = 50;
    // The records of one transaction at most when everything is stored at once (the end).
    static constexpr qsizetype kStorePart = 500;
    // Records that could not be stored wait for the next store, at most this many (more only
    // to keep the new records of one store whole).
    static constexpr qsizetype kMaxUnsaved = kStorePart;
    // While another program holds the store's write lock, what waits to be stored is tried again
    // this often (a store only looks whether the lock is free), and the user is told
    // once the lock has lasted this long. When the process ends it is waited for once, longer.
    static constexpr std::chrono::milliseconds kLockRetry{250};
    static constexpr std::chrono::milliseconds kLockToldAfter{5000};
    static constexpr std::chrono::milliseconds kLastLockWait{2000};
    // While records are stored slice by slice, the list is read again once the store has lasted
    // this long by the holder's clock (and again after as long), and once when they are all
    // stored.
    static constexpr std::chrono::milliseconds kListWhileStoring{250};

    // `relist` reads the list again and publishes it.
    ClipboardCopyQueue(Clock &clock, std::function<void()> relist, QObject *parent = nullptr);
    ~ClipboardCopyQueue() override; // lets the writes under way end

    // The store from now on; none: nothing is stored (the feature was off at start).
    void setDatabase(ClipboardDatabase *database);

    // One read, written after the reads before it, in slices (the debounced road).
    void append(const ClipboardItems &read);
    // One read, written at once in one transaction unless earlier reads or a lock hold it up;
    // the list is read again after it (addHistoryItems).
    void storeNow(const ClipboardItems &read);
    // Stores `waiting` (a read not handed over yet) after what waits, and tries the kept records
    // again, at once, waiting for the store's thread: the process may be ending. What still
    // cannot be stored is said on the console with its cause. Asked again with nothing new since,
    // it does nothing.
    void storeAll(std::optional<ClipboardItems> waiting);
    // Hands `statements` to the store's thread after the writes handed over before it, to run in
    // one transaction there that only looks whether another program holds the write lock (the
    // interface may be waiting for this write, settle()): held up, nothing is written. `done`
    // runs here with the answer (none: not written), unless this queue has ended first.
    template <typename T>
    void write(std::function<T(ClipboardDatabase &)> statements,
               std::function<void(std::optional<T>)> done = {});

    // A write of ours is under way on the store's thread (the interface reads nothing then).
    bool isWriting() const;
    // The list is read (relist) once no write of ours is under way.
    void listAfterWrites() { m_listWaits = true; }
    // Takes the outcome of every write under way, waiting for them: the user's own read or write
    // goes after them, as it did when every write ran here.
    void settle();

    bool isStorePending() const { return !m_unstored.isEmpty() || m_storing.has_value(); }
    int waitingCount() const;
    int unsavedCount() const { return int(m_unsaved.size()); }
    bool waitsForLock() const { return m_lockedFor.isValid(); }
    int droppedCount() const { return m_dropped; }
    const QString &storeError() const { return m_storeError; }
    const std::optional<Error> &storeFailure() const { return m_storeFailure; }
    // Now, but never before the newest time stored (a mark's time, a read's).
    QDateTime stamp();
    // Says when the store file was removed or replaced since it was opened (the next statement
    // opens what is at its path now); whether it was.
    bool noticeStoreFileChange();
    // A store failure in words for the user: its cause in the interface language where SQLite's
    // code names one, else SQLite's own message.
    static QString readableCause(const Error &error);

    // At exit: the waiting records and timers go, a write under way ends unheard.
    void dispose();
    // Runs on the store's thread just before each commit of stored copies (a slow disk).
    void setBeforeCommitForTesting(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

Q_SIGNALS:
    void changed(); // what storeError(), droppedCount() or a list held back show
    void scrollToTopRequested();

private:
    struct Unsaved
    {
        ClipboardRecord record;
        QString groupId;
        QDateTime at; // when it was first to be stored: its place in the list
    };
    struct StoreOutcome
    {
        bool locked = false; // held up by another program's lock: nothing of `fresh` written
        qsizetype failedFresh = 0;
        qsizetype taken = 0; // the first records of `fresh` dealt with (stored or kept)
    };
    struct BatchResult
    {
        QList<Unsaved> failed;
        std::optional<Error> error;
        bool stored = false; // something was written
        bool locked = false; // the transaction could not be had or kept for a lock elsewhere
        qsizetype taken = 0; // the first records of the batch dealt with; the rest were not reached
    };
    // A write handed to the store's thread, and what came of it.
    struct StoreJob
    {
        QList<Unsaved> kept; // tried first, on their own
        QList<Unsaved> fresh;
        std::optional<std::chrono::milliseconds> slice; // `fresh` written until it has passed
        std::chrono::milliseconds lockWait{0}; // for another program's lock, before writing
        std::function<void()> beforeCommit;
    };
    struct StoreResult
    {
        BatchResult kept;
        BatchResult fresh;
        bool otherFile = false; // the connection followed a file removed or replaced
    };
    using StoreDone = std::function<void(const StoreOutcome &)>;
    struct Storing
    {
        quint64 serial = 0;
        QFuture<StoreResult> answer;
        bool retryKept = false;
        bool relist = false;
        bool otherFile = false;
        StoreDone done;
    };

    // The storable records of a read in the order they are written, all used at `at`.
    static QList<Unsaved> writeOrder(const ClipboardItems &items, const QDateTime &at);
    // Puts a read in line (one time for all its records).
    void take(const ClipboardItems &read);
    // Notes the start of a store when a read joins an empty line.
    void startsStore();
    // Hands the next slice of the waiting records to the store's thread, unless a write is under
    // way (its end hands the next one). At the end, waits for it.
    void storeNextPart();
    // A slice's outcome: what it reached leaves the line, or it is tried again shortly when a
    // lock elsewhere held it up.
    void partStored(const StoreOutcome &outcome);
    // Hands the kept records (when `retryKept`) and then these to the store's thread, each in a
    // write of its own, these for `slice` at most (one at least; none: all). Its end reloads and
    // announces the list when `relist` (else the caller does), then `done` runs; at the end
    // (storeAll) all of that before this returns.
    void storeRecords(QList<Unsaved> fresh, std::optional<std::chrono::milliseconds> slice,
                      bool retryKept, bool relist, StoreDone done);
    // Takes a write's outcome, waiting for it when it has not come yet.
    void finishStore(Storing storing);
    // The list held back for the writes under way, once they are done.
    void takeHeldBackList();
    // Reads the list again and announces it, when a store has changed it.
    void relistStored();
    // Whether the store has lasted past its progress listing since the list was last read.
    bool storeHasLasted() const;
    void noteLock(const Error &error);
    // Keeps the failed records, the `fresh` last of them whole.
    void keepUnsaved(QList<Unsaved> failed, qsizetype fresh);
    void setStoreError(const std::optional<Error> &error);
    // On the store's thread, with its own connection: begins a transaction waiting `lockWait` at
    // most for another program's lock; once it is had, a commit waits for readers as long as the
    // store's thread does.
    static Result<void> beginWrite(ClipboardDatabase &db, std::chrono::milliseconds lockWait);
    static StoreResult runStore(ClipboardDatabase &db, const StoreJob &job);
    static Result<void> addHistoryItemToDatabase(ClipboardDatabase &db,
                                                 const ClipboardContentType &record,
                                                 const QString &groupId, const QDateTime &now);
    // Writes the records, each as used at its own time, in one transaction, until `until` has
    // passed (one at least).
    static BatchResult storeBatch(ClipboardDatabase &db, const QList<Unsaved> &batch,
                                  QDeadlineTimer until, const StoreJob &job);

    Clock &m_clock;
    std::function<void()> m_relist;
    ClipboardDatabase *m_database = nullptr;
    QList<Unsaved> m_unsaved; // in the order they are written
    int m_dropped = 0;
    QString m_storeError;
    std::optional<Error> m_storeFailure;
    std::optional<Error> m_lockError; // what held the last try up, while a lock does
    // Reads stored slice by slice, each in the order it is written.
    QList<QList<Unsaved>> m_unstored;
    bool m_firstReadBegun = false; // a slice has stored part of m_unstored's first read
    bool m_listStale = false; // stored since the list was last read
    bool m_listWaits = false; // a read of the list waits for the writes under way
    qint64 m_listedAtMs = 0; // by the clock: when a store last read the list, or the store began
    QTimer m_storeStep;
    bool m_storingAll = false; // storeAll() runs: it sets the lock wait itself
    bool m_lastTryTaken = false; // storeAll() ran and no copy came since
    QElapsedTimer m_lockedFor; // running while another program's lock holds the store up
    qint64 m_newestStamp = 0; // the newest time handed to a write, in seconds
    std::function<void()> m_beforeCommit;
    std::optional<Storing> m_storing; // the write of copies under way on the store's thread
    quint64 m_storeSerial = 0;
    // Last: it ends first, and with it the writes under way.
    std::unique_ptr<ClipboardStoreWriter> m_writer;
};

template <typename T>
void ClipboardCopyQueue::write(std::function<T(ClipboardDatabase &)> statements,
                               std::function<void(std::optional<T>)> done)
{
    if (!m_writer)
        return;
    auto work = [statements = std::move(statements)](ClipboardDatabase &db) -> std::optional<T> {
        db.checkFile(); // the interface has said a file that changed
        if (!beginWrite(db, std::chrono::milliseconds(0)))
            return std::nullopt;
        std::optional<T> answer = statements(db);
        if (!db.commit())
            return std::nullopt;
        return answer;
    };
    core::deliverOnObject(m_writer->run<std::optional<T>>(std::move(work)), this,
                          [this, done = std::move(done)](std::optional<T> answer) {
                              if (done)
                                  done(std::move(answer));
                              takeHeldBackList();
                          });
}
