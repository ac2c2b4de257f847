#include "providers/clipboard_history_provider.h"

#include "clipboard/clipboard_manager.h"
#include "core/notifier.h"
#include "core/with_timeout.h"
#include "db/clipboard_store_writer.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

bool isLink(const QString &trimmedText)
{
    static const QRegularExpression link = Helper::ecmaRegex(
            u"^[@]?[a-zA-Z][a-zA-Z0-9+.-]*://[^\\s]+$"_s, /*multiline=*/false, /*ignoreCase=*/true);
    return link.match(trimmedText).hasMatch();
}

// The path as the file URL writes it: "my file.txt" is stored as "my%20file.txt".
QString storedPathOf(const QUrl &url)
{
    return url.path(QUrl::FullyEncoded);
}

} // namespace

ClipboardHistoryProvider::ClipboardHistoryProvider(ClipboardManager &manager,
                                                   ClipboardSource clipboard,
                                                   FeatureSwitch featureEnabled,
                                                   DatabaseSource database, Clock &clock,
                                                   QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_clipboard(std::move(clipboard))
    , m_featureEnabled(std::move(featureEnabled))
    , m_databaseSource(std::move(database))
    , m_clock(clock)
    , m_lastUserActivity(clock.now())
{
    s_instance = this;
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(intervals::scaled(kDebounce));
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        takeWaitingRead();
        if (!m_storeStep.isActive()) // else the store already has its turn coming
            storeNextPart();
    });
    m_storeStep.setSingleShot(true);
    connect(&m_storeStep, &QTimer::timeout, this, &ClipboardHistoryProvider::storeNextPart);
    m_reloadRetry.setSingleShot(true);
    connect(&m_reloadRetry, &QTimer::timeout, this, [this] {
        refreshData(false);
        publish();
        Q_EMIT changed();
    });
    m_memoryTimer.setInterval(intervals::scaled(kMemoryCheckInterval));
    connect(&m_memoryTimer, &QTimer::timeout, this,
            &ClipboardHistoryProvider::checkMemoryOptimization);
    m_cleanupTimer.setInterval(intervals::scaled(kCleanupInterval));
    connect(&m_cleanupTimer, &QTimer::timeout, this, &ClipboardHistoryProvider::cleanupOldItems);
}

ClipboardHistoryProvider::~ClipboardHistoryProvider()
{
    m_storing.reset();
    m_writer.reset();
    if (s_instance == this)
        s_instance = nullptr;
}

ClipboardHistoryProvider &ClipboardHistoryProvider::instance()
{
    Q_ASSERT_X(s_instance, "ClipboardHistoryProvider", "created by the root");
    return *s_instance;
}

void ClipboardHistoryProvider::init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // Decided once: switching the feature on later stores nothing until the next start.
    if (!m_featureEnabled || !m_featureEnabled() || !m_databaseSource)
        return;
    m_database = m_databaseSource();
    if (!m_database)
        return;
    m_writer = std::make_unique<ClipboardStoreWriter>(m_database->filePath());
    refreshData(true); // the first statement opens or creates the file
    publish();
    cleanupOldItems();
    m_cleanupTimer.start();
}

QCoro::Task<bool> ClipboardHistoryProvider::checkClipboard(bool record)
{
    if (!m_clipboard || !m_clipboard())
        co_return false;
    auto reading =
            core::withTimeout(m_manager.checkClipboardContentType(), intervals::scaled(kReadLimit));
    const std::optional<ClipboardItems> read = co_await std::move(reading);
    if (!read) {
        qDebug().noquote() << u"剪贴板检查超时"_s;
        co_return false;
    }
    if (read->isEmpty())
        co_return false;

    // The records are shared with every caller of this read: their kind changes for all.
    ClipboardItems kept;
    bool secret = false;
    for (const ClipboardRecord &item : *read) {
        secret = secret || item->secret;
        if (item->contentType == ContentType::text) {
            const QString trimmed = item->text ? Helper::trimmed(*item->text) : QString();
            if (trimmed.isEmpty())
                continue;
            if (Helper::isCode(*item->text))
                item->contentType = ContentType::code;
            else if (isLink(trimmed))
                item->contentType = ContentType::link;
        }
        kept.append(item);
    }
    m_latestContents = kept;
    m_latestContent = kept.isEmpty() ? nullptr : kept.first();

    // A password manager's secret may be pasted from memory but is never written to disk.
    if (!kept.isEmpty() && record && !secret && m_featureEnabled && m_featureEnabled())
        debouncedAddHistoryItems(std::move(kept));
    co_return true;
}

