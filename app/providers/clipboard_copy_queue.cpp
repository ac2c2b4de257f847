#include "providers/clipboard_copy_queue.h"

#include "core/notifier.h"
#include "i18n/translation_lookup.h"

#include <QDebug>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// The path as the file URL writes it: "my file.txt" is stored as "my%20file.txt".
QString storedPathOf(const QUrl &url)
{
    return url.path(QUrl::FullyEncoded);
}

} // namespace

ClipboardCopyQueue::ClipboardCopyQueue(Clock &clock, std::function<void()> relist, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_relist(std::move(relist))
{
    m_storeStep.setSingleShot(true);
    connect(&m_storeStep, &QTimer::timeout, this, &ClipboardCopyQueue::storeNextPart);
}

ClipboardCopyQueue::~ClipboardCopyQueue()
{
    m_storing.reset();
    m_writer.reset();
}

void ClipboardCopyQueue::setDatabase(ClipboardDatabase *database)
{
    m_database = database;
    m_writer = database ? std::make_unique<ClipboardStoreWriter>(database->filePath()) : nullptr;
}

bool ClipboardCopyQueue::isWriting() const
{
    return m_storing || (m_writer && m_writer->isWriting());
}

void ClipboardCopyQueue::settle()
{
    if (m_storing)
        finishStore(*std::exchange(m_storing, std::nullopt));
    if (m_writer)
        m_writer->waitForWrites();
    takeHeldBackList();
}

QList<ClipboardCopyQueue::Unsaved> ClipboardCopyQueue::writeOrder(const ClipboardItems &items,
                                                                  const QDateTime &at)
{
    // Each record written comes first in the list: the read is written from its last record to
    // its first, so that its records show in their own order.
    QList<Unsaved> records;
    if (items.isEmpty())
        return records;
    const QString groupId = items.first()->groupId;
    records.reserve(items.size());
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        const ClipboardRecord &item = *it;
        const bool storable =
                (item->text && !item->text->isEmpty()) || item->imageBytes || item->fileUri;
        // The store's own copy: the store's thread reads it while the read's records stay with
        // their other holders here.
        if (storable)
            records.append({std::make_shared<ClipboardContentType>(*item), groupId, at});
    }
    return records;
}

QDateTime ClipboardCopyQueue::stamp()
{
    // The wall clock may step back (a dual-boot machine set right by NTP): a copy or a mark never
    // gets a time before the newest stored, or it would be listed below older entries.
    const QDateTime now = m_clock.now();
    qint64 floor = m_newestStamp;
    // While a write of ours is under way a read could meet its commit: the newest time is then
    // one handed out here already.
    if (m_database && !isWriting()) {
        if (const Result<std::optional<QDateTime>> newest = m_database->newestUpdate();
            newest && *newest)
            floor = std::max(floor, (*newest)->toSecsSinceEpoch());
    }
    const QDateTime at =
            now.toSecsSinceEpoch() < floor ? QDateTime::fromSecsSinceEpoch(floor) : now;
    m_newestStamp = std::max(m_newestStamp, at.toSecsSinceEpoch());
    return at;
}

void ClipboardCopyQueue::take(const ClipboardItems &read)
{
    // One time for every record of a read, however many parts it is stored in.
    startsStore();
    m_unstored.append(writeOrder(read, stamp()));
    m_lastTryTaken = false;
}

void ClipboardCopyQueue::append(const ClipboardItems &read)
{
    take(read);
    if (!m_storeStep.isActive()) // else the store already has its turn coming
        storeNextPart();
}

void ClipboardCopyQueue::startsStore()
{
    // A store shows its progress once it has lasted, not with its first slice: a short read
    // sliced on a loaded machine is listed once.
    if (m_unstored.isEmpty())
        m_listedAtMs = m_clock.nowMs();
}

bool ClipboardCopyQueue::storeHasLasted() const
{
    // A clock set back since counts as lasted: the list is read once more, nothing worse.
    const qint64 lasted = m_clock.nowMs() - m_listedAtMs;
    return lasted < 0 || lasted >= intervals::scaled(kListWhileStoring).count();
}

int ClipboardCopyQueue::waitingCount() const
{
    qsizetype count = 0;
    for (const QList<Unsaved> &read : m_unstored)
        count += read.size();
    return int(count);
}