void ClipboardHistoryProvider::debouncedAddHistoryItems(ClipboardItems items)
{
    m_waiting = std::move(items);
    m_debounce.start(intervals::scaled(kDebounce));
}

QList<ClipboardHistoryProvider::Unsaved>
ClipboardHistoryProvider::writeOrder(const ClipboardItems &items, const QDateTime &at)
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

QDateTime ClipboardHistoryProvider::stamp()
{
    // The wall clock may step back (a dual-boot machine set right by NTP): a copy or a mark never
    // gets a time before the newest stored, or it would be listed below older entries.
    const QDateTime now = m_clock.now();
    qint64 floor = m_newestStamp;
    // While a write of ours is under way a read could wait for its commit: the newest time is
    // then one handed out here already.
    if (m_database && !m_storing) {
        if (const Result<std::optional<QDateTime>> newest = m_database->newestUpdate();
            newest && *newest)
            floor = std::max(floor, (*newest)->toSecsSinceEpoch());
    }
    const QDateTime at =
            now.toSecsSinceEpoch() < floor ? QDateTime::fromSecsSinceEpoch(floor) : now;
    m_newestStamp = std::max(m_newestStamp, at.toSecsSinceEpoch());
    return at;
}

void ClipboardHistoryProvider::takeWaitingRead()
{
    if (!m_waiting)
        return;
    // One time for every record of a read, however many parts it is stored in.
    startsStore();
    m_unstored.append(writeOrder(*m_waiting, stamp()));
    m_waiting.reset();
    m_lastTryTaken = false;
}

void ClipboardHistoryProvider::startsStore()
{
    // A store shows its progress once it has lasted, not with its first slice: a short read
    // sliced on a loaded machine is listed once.
    if (m_unstored.isEmpty())
        m_listedAt.start();
}

int ClipboardHistoryProvider::waitingCount() const
{
    qsizetype count = 0;
    for (const QList<Unsaved> &read : m_unstored)
        count += read.size();
    return int(count);
}

void ClipboardHistoryProvider::storePending()
{
    // The end asks more than once (the last look at the clipboard, then the end of the event
    // loop): with nothing new since, the long wait and its message are not repeated, and the
    // tries that go on meanwhile are left as they are.
    if (m_lastTryTaken && !m_waiting)
        return;
    // The write under way is waited for and taken as it went: nothing of it lost or written
    // twice.
    if (m_storing)
        finishStore(*std::exchange(m_storing, std::nullopt));
    m_debounce.stop();
    m_storeStep.stop();
    takeWaitingRead();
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
    const int left = waitingCount() + unsavedCount();
    if (left > 0) {
        // The window may be gone already: the console keeps what is lost at the end.
        const QString cause = m_storeFailure ? readableCause(*m_storeFailure) : QString();
        qWarning().noquote() << u"clipboard history: %1 copies could not be saved and are lost "
                                "if the program ends now:"_s.arg(left)
                             << cause;
    }
}

// A long read (a copy of thousands of files) and the copies another program's lock held up are
// stored a slice at a time, one slice per write of the store's thread, so that the list shows
// them as they come and other writes get their turn in between; reads are stored in the order
// they came, and a slice may end one and begin the next. The end stores whole parts, one after
// the other.
void ClipboardHistoryProvider::storeNextPart()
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

void ClipboardHistoryProvider::partStored(const StoreOutcome &outcome)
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
    if (m_unstored.isEmpty()
        || std::chrono::milliseconds(m_listedAt.elapsed())
                >= intervals::scaled(kListWhileStoring)) {
        relistStored();
        notifyScrollToTop();
    }
    if (!m_unstored.isEmpty())
        m_storeStep.start(0);
}

void ClipboardHistoryProvider::addHistoryItems(const ClipboardItems &items)
{
    m_lastTryTaken = false;
    const QList<Unsaved> records = writeOrder(items, stamp());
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

void ClipboardHistoryProvider::storeRecords(QList<Unsaved> fresh,
                                            std::optional<std::chrono::milliseconds> slice,
                                            bool retryKept, bool relist, StoreDone done)
{
    if (!m_database) {
        // Storage off since the start (the feature switched on later): nothing is kept, and that
        // is no failure to report.
        notifyScrollToTop();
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
    // The end may have taken it already.
    (void)answer.then(this, [this, serial](const StoreResult &) {
        if (m_storing && m_storing->serial == serial)
            finishStore(*std::exchange(m_storing, std::nullopt));
    });
}

void ClipboardHistoryProvider::finishStore(Storing storing)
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
    // A read of the list held back while the write was under way comes now.
    const bool listWaited = std::exchange(m_listWaits, false);
    if (listWaited)
        m_listStale = true;
    if (storing.relist || listWaited)
        relistStored();
    if (listWaited)
        Q_EMIT changed();
    StoreOutcome outcome;
    if (kept.locked || now.locked) {
        noteLock(kept.locked ? *kept.error : *now.error);
        outcome = {true, 0, 0};
    } else {
        m_lockedFor.invalidate();
        keepUnsaved(keptFailed + now.failed, now.failed.size());
        // Kept records not tried this time still stand for their failure (not for a lock gone
        // now).
        std::optional<Error> keptError = kept.error;
        if (!storing.retryKept && !keptFailed.isEmpty() && m_storeFailure
            && !ClipboardDatabase::lockedElsewhere(*m_storeFailure))
            keptError = m_storeFailure;
        setStoreError(now.error ? now.error : keptError);
        if (storing.relist)
            notifyScrollToTop();
        outcome = {false, now.failed.size(), now.taken};
    }
    storing.done(outcome);
    // Reads that came while it was under way take their turn now.
    if (!m_storingAll && !m_storing && !m_unstored.isEmpty() && !m_storeStep.isActive())
        m_storeStep.start(0);
}

ClipboardHistoryProvider::StoreResult ClipboardHistoryProvider::runStore(ClipboardDatabase &db,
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

void ClipboardHistoryProvider::relistStored()
{
    m_listedAt.start();
    if (!m_listStale)
        return;
    m_listStale = false;
    // A list that cannot be read now is published as such: the page never keeps cards the
    // holder no longer has.
    refreshData(true);
    publish();
}

// The records are written in one transaction (one sync with the disk) and nothing is reloaded
// here. What could not be written comes back, all of it when the transaction could not be kept;
// what the deadline left unreached is neither.
ClipboardHistoryProvider::BatchResult
ClipboardHistoryProvider::storeBatch(ClipboardDatabase &db, const QList<Unsaved> &batch,
                                     QDeadlineTimer until, const StoreJob &job)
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
    db.setLockWait(job.lockWait);
    if (const Result<void> begun = db.beginWrite(); !begun) {
        failAll(begun.error());
        return result;
    }
    db.setLockWait(ClipboardStoreWriter::kLockWait);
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

void ClipboardHistoryProvider::noteLock(const Error &error)
{
    // A lock of a moment is nothing to tell; one that lasts is, once.
    if (!m_lockedFor.isValid())
        m_lockedFor.start();
    else if (std::chrono::milliseconds(m_lockedFor.elapsed()) >= intervals::scaled(kLockToldAfter))
        setStoreError(error);
}

bool ClipboardHistoryProvider::noticeStoreFileChange()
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

void ClipboardHistoryProvider::keepUnsaved(QList<Unsaved> failed, qsizetype fresh)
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

void ClipboardHistoryProvider::setStoreError(const std::optional<Error> &error)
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

QString ClipboardHistoryProvider::readableCause(const Error &error)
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

QString ClipboardHistoryProvider::storeFile() const
{
    return m_database ? m_database->filePath() : QString();
}

Result<void> ClipboardHistoryProvider::addHistoryItemToDatabase(ClipboardDatabase &db,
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