void ClipboardCopyQueue::storeAll(std::optional<ClipboardItems> waiting)
{
    // The end asks more than once (the last look at the clipboard, then the end of the event
    // loop): with nothing new since, the long wait and its message are not repeated, and the
    // tries that go on meanwhile are left as they are.
    if (m_lastTryTaken && !waiting)
        return;
    // The write under way is waited for and taken as it went: nothing of it lost or written
    // twice.
    if (m_storing)
        finishStore(*std::exchange(m_storing, std::nullopt));
    m_storeStep.stop();
    if (waiting)
        take(*waiting);
    m_lastTryTaken = true;
    // The process may be ending: each part is waited for, and a lock held elsewhere longer, once.
    m_storingAll = true;
    bool locked = false;
    while (!m_unstored.isEmpty() && !locked) {
        storeNextPart();
        locked = waitsForLock();
    }
    if (!locked && !m_unsaved.isEmpty()) // the copies kept after a failed store get their last try
        storeRecords({}, std::nullopt, /*retryKept=*/true, /*relist=*/true, [](const auto &) {});
    m_storingAll = false;
    takeHeldBackList();
    const int left = waitingCount() + unsavedCount();
    if (left == 0)
        return;
    // The window may be gone already: the console keeps what is lost at the end, and why.
    QString cause;
    if (waitsForLock() && m_lockError)
        cause = u"another program holds the store's lock ("_s + m_lockError->message + u')';
    else if (m_storeFailure)
        cause = readableCause(*m_storeFailure);
    qWarning().noquote() << u"clipboard history: %1 copies could not be saved and are lost "
                            "if the program ends now:"_s.arg(left)
                         << cause;
}

// A long read (a copy of thousands of files) and the copies another program's lock held up are
// stored a slice at a time, one slice per write of the store's thread, so that the list shows
// them as they come and other writes get their turn in between; reads are stored in the order
// they came, and a slice may end one and begin the next. The end stores whole parts, one after
// the other.
void ClipboardCopyQueue::storeNextPart()
{
    if (m_unstored.isEmpty() || m_storing)
        return;
    const qsizetype most = m_storingAll ? kStorePart : kSliceRecords;
    QList<Unsaved> part;
    for (const QList<Unsaved> &read : std::as_const(m_unstored)) {
        part.append(read.first(std::min(read.size(), most - part.size())));
        if (part.size() == most)
            break;
    }
    // What failed before is tried again with the next read, not with every slice of it.
    const bool retryKept = !m_firstReadBegun;
    const std::optional<std::chrono::milliseconds> slice =
            m_storingAll ? std::nullopt : std::optional(kStoreSlice);
    storeRecords(std::move(part), slice, retryKept, /*relist=*/false,
                 [this](const StoreOutcome &outcome) { partStored(outcome); });
}

void ClipboardCopyQueue::partStored(const StoreOutcome &outcome)
{
    if (outcome.locked) {
        // Nothing of it was written: it stays first in line and is tried again shortly, not
        // waited for here. The list shows what the slices before it stored.
        relistStored();
        m_storeStep.start(intervals::scaled(kLockRetry));
        return;
    }
    // What the slice reached leaves the line, stored or kept: a record that fails does not stop
    // the rest.
    qsizetype taken = outcome.taken;
    while (!m_unstored.isEmpty()) {
        QList<Unsaved> &first = m_unstored.first();
        const qsizetype reached = std::min(taken, first.size());
        first.remove(0, reached);
        taken -= reached;
        if (!first.isEmpty()) {
            m_firstReadBegun = m_firstReadBegun || reached > 0;
            break;
        }
        m_unstored.removeFirst();
        m_firstReadBegun = false;
    }
    // A long store shows its progress now and then, not after every slice.
    if (m_unstored.isEmpty() || storeHasLasted()) {
        relistStored();
        Q_EMIT scrollToTopRequested();
    }
    if (!m_unstored.isEmpty())
        m_storeStep.start(0);
}

void ClipboardCopyQueue::storeNow(const ClipboardItems &read)
{
    m_lastTryTaken = false;
    const QList<Unsaved> records = writeOrder(read, stamp());
    if (waitsForLock() || !m_unstored.isEmpty() || m_storing) {
        // Earlier reads wait for another program's lock, for their slices or for the write under
        // way: this one goes after them.
        if (!records.isEmpty()) {
            startsStore();
            m_unstored.append(records);
        }
        if (!m_storeStep.isActive())
            m_storeStep.start(0);
        return;
    }
    storeRecords(records, std::nullopt, /*retryKept=*/true, /*relist=*/true,
                 [this, records](const StoreOutcome &outcome) {
                     if (!outcome.locked)
                         return;
                     // Reads that came meanwhile wait behind it.
                     startsStore();
                     m_unstored.prepend(records);
                     m_storeStep.start(intervals::scaled(kLockRetry));
                 });
}

void ClipboardCopyQueue::storeRecords(QList<Unsaved> fresh,
                                      std::optional<std::chrono::milliseconds> slice,
                                      bool retryKept, bool relist, StoreDone done)
{
    if (!m_database) {
        // Storage off since the start (the feature switched on later): nothing is kept, and that
        // is no failure to report.
        Q_EMIT scrollToTopRequested();
        done({false, fresh.size(), fresh.size()});
        return;
    }
    Storing storing;
    storing.serial = ++m_storeSerial;
    storing.otherFile = noticeStoreFileChange();
    storing.retryKept = retryKept;
    storing.relist = relist;
    storing.done = std::move(done);
    // What could not be stored before is written first, so that these records stay the newest,
    // but on its own: a backlog the disk has no room for does not take the new copy down.
    // Copies held up by another program's lock are kept and tried again shortly: a try only
    // looks whether the lock is free (unless the program is ending and everything is stored at
    // once).
    StoreJob job{retryKept ? m_unsaved : QList<Unsaved>(), std::move(fresh), slice,
                 m_storingAll ? intervals::scaled(kLastLockWait) : std::chrono::milliseconds(0),
                 m_beforeCommit};
    storing.answer = m_writer->run<StoreResult>(
            [job = std::move(job)](ClipboardDatabase &db) { return runStore(db, job); });
    if (m_storingAll) {
        finishStore(std::move(storing));
        return;
    }
    const quint64 serial = storing.serial;
    QFuture<StoreResult> answer = storing.answer;
    m_storing = std::move(storing);
    // The end, or the user's act, may have taken it already.
    core::deliverOnObject(answer, this, [this, serial](const StoreResult &) {
        if (m_storing && m_storing->serial == serial)
            finishStore(*std::exchange(m_storing, std::nullopt));
        takeHeldBackList();
    });
}

void ClipboardCopyQueue::finishStore(Storing storing)
{
    const StoreResult result = storing.answer.result();
    const BatchResult &kept = result.kept;
    const BatchResult &now = result.fresh;
    QList<Unsaved> keptFailed = m_unsaved;
    if (storing.retryKept && !kept.locked)
        keptFailed = kept.failed;
    m_unsaved = keptFailed;
    if (kept.stored || now.stored || storing.otherFile || result.otherFile)
        m_listStale = true;
    if (storing.relist)
        relistStored();
    StoreOutcome outcome;
    if (kept.locked || now.locked) {
        noteLock(kept.locked ? *kept.error : *now.error);
        outcome = {true, 0, 0};
    } else {
        m_lockedFor.invalidate();
        m_lockError.reset();
        keepUnsaved(keptFailed + now.failed, now.failed.size());
        // Kept records not tried this time still stand for their failure (not for a lock gone
        // now).
        std::optional<Error> keptError = kept.error;
        if (!storing.retryKept && !keptFailed.isEmpty() && m_storeFailure
            && !ClipboardDatabase::lockedElsewhere(*m_storeFailure))
            keptError = m_storeFailure;
        setStoreError(now.error ? now.error : keptError);
        if (storing.relist)
            Q_EMIT scrollToTopRequested();
        outcome = {false, now.failed.size(), now.taken};
    }
    storing.done(outcome);
    // Reads that came while it was under way take their turn now.
    if (!m_storingAll && !m_storing && !m_unstored.isEmpty() && !m_storeStep.isActive())
        m_storeStep.start(0);
}

void ClipboardCopyQueue::takeHeldBackList()
{
    if (!m_listWaits || isWriting())
        return;
    // A read of the list held back while the writes were under way comes now.
    m_listWaits = false;
    m_listStale = true;
    relistStored();
    Q_EMIT changed();
}

ClipboardCopyQueue::StoreResult ClipboardCopyQueue::runStore(ClipboardDatabase &db,
                                                             const StoreJob &job)
{
    StoreResult result;
    const QDeadlineTimer until = job.slice ? QDeadlineTimer(*job.slice, Qt::PreciseTimer)
                                           : QDeadlineTimer(QDeadlineTimer::Forever);
    // A file removed or replaced is said by the interface; this connection only follows it, so
    // that nothing is written to a file nobody can reach.
    result.otherFile = db.checkFile() != ClipboardDatabase::FileChange::none;
    result.kept = storeBatch(db, job.kept, QDeadlineTimer::Forever, job);
    if (!result.kept.locked)
        result.fresh = storeBatch(db, job.fresh, until, job);
    return result;
}

void ClipboardCopyQueue::relistStored()
{
    m_listedAtMs = m_clock.nowMs();
    if (!m_listStale)
        return;
    m_listStale = false;
    // A list that cannot be read now is published as such: the page never keeps cards the
    // holder no longer has.
    m_relist();
}

Result<void> ClipboardCopyQueue::beginWrite(ClipboardDatabase &db,
                                            std::chrono::milliseconds lockWait)
{
    db.setLockWait(lockWait);
    const Result<void> begun = db.beginWrite();
    db.setLockWait(ClipboardStoreWriter::kLockWait);
    return begun;
}

// The records are written in one transaction (one sync with the disk) and nothing is reloaded
// here. What could not be written comes back, all of it when the transaction could not be kept;
// what the deadline left unreached is neither.
ClipboardCopyQueue::BatchResult ClipboardCopyQueue::storeBatch(ClipboardDatabase &db,
                                                               const QList<Unsaved> &batch,
                                                               QDeadlineTimer until,
                                                               const StoreJob &job)
{
    BatchResult result;
    if (batch.isEmpty())
        return result;
    const auto failAll = [&](const Error &cause) {
        result.failed = batch;
        result.error = cause;
        result.stored = false;
        result.locked = ClipboardDatabase::lockedElsewhere(cause);
        result.taken = batch.size();
    };
    if (const Result<void> begun = beginWrite(db, job.lockWait); !begun) {
        failAll(begun.error());
        return result;
    }
    for (const Unsaved &record : batch) {
        if (result.taken > 0 && until.hasExpired())
            break;
        ++result.taken;
        const Result<void> stored =
                addHistoryItemToDatabase(db, *record.record, record.groupId, record.at);
        if (stored) {
            result.stored = true;
            continue;
        }
        if (!db.inTransaction()) {
            // SQLite rolled all of it back (a full disk, an I/O error): what it had written is
            // gone, and nothing more is written outside a transaction.
            failAll(stored.error());
            return result;
        }
        result.error = stored.error();
        result.failed.append(record);
    }
    if (result.stored && job.beforeCommit)
        job.beforeCommit();
    if (!result.stored)
        db.rollback(); // nothing was written: only the transaction ends
    else if (const Result<void> committed = db.commit(); !committed)
        failAll(committed.error());
    return result;
}

void ClipboardCopyQueue::noteLock(const Error &error)
{
    m_lockError = error;
    // A lock of a moment is nothing to tell; one that lasts is, once.
    if (!m_lockedFor.isValid())
        m_lockedFor.start();
    else if (std::chrono::milliseconds(m_lockedFor.elapsed()) >= intervals::scaled(kLockToldAfter))
        setStoreError(error);
}

bool ClipboardCopyQueue::noticeStoreFileChange()
{
    if (!m_database)
        return false;
    const ClipboardDatabase::FileChange change = m_database->checkFile();
    if (change == ClipboardDatabase::FileChange::none)
        return false;
    const bool removed = change == ClipboardDatabase::FileChange::removed;
    qWarning().noquote()
            << (removed ? u"clipboard history: the store file is gone, a new one is made:"_s
                        : u"clipboard history: the store file was replaced, the new one is used:"_s)
            << m_database->filePath();
    Notifier::toast(localizedTextWith(removed ? u"clipboard_store_recreated"_s
                                              : u"clipboard_store_replaced"_s,
                                      {{u"file"_s, m_database->filePath()}}));
    return true;
}

void ClipboardCopyQueue::keepUnsaved(QList<Unsaved> failed, qsizetype fresh)
{
    // At most a part's worth waits, but never fewer than the new records that failed: the
    // oldest go first, and the user is told how many.
    const qsizetype room = std::max<qsizetype>(kMaxUnsaved, fresh);
    const qsizetype dropped = std::max<qsizetype>(0, failed.size() - room);
    m_unsaved = failed.mid(dropped);
    if (dropped == 0)
        return;
    const bool first = m_dropped == 0;
    m_dropped += int(dropped);
    qWarning().noquote() << u"clipboard history: copies not saved and dropped:"_s << dropped;
    if (first) {
        Notifier::toast(localizedTextWith(u"clipboard_copies_dropped"_s,
                                          {{u"count"_s, QString::number(dropped)}}));
    }
    Q_EMIT changed();
}

void ClipboardCopyQueue::setStoreError(const std::optional<Error> &error)
{
    if (!error && m_dropped > 0) {
        m_dropped = 0; // stored again: what went is told already
        Q_EMIT changed();
    }
    const QString message = error ? error->message : QString();
    if (message == m_storeError)
        return;
    const bool first = m_storeError.isEmpty();
    m_storeError = message;
    m_storeFailure = error;
    if (error) {
        qWarning().noquote() << u"clipboard history: a copy could not be stored:"_s << message;
        // Once until a store succeeds again: a full disk fails every copy.
        if (first && ClipboardDatabase::lockedElsewhere(*error)) {
            Notifier::toast(localizedText(u"clipboard_save_waiting"_s));
        } else if (first) {
            Notifier::toast(localizedTextWith(u"clipboard_save_failed"_s,
                                              {{u"error"_s, readableCause(*error)}}));
        }
    }
    Q_EMIT changed();
}

QString ClipboardCopyQueue::readableCause(const Error &error)
{
    // SQLite's primary result codes; an extended code keeps its primary one in the low byte.
    QString key;
    switch (error.code & 0xff) {
    case 3: // SQLITE_PERM
    case 8: // SQLITE_READONLY
    case 23: // SQLITE_AUTH
        key = u"store_cause_no_permission"_s;
        break;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        key = u"store_cause_busy"_s;
        break;
    case 10: // SQLITE_IOERR
        key = u"store_cause_io"_s;
        break;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        key = u"store_cause_not_a_database"_s;
        break;
    case 13: // SQLITE_FULL
        key = u"store_cause_disk_full"_s;
        break;
    case 14: // SQLITE_CANTOPEN
        key = u"store_cause_cannot_open"_s;
        break;
    default:
        return error.message; // SQLite's own words, untranslated
    }
    return localizedText(key);
}

Result<void> ClipboardCopyQueue::addHistoryItemToDatabase(ClipboardDatabase &db,
                                                          const ClipboardContentType &record,
                                                          const QString &groupId,
                                                          const QDateTime &now)
{
    const bool isFileKind =
            record.contentType == ContentType::image || record.contentType == ContentType::file;
    const std::optional<QString> filePath = isFileKind && record.fileUri
            ? std::optional(storedPathOf(*record.fileUri))
            : std::nullopt;
    const std::optional<QString> text =
            record.text && !record.text->isEmpty() ? record.text : std::nullopt;
    // Found by its path when it is a file, else by its text.
    Result<std::optional<ClipboardItem>> existing = filePath
            ? db.findItemByContent(std::nullopt, filePath)
            : db.findItemByContent(text, std::nullopt);
    if (!existing)
        return existing.error();

    if (*existing) {
        // A copy stored late never moves an entry used since back in time; one used in the same
        // second comes first again.
        if ((*existing)->updatedAt.toSecsSinceEpoch() > now.toSecsSinceEpoch())
            return {};
        ClipboardItemsCompanion touched;
        touched.updatedAt = now;
        if (const Result<int> updated = db.updateItem((*existing)->id, touched); !updated)
            return updated.error();
    } else {
        const ClipboardItemsCompanion row = ClipboardItemsCompanion::insert(
                QUuid::createUuid().toString(QUuid::WithoutBraces),
                ClipboardDatabase::contentTypeWord(record.contentType), now, now, groupId,
                isFileKind ? std::nullopt : record.text, filePath);
        if (const Result<qint64> inserted = db.insertItem(row); !inserted)
            return inserted.error();
    }
    return {};
}

void ClipboardCopyQueue::dispose()
{
    m_storeStep.stop();
    m_unstored.clear();
    m_firstReadBegun = false;
    m_listWaits = false;
    m_storing.reset(); // a write under way ends with the store's thread, unheard
    m_writer.reset();
    m_database = nullptr;
}
