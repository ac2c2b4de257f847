#include "clipboard/clipboard_manager.h"
#include "i18n/translation_lookup.h"
#include "providers/clipboard_history_provider.h"
#include "support/checked_result.h"
#include "support/event_loop_turns.h"
#include "support/fake_desktop.h"
#include "support/manual_clock.h"
#include "support/message_capture.h"
#include "support/raw_sql.h"
#include "support/recording_notifier.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qcorotask.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;
using testsupport::kLoadedMachineWaitMs;

namespace {

QStringList textsOf(const QList<ClipboardHistoryItem> &items)
{
    QStringList texts;
    for (const ClipboardHistoryItem &item : items)
        texts << item.textContent.value_or(item.filePath.value_or(QString()));
    return texts;
}

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A disk whose syncs of a database file wait while the test holds it, as a slow or loaded disk
// makes a commit wait with the file locked (readers of the file then meet the lock). SQLite's
// own file layer does everything else. Connections opened while it lives use it.
class SlowDisk
{
public:
    SlowDisk()
    {
        s_disk = this;
        m_base = sqlite3_vfs_find(nullptr);
        m_vfs = *m_base;
        m_vfs.zName = "slow-disk";
        m_vfs.szOsFile = int(sizeof(File)) + m_base->szOsFile;
        m_vfs.xOpen = &SlowDisk::open;
        sqlite3_vfs_register(&m_vfs, /*makeDefault=*/1);
    }
    ~SlowDisk()
    {
        release();
        sqlite3_vfs_unregister(&m_vfs); // the base file layer is the default again
        s_disk = nullptr;
    }
    SlowDisk(const SlowDisk &) = delete;
    SlowDisk &operator=(const SlowDisk &) = delete;

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_wake.notify_all();
    }
    // Syncs waiting for the disk now.
    int waiting() const { return m_waiting; }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file *real; // the base layer's file, right behind this one
        bool database;
    };

    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags,
                    int *outFlags)
    {
        auto *own = reinterpret_cast<File *>(file);
        own->real = reinterpret_cast<sqlite3_file *>(own + 1);
        own->database = flags & SQLITE_OPEN_MAIN_DB;
        const int opened = s_disk->m_base->xOpen(s_disk->m_base, name, own->real, flags, outFlags);
        own->base.pMethods = nullptr;
        if (own->real->pMethods) {
            s_disk->takeMethods(own->real->pMethods);
            own->base.pMethods = &s_disk->m_methods;
        }
        return opened;
    }

    void takeMethods(const sqlite3_io_methods *base)
    {
        std::lock_guard lock(m_mutex);
        if (m_realMethods)
            return;
        m_realMethods = base;
        m_methods = *base;
        m_methods.xClose = [](sqlite3_file *f) {
            const int closed = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
            f->pMethods = nullptr;
            return closed;
        };
        m_methods.xRead = [](sqlite3_file *f, void *to, int n, sqlite3_int64 at) {
            return real(f)->pMethods->xRead(real(f), to, n, at);
        };
        m_methods.xWrite = [](sqlite3_file *f, const void *from, int n, sqlite3_int64 at) {
            return real(f)->pMethods->xWrite(real(f), from, n, at);
        };
        m_methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
            return real(f)->pMethods->xTruncate(real(f), size);
        };
        m_methods.xSync = [](sqlite3_file *f, int flags) {
            if (reinterpret_cast<File *>(f)->database)
                s_disk->waitForTheDisk();
            return real(f)->pMethods->xSync(real(f), flags);
        };
        m_methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        };
        m_methods.xLock = [](sqlite3_file *f, int level) {
            return real(f)->pMethods->xLock(real(f), level);
        };
        m_methods.xUnlock = [](sqlite3_file *f, int level) {
            return real(f)->pMethods->xUnlock(real(f), level);
        };
        m_methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        };
        m_methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        };
        m_methods.xSectorSize = [](sqlite3_file *f) {
            return real(f)->pMethods->xSectorSize(real(f));
        };
        m_methods.xDeviceCharacteristics = [](sqlite3_file *f) {
            return real(f)->pMethods->xDeviceCharacteristics(real(f));
        };
        m_methods.xShmMap = [](sqlite3_file *f, int region, int size, int extend,
                               void volatile **at) {
            return real(f)->pMethods->xShmMap(real(f), region, size, extend, at);
        };
        m_methods.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        m_methods.xShmBarrier = [](sqlite3_file *f) {
            real(f)->pMethods->xShmBarrier(real(f));
        };
        m_methods.xShmUnmap = [](sqlite3_file *f, int remove) {
            return real(f)->pMethods->xShmUnmap(real(f), remove);
        };
        m_methods.xFetch = [](sqlite3_file *f, sqlite3_int64 at, int n, void **out) {
            return real(f)->pMethods->xFetch(real(f), at, n, out);
        };
        m_methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 at, void *p) {
            return real(f)->pMethods->xUnfetch(real(f), at, p);
        };
    }

    void waitForTheDisk()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_wake.wait(lock, [this] { return !m_held; });
        --m_waiting;
    }

    static inline SlowDisk *s_disk = nullptr;
    sqlite3_vfs *m_base = nullptr;
    sqlite3_vfs m_vfs{};
    const sqlite3_io_methods *m_realMethods = nullptr;
    sqlite3_io_methods m_methods{};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false;
    std::atomic<int> m_waiting = 0;
};

// A history holder over a fake clipboard, a manual clock and a file of its own.
struct Fixture
{
    explicit Fixture(const QString &file, bool featureAtStart = true)
        : db(std::make_unique<ClipboardDatabase>(file, clock))
        , feature(featureAtStart)
    {
        provider.init();
    }

    ManualClock clock{testsupport::noon()};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    ClipboardManager manager{[this] { return clipboard; }, clock};
    std::unique_ptr<ClipboardDatabase> db;
    bool feature = true;
    ClipboardHistoryProvider provider{
            manager, [this] { return std::shared_ptr<Clipboard>(clipboard); },
            [this] { return feature; }, [this] { return db.get(); }, clock};

    bool copy(QList<FakeClipboard::Entry> entries, bool record = true)
    {
        clipboard->setEntries(std::move(entries));
        return QCoro::waitFor(provider.checkClipboard(record));
    }
    bool copyText(const QString &text) { return copy({FakeClipboard::Entry{text, {}, {}}}); }
    // Copies and waits until the debounced store ran.
    void store(const QString &text)
    {
        copyText(text);
        QTRY_VERIFY_WITH_TIMEOUT(!provider.isStorePending(), kLoadedMachineWaitMs);
    }
    // Hands one read to the store and waits for its outcome, as the page would.
    void storeRead(const ClipboardItems &read)
    {
        provider.addHistoryItems(read);
        QTRY_VERIFY_WITH_TIMEOUT(!provider.isStorePending(), kLoadedMachineWaitMs);
    }
    // Stores `count` texts straight away, one clock second apart, "n0" the oldest.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto record = std::make_shared<ClipboardContentType>();
            record->text = u"n%1"_s.arg(i);
            record->groupId = u"g%1"_s.arg(i);
            storeRead({record});
            QCOMPARE(provider.unsavedCount(), 0);
            clock.advance(1000);
        }
    }
    // The entry of this text, read on the interface's connection once no write of ours is under
    // way; a read that fails fails the test.
    std::optional<ClipboardItem> row(const QString &text)
    {
        [this] {
            QTRY_VERIFY_WITH_TIMEOUT(!provider.isWriting(), kLoadedMachineWaitMs);
        }();
        const Result<std::optional<ClipboardItem>> found =
                db->findItemByContent(text, std::nullopt);
        if (!found) {
            QTest::qFail(qPrintable(u"the store could not be read: "_s + found.error().message),
                         __FILE__, __LINE__);
            return std::nullopt;
        }
        return *found;
    }
    // The id of the entry of this text; a missing entry fails the test (and no entry has the
    // empty id).
    QString idOf(const QString &text)
    {
        const std::optional<ClipboardItem> found = row(text);
        if (!found)
            QTest::qFail(qPrintable(u"no entry holds "_s + text), __FILE__, __LINE__);
        return found ? found->id : QString();
    }
};

// A clipboard store of schema 1 whose table lets a damaged row in: its one row has no
// "updated_at", so every page that reaches it cannot be read, while new rows can be written.
void makeStoreWithDamagedRow(const QString &file)
{
    bool ok = false;
    testsupport::rawSql(
            file,
            {u"CREATE TABLE clipboard_items (id TEXT NOT NULL, group_id TEXT, text_content TEXT, "
             "file_path TEXT, content_type TEXT NOT NULL, is_favorite INTEGER NOT NULL DEFAULT 0, "
             "is_pinned INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at "
             "INTEGER, PRIMARY KEY (id))"_s,
             u"INSERT INTO clipboard_items (id, text_content, content_type, created_at) "
             "VALUES ('damaged', 'old', 'text', 1)"_s,
             u"PRAGMA user_version = 1"_s},
            &ok);
    QVERIFY(ok);
}

// A store holding these texts, each its own id, last used so many seconds before noon.
void seedStore(const QString &file, const QList<std::pair<QString, qint64>> &textsAgo)
{
    ManualClock clock(testsupport::noon());
    ClipboardDatabase seed(file, clock);
    for (const auto &[text, ago] : textsAgo) {
        const QDateTime at = testsupport::noon().addSecs(-ago);
        const Result<qint64> inserted = seed.insertItem(
                ClipboardItemsCompanion::insert(text, u"text"_s, at, at, std::nullopt, text));
        QVERIFY2(inserted, qPrintable(inserted ? QString() : inserted.error().message));
    }
}

constexpr qint64 kMonthAgo = 31 * 24 * 3600; // past the expiry

// `count` files under /d/, one read, in their order.
QList<FakeClipboard::Entry> fileEntries(int count, const QString &name = u"f%1.txt"_s)
{
    QList<FakeClipboard::Entry> files;
    for (int i = 0; i < count; ++i)
        files.append(FakeClipboard::Entry{{}, QUrl::fromLocalFile(u"/d/"_s + name.arg(i)), {}});
    return files;
}

// The records of one read of these texts.
QList<ClipboardRecord> textRecords(const QStringList &texts)
{
    QList<ClipboardRecord> records;
    for (const QString &text : texts) {
        auto record = std::make_shared<ClipboardContentType>();
        record->text = text;
        record->groupId = texts.first();
        records.append(record);
    }
    return records;
}

QStringList numbered(int count, const QString &name)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << name.arg(i);
    return texts;
}

// Every stored entry in the order the page lists them, read page by page; a page that cannot be
// read fails the test.
QStringList listedOrder(ClipboardDatabase &db)
{
    QStringList texts;
    for (int page = 0;; ++page) {
        const std::optional<QList<ClipboardItem>> read =
                testsupport::valueOf(db.queryPage(page, {}));
        if (!read) {
            QTest::qFail("a page of the store could not be read", __FILE__, __LINE__);
            return texts;
        }
        const QList<ClipboardItem> &rows = *read;
        for (const ClipboardItem &row : rows)
            texts << row.textContent.value_or(row.filePath.value_or(QString()));
        if (rows.size() < ClipboardDatabase::kPageSize)
            return texts;
    }
}

QStringList filePaths(int count, const QString &name = u"f%1.txt"_s)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << u"/d/"_s + name.arg(i);
    return paths;
}

// Holds the write lock of a SQLite file from another thread, as another program would, until
// released; locked() once it has it. An exclusive lock keeps readers out too. With `ask`, it asks
// the interface thread to answer, over and over, for as long as it holds the lock, as a program
// on the desktop waiting for this one would, and counts the answers that came meanwhile.
class WriteLockHolder
{
public:
    explicit WriteLockHolder(const QString &file, bool exclusive = false, bool ask = false)
        : m_state(std::make_shared<State>())
        , m_thread([state = m_state, file, exclusive, ask] { run(state, file, exclusive, ask); })
    {}
    ~WriteLockHolder()
    {
        release();
        m_thread.join();
    }
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

    bool locked() const { return m_state->locked; }
    bool done() const { return m_state->done; }
    int answeredWhileLocked() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->answered;
    }
    void release()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->wake.notify_all();
    }

private:
    // Shared with the asks still queued on the interface thread when the holder goes.
    struct State
    {
        std::atomic<bool> locked = false;
        std::atomic<bool> done = false;
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
        bool asking = false; // an ask waits for its answer
        int answered = 0;
    };

    static void run(const std::shared_ptr<State> &state, const QString &file, bool exclusive,
                    bool ask)
    {
        const QString name = u"lock-holder"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(exclusive ? u"BEGIN EXCLUSIVE"_s : u"BEGIN IMMEDIATE"_s)) {
                    state->locked = true;
                    hold(state, ask);
                    query.exec(u"COMMIT"_s);
                }
                query.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        state->done = true;
    }

    static void hold(const std::shared_ptr<State> &shared, bool ask)
    {
        State &state = *shared;
        std::unique_lock lock(state.mutex);
        while (!state.released) {
            if (ask && !state.asking) {
                state.asking = true;
                const std::weak_ptr<State> asker = shared;
                QMetaObject::invokeMethod(
                        qApp,
                        [asker] {
                            const std::shared_ptr<State> held = asker.lock();
                            if (!held)
                                return;
                            {
                                std::lock_guard answered(held->mutex);
                                held->asking = false;
                                if (!held->released)
                                    ++held->answered;
                            }
                            held->wake.notify_all();
                        },
                        Qt::QueuedConnection);
            }
            state.wake.wait(lock, [&] { return state.released || (ask && !state.asking); });
            // A breather between asks, so as not to flood the interface thread.
            state.wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return state.released; });
        }
    }
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace

class TestHistoryClipboard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_files = 0;

    QString newFile() { return m_dir.filePath(u"h%1.db"_s.arg(++m_files)); }

private Q_SLOTS:
    void init() { intervals::setScale(0.2); } // debounce 60 ms, read limit 200 ms
    void cleanup() { intervals::setScale(1.0); }

    // Storage depends on the switch at start and at the copy; the latest contents never do.
    void featureSwitchGovernsStorageOnly_data()
    {
        QTest::addColumn<bool>("onAtStart");
        QTest::addColumn<bool>("onAtCopy");
        QTest::newRow("on, on") << true << true;
        QTest::newRow("on, switched off") << true << false;
        QTest::newRow("off, switched on") << false << true;
        QTest::newRow("off, off") << false << false;
    }
    void featureSwitchGovernsStorageOnly()
    {
        QFETCH(bool, onAtStart);
        QFETCH(bool, onAtCopy);
        Fixture f(newFile(), onAtStart);
        QSignalSpy published(&f.provider, &ClipboardHistoryProvider::itemsPublished);
        f.feature = onAtCopy;
        QVERIFY(f.copyText(u"hello"_s));
        QCOMPARE(f.provider.latestClipboardContent()->text, u"hello"_s);
        QCOMPARE(f.provider.latestClipboardContents()->size(), 1);
        const bool stored = onAtStart && onAtCopy;
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(textsOf(f.provider.items()), stored ? QStringList{u"hello"_s} : QStringList{});
        QCOMPARE(f.provider.hasDatabase(), onAtStart);
        if (!onAtStart) {
            QVERIFY(published.isEmpty());
            f.provider.loadMore();
            QVERIFY(f.provider.items().isEmpty());
            QVERIFY(!f.provider.toggleFavorite(u"any"_s));
            QVERIFY(!f.provider.copyToClipboard(u"any"_s));
            QCOMPARE(f.clipboard->entries().first().text, u"hello"_s);
        }
    }

    void postedReadsReachTheHolder()
    {
        Fixture f(newFile());
        f.manager.setClipboardHandler(
                [&f](bool record) { return f.provider.checkClipboard(record); });
        f.clipboard->setEntries({FakeClipboard::Entry{u"posted"_s, {}, {}}});
        QCoro::waitFor(f.manager.postClipboard());
        QCOMPARE(f.provider.latestClipboardContent()->text, u"posted"_s);
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(f.provider.items()), QStringList{u"posted"_s},
                                  kLoadedMachineWaitMs);

        // While the selection grab pauses the reader, its copy is neither kept nor stored.
        f.manager.pause();
        f.clipboard->setEntries({FakeClipboard::Entry{u"selection"_s, {}, {}}});
        QCoro::waitFor(f.manager.postClipboard());
        f.manager.start();
        QCOMPARE(f.provider.latestClipboardContent()->text, u"posted"_s);
        QVERIFY(!f.provider.isStorePending());
    }

    void burstIsStoredOnce()
    {
        intervals::setScale(1.0); // the real 300 ms between the two copies
        Fixture f(newFile());
        f.copyText(u"A"_s);
        f.copyText(u"B"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(textsOf(f.provider.items()), QStringList{u"B"_s});

        f.clock.advance(1000);
        f.store(u"C"_s); // after the quiet period: a store of its own
        QCOMPARE(textsOf(f.provider.items()), QStringList({u"C"_s, u"B"_s}));
    }

    void sameContentIsOneEntry()
    {
        Fixture f(newFile());
        f.store(u"same"_s);
        const std::optional<ClipboardItem> first = f.row(u"same"_s);
        QVERIFY(first);
        f.clock.advance(5000);
        f.store(u"other"_s);
        f.clock.advance(5000);
        f.store(u"same"_s);
        QCOMPARE(textsOf(f.provider.items()), QStringList({u"same"_s, u"other"_s}));
        const std::optional<ClipboardItem> again = f.row(u"same"_s);
        QVERIFY(again);
        QCOMPARE(again->id, first->id);
        QCOMPARE(again->createdAt, first->createdAt);
        QCOMPARE(again->updatedAt, first->updatedAt.addSecs(10));

        // A file is found by its path, written as its URL writes it.
        f.clock.advance(1000);
        const QUrl file = QUrl::fromLocalFile(u"/home/u/my file.txt"_s);
        for (int i = 0; i < 2; ++i) {
            f.copy({FakeClipboard::Entry{{}, file, {}}});
            QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        }
        QCOMPARE(textsOf(f.provider.items()),
                 QStringList({u"/home/u/my%20file.txt"_s, u"same"_s, u"other"_s}));
        QCOMPARE(f.provider.items().first().contentType, ContentType::file);
    }

    void textIsRefined_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ContentType>("type");
        QTest::newRow("sentence") << u"see https://a.example today"_s << ContentType::text;
        QTest::newRow("link with blanks") << u"  HTTPS://a.example/x?y=1 \n"_s << ContentType::link;
        QTest::newRow("code wins over link") << u"@https://a.example/x"_s << ContentType::code;
        QTest::newRow("code") << u"int main() {\n    return 0;\n}\n"_s << ContentType::code;
    }
    void textIsRefined()
    {
        QFETCH(QString, text);
        QFETCH(ContentType, type);
        Fixture f(newFile());
        f.store(text);
        QCOMPARE(f.provider.latestClipboardContent()->contentType, type);
        QCOMPARE(f.provider.items().first().contentType, type);
        QCOMPARE(f.provider.items().first().textContent, text); // untrimmed
    }

    void blankCopyKeepsNothing()
    {
        Fixture f(newFile());
        f.store(u"before"_s);
        QVERIFY(f.copyText(u" \n\t "_s));
        QVERIFY(f.provider.latestClipboardContents()->isEmpty());
        QVERIFY(!f.provider.latestClipboardContent());
        QVERIFY(!f.provider.isStorePending());
        QCOMPARE(textsOf(f.provider.items()), QStringList{u"before"_s});

        // An empty clipboard is no read at all: the latest contents stay.
        f.copyText(u"kept"_s);
        QVERIFY(!f.copy({}));
        QCOMPARE(f.provider.latestClipboardContent()->text, u"kept"_s);
    }

    void slowReadLeavesLatestContents()
    {
        Fixture f(newFile());
        f.copyText(u"first"_s);
        f.clipboard->hold();
        f.clipboard->setEntries({FakeClipboard::Entry{u"late"_s, {}, {}}});
        QVERIFY(!QCoro::waitFor(f.provider.checkClipboard(true)));
        QCOMPARE(f.provider.latestClipboardContent()->text, u"first"_s);
        f.clipboard->release();
    }

    void secretCopyIsNeverStored()
    {
        Fixture f(newFile());
        FakeClipboard::Entry secret{u"hunter2"_s, {}, {}};
        secret.secret = true;
        QVERIFY(f.copy({secret}));
        QCOMPARE(f.provider.latestClipboardContent()->text, u"hunter2"_s);
        QVERIFY(!f.provider.isStorePending());
        // Past the debounce, nothing has been stored.
        QVERIFY(testsupport::waitPastTimersOf(
                intervals::scaled(ClipboardHistoryProvider::kDebounce)));
        QVERIFY(f.provider.items().isEmpty());
        QVERIFY(!f.row(u"hunter2"_s));
    }

    void filesOfOneReadShareTheGroup_data()
    {
        QTest::addColumn<bool>("lasting");
        QTest::newRow("a store that does not last") << false;
        QTest::newRow("a store that lasts") << true;
    }
    // A read one file over a slice is stored in two at least (more on a loaded machine). A store
    // shows its progress only once it has lasted by the holder's clock: one that does not is
    // listed once, when all of it is stored; one that lasts is listed as it goes, its files
    // first in their order as they come.
    void filesOfOneReadShareTheGroup()
    {
        QFETCH(bool, lasting);
        Fixture f(newFile());
        QStringList firstListed;
        int scrolls = 0;
        connect(&f.provider, &ClipboardHistoryProvider::scrollToTopRequested, this, [&] {
            if (++scrolls == 1)
                firstListed = textsOf(f.provider.items());
        });
        const int count = int(ClipboardCopyQueue::kSliceRecords) + 1;
        f.copy(fileEntries(count));
        if (lasting) // each reading of the clock finds the store lasted past its listing
            f.clock.stepEachReading(ClipboardCopyQueue::kListWhileStoring.count());
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(f.provider.items().size(), ClipboardDatabase::kPageSize);
        QCOMPARE(textsOf(f.provider.items()), filePaths(ClipboardDatabase::kPageSize));
        if (lasting) {
            QVERIFY2(scrolls >= 2, qPrintable(QString::number(scrolls)));
            // Listed before the read was all stored: its last files came first.
            QVERIFY2(!firstListed.isEmpty() && !firstListed.contains(u"/d/f0.txt"_s),
                     qPrintable(firstListed.join(u", "_s)));
        } else {
            QCOMPARE(scrolls, 1); // once for the read, not once per file or per slice
        }
        QVERIFY(f.provider.items().at(0).groupId);
        for (const ClipboardHistoryItem &item : f.provider.items())
            QCOMPARE(item.groupId, f.provider.items().at(0).groupId);
    }

    void pagesOfTwenty()
    {
        Fixture f(newFile());
        f.fill(45);
        QCOMPARE(f.provider.items().size(), 20);
        QVERIFY(f.provider.hasMore());
        QSignalSpy changed(&f.provider, &ClipboardHistoryProvider::changed);
        f.provider.loadMore();
        QCOMPARE(f.provider.items().size(), 40);
        QVERIFY(f.provider.hasMore());
        QCOMPARE(changed.size(), 2); // loading on, loading off
        f.provider.loadMore();
        QCOMPARE(f.provider.items().size(), 45);
        QVERIFY(!f.provider.hasMore());
        QCOMPARE(f.provider.currentPage(), 2);
        QCOMPARE(f.provider.items().first().textContent, u"n44"_s);
        QCOMPARE(f.provider.items().last().textContent, u"n0"_s);
        f.provider.loadMore();
        QCOMPARE(f.provider.items().size(), 45);
        QCOMPARE(changed.size(), 4);
    }

    void filtersReloadTheFirstPage()
    {
        Fixture f(newFile());
        f.fill(25);
        f.provider.loadMore();
        f.provider.search(u"  n1  "_s);
        QCOMPARE(f.provider.searchQuery(), u"n1"_s);
        QCOMPARE(f.provider.currentPage(), 0);
        QCOMPARE(f.provider.items().size(), 11); // n1, n10 … n19
        QVERIFY(!f.provider.hasMore());

        f.store(u"https://n1.example"_s);
        f.provider.filterByContentType(ContentType::link);
        QCOMPARE(textsOf(f.provider.items()), QStringList{u"https://n1.example"_s});
        f.provider.clearSearch();
        f.provider.filterByContentType(std::nullopt);
        f.provider.filterByTimeRange(testsupport::noon().addSecs(3),
                                     testsupport::noon().addSecs(5));
        QCOMPARE(textsOf(f.provider.items()), QStringList({u"n5"_s, u"n4"_s, u"n3"_s}));

        // Favorites only: every favorite, whatever the other filters say.
        const QString id = f.provider.items().first().id;
        QVERIFY(f.provider.toggleFavorite(f.idOf(u"n20"_s)));
        f.clock.advance(1000);
        QVERIFY(f.provider.toggleFavorite(id)); // n5 leaves the time range
        f.provider.search(u"zzz"_s);
        f.provider.toggleShowFavoritesOnly(true);
        QCOMPARE(textsOf(f.provider.items()), QStringList({u"n5"_s, u"n20"_s}));
        QVERIFY(!f.provider.hasMore());
        f.provider.toggleShowFavoritesOnly(false);
        QVERIFY(f.provider.items().isEmpty());

        f.provider.search(u"   "_s);
        QCOMPARE(f.provider.searchQuery(), QString());
        QVERIFY(!f.provider.filters().searchQuery);
        QCOMPARE(textsOf(f.provider.items()), QStringList({u"n4"_s, u"n3"_s}));
    }

    void marksKeepTheLoadedPages()
    {
        Fixture f(newFile());
        f.fill(30);
        f.provider.loadMore();
        const QString oldest = f.idOf(u"n0"_s);
        f.clock.advance(60'000);
        QVERIFY(f.provider.toggleFavorite(oldest));
        QCOMPARE(f.provider.items().size(), 30);
        QCOMPARE(f.provider.items().first().id, oldest);
        QVERIFY(f.provider.items().first().isFavorite);
        QVERIFY(f.provider.togglePin(f.idOf(u"n10"_s)));
        QCOMPARE(f.provider.items().first().textContent, u"n10"_s);
        QVERIFY(!f.provider.toggleFavorite(u"unknown"_s));
        QVERIFY(!f.provider.togglePin(u"unknown"_s));

        QVERIFY(f.provider.deleteHistoryItem(oldest));
        QCOMPARE(f.provider.items().size(), 29);
        QVERIFY(!f.provider.deleteHistoryItem(oldest));
        const QString kept = f.idOf(u"n1"_s);
        f.db->close();
        QVERIFY(QFile::remove(f.db->filePath()));
        QVERIFY(QDir().mkdir(f.db->filePath())); // the file can't be opened any more
        QVERIFY(!f.provider.deleteHistoryItem(kept));
        QVERIFY(!f.provider.toggleFavorite(kept));
        QCOMPARE(f.provider.items().size(), 29);
    }

    void hiddenPageTrimsAndScrollsBack()
    {
        intervals::setScale(0.01); // memory check every 50 ms
        Fixture f(newFile());
        f.fill(55);
        f.provider.loadMore();
        f.provider.loadMore();
        QCOMPARE(f.provider.items().size(), 55);
        QVERIFY(!f.provider.hasMore());

        QSignalSpy published(&f.provider, &ClipboardHistoryProvider::itemsPublished);
        f.provider.clearMemoryCache(); // leaving the page
        f.provider.markUserActive();
        QCOMPARE(f.provider.items().size(), 40);
        QCOMPARE(f.provider.currentPage(), 1);
        QVERIFY(f.provider.hasMore()); // the cut entries come back by scrolling
        QVERIFY(published.isEmpty());
        QVERIFY(f.provider.isMemoryCheckActive());

        f.clock.advance(10 * 60'000 + 59'000); // ten whole minutes: not yet
        QVERIFY(testsupport::waitPastTimersOf(
                intervals::scaled(ClipboardHistoryProvider::kMemoryCheckInterval)));
        QCOMPARE(f.provider.items().size(), 40);
        f.clock.advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(f.provider.items().size(), 20, kLoadedMachineWaitMs);
        QCOMPARE(f.provider.currentPage(), 0);
        QVERIFY(f.provider.hasMore());
        QCOMPARE(published.size(), 1);
        QCOMPARE(published.first().first().value<QList<ClipboardHistoryItem>>().size(), 20);

        f.provider.stopMemoryCheckTimer(); // back on the page, scrolling down
        f.provider.loadMore();
        f.provider.loadMore();
        QCOMPARE(f.provider.items().size(), 55);
        QCOMPARE(f.provider.items().last().textContent, u"n0"_s);
        QVERIFY(!f.provider.hasMore());

        // Coming back early keeps the 40.
        f.provider.clearMemoryCache();
        f.provider.markUserActive();
        f.provider.stopMemoryCheckTimer();
        f.clock.advance(60 * 60'000);
        QVERIFY(testsupport::waitPastTimersOf(
                intervals::scaled(ClipboardHistoryProvider::kMemoryCheckInterval)));
        QCOMPARE(f.provider.items().size(), 40);
        f.provider.clearMemoryCache(); // exactly 40: nothing changes
        QCOMPARE(f.provider.currentPage(), 1);
    }

    void openingThePageKeepsAPendingStore()
    {
        Fixture f(newFile());
        f.copyText(u"just before"_s);
        f.provider.stopMemoryCheckTimer();
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(f.provider.items()), QStringList{u"just before"_s},
                                  kLoadedMachineWaitMs);

        f.copyText(u"at exit"_s);
        QVERIFY(f.provider.isStorePending());
        f.provider.dispose();
        QVERIFY(testsupport::waitPastTimersOf(
                intervals::scaled(ClipboardHistoryProvider::kDebounce)));
        QVERIFY(!f.provider.isStorePending());
        QVERIFY(!f.row(u"at exit"_s));
    }

    // A list that cannot be read after a record was stored does not stop the rest of the read.
    void aFailedReloadKeepsStoringTheRead()
    {
        const QString file = newFile();
        makeStoreWithDamagedRow(file);
        Fixture f(file); // its clock stands still: the store lists no progress

        QSignalSpy published(&f.provider, &ClipboardHistoryProvider::itemsPublished);
        QList<FakeClipboard::Entry> files;
        for (const QString &name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s})
            files.append(FakeClipboard::Entry{{}, QUrl::fromLocalFile(u"/d/"_s + name), {}});
        f.copy(files);
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(testsupport::rawSql(file,
                                     {u"SELECT count(*) FROM clipboard_items "
                                      "WHERE file_path LIKE '/d/%'"_s}),
                 QVariantList{3});
        // The reload after the read published what it read: nothing, since the list cannot be
        // read.
        QCOMPARE(published.size(), 1);
        QVERIFY(f.provider.items().isEmpty());
        QVERIFY(!f.provider.loadError().isEmpty());
        QVERIFY(f.provider.storeError().isEmpty());
    }

    // Copies that cannot be stored (a full disk) are said once, kept, and stored with the next
    // copy that can be.
    void storeFailuresAreSaidOnceAndKept()
    {
        const QString file = newFile();
        Fixture f(file);
        RecordingNotifier notifier;
        QVERIFY(testsupport::failClipboardInserts(file, true));
        f.store(u"first"_s);
        f.clock.advance(2000);
        f.store(u"second"_s);
        QCOMPARE(notifier.toasts.size(), 1);
        if (TranslationLookup::instance().currentLocale()) // the toast names the cause
            QVERIFY(notifier.toasts.first().contains(u"database or disk is full"_s));
        QVERIFY(!f.row(u"first"_s) && !f.row(u"second"_s));
        QVERIFY(f.provider.storeError().contains(u"database or disk is full"_s));
        QCOMPARE(f.provider.unsavedCount(), 2);

        QVERIFY(testsupport::failClipboardInserts(file, false));
        f.clock.advance(2000);
        f.store(u"third"_s);
        QVERIFY(f.row(u"first"_s) && f.row(u"second"_s) && f.row(u"third"_s));
        QCOMPARE(f.provider.items().first().textContent, u"third"_s);
        QCOMPARE(notifier.toasts.size(), 1);
        QVERIFY(f.provider.storeError().isEmpty());
        QCOMPARE(f.provider.unsavedCount(), 0);
    }

    // Whole seconds leave many copies at one time: the last copy is first all the same, and the
    // files of one copy follow in their own order.
    void theLastCopyIsFirstWithinASecond()
    {
        Fixture f(newFile());
        f.store(u"A"_s);
        f.store(u"B"_s);
        QCOMPARE(textsOf(f.provider.items()), (QStringList{u"B"_s, u"A"_s}));
        f.store(u"A"_s); // copied again
        QCOMPARE(textsOf(f.provider.items()), (QStringList{u"A"_s, u"B"_s}));
        f.copy(fileEntries(3));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        f.store(u"C"_s);
        const QStringList files = filePaths(3);
        QCOMPARE(textsOf(f.provider.items()),
                 QStringList{u"C"_s} + files + QStringList({u"A"_s, u"B"_s}));
        // The same files again in another order, one of them new.
        f.copy({fileEntries(3).at(2), fileEntries(4).at(3), fileEntries(3).at(0)});
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(textsOf(f.provider.items()).first(4),
                 (QStringList{files.at(2), u"/d/f3.txt"_s, files.at(0), u"C"_s}));
        // A mark brings its entry to the front too.
        QVERIFY(f.provider.toggleFavorite(f.idOf(u"B"_s)));
        QCOMPARE(textsOf(f.provider.items()).first(), u"B"_s);
        QCOMPARE(listedOrder(*f.db), textsOf(f.provider.items()));
    }

    // A copy of more files than one part is stored at one time, in the order of its files, while
    // time passes between its parts; the text copied next comes first.
    void aLongCopyKeepsItsOrder()
    {
        Fixture f(newFile());
        f.clock.stepEachReading(3);
        const int count = int(ClipboardCopyQueue::kStorePart) * 2 + 100;
        f.copy(fileEntries(count));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        f.store(u"after the files"_s);
        const QStringList listed = listedOrder(*f.db);
        QCOMPARE(listed.size(), count + 1);
        QCOMPARE(listed.first(), u"after the files"_s);
        QCOMPARE(listed.mid(1), filePaths(count));
        QCOMPARE(f.row(u"/d/f0.txt"_s) ? 1 : 0, 0); // files are found by their path, not text
        const Result<QList<ClipboardItem>> first = f.db->queryPage(0, {});
        QVERIFY2(first, qPrintable(first ? QString() : first.error().message));
        QCOMPARE(first->size(), ClipboardDatabase::kPageSize);
        QCOMPARE(first->at(1).updatedAt, first->last().updatedAt); // one time for the whole copy
    }

    // Another program holding the write lock for a moment holds the store up; it does not lose
    // the copy.
    void aBriefLockElsewhereIsWaitedOut()
    {
        const QString file = newFile();
        Fixture f(file);
        f.store(u"before"_s); // the file exists
        WriteLockHolder holder(file);
        QTRY_VERIFY_WITH_TIMEOUT(holder.locked(), kLoadedMachineWaitMs);
        f.copy(fileEntries(20));
        QTRY_VERIFY_WITH_TIMEOUT(f.provider.waitsForLock(), kLoadedMachineWaitMs);
        holder.release();
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QVERIFY(holder.done());
        QCOMPARE(f.provider.unsavedCount(), 0);
        QVERIFY(f.provider.storeError().isEmpty());
        QCOMPARE(textsOf(f.provider.items()).mid(0, 20), filePaths(20));
    }

    // Another program holding the write lock for as long as it likes holds neither the interface
    // nor the copy up: over the whole copy of 1,200 files (its read, its debounce, its tries) the
    // interface thread answers that program's asks while the lock is still held, the whole copy
    // waits for the lock, the user is told once, and all of it is stored when the lock is gone.
    // (How fast the interface answers meanwhile is a speed figure: bench_clipboard_lock.)
    void aLongLockElsewhereKeepsTheInterfaceAnswering()
    {
        const QString file = newFile();
        Fixture f(file);
        RecordingNotifier notifier;
        f.store(u"before"_s); // the file exists
        WriteLockHolder holder(file, /*exclusive=*/false, /*ask=*/true);
        QTRY_VERIFY_WITH_TIMEOUT(holder.locked(), kLoadedMachineWaitMs);
        const int count = 1200;
        const int answeredBefore = holder.answeredWhileLocked();
        f.copy(fileEntries(count));
        QTRY_VERIFY_WITH_TIMEOUT(f.provider.waitsForLock() && f.provider.waitingCount() == count,
                                 kLoadedMachineWaitMs);
        const int answeredWhileTried = holder.answeredWhileLocked();
        QVERIFY2(answeredWhileTried > answeredBefore, qPrintable(QString::number(answeredBefore)));
        // The tries go on, each only looking whether the lock is free, until the user is told.
        QTRY_VERIFY_WITH_TIMEOUT(f.provider.storeFailure(), kLoadedMachineWaitMs);
        QVERIFY(holder.answeredWhileLocked() > answeredWhileTried);
        QVERIFY(!holder.done());
        QVERIFY(ClipboardDatabase::lockedElsewhere(*f.provider.storeFailure()));
        QCOMPARE(f.provider.droppedCount(), 0);
        QCOMPARE(f.provider.unsavedCount(), 0);
        QCOMPARE(f.provider.waitingCount(), count);
        QCOMPARE(notifier.toasts, QStringList{localizedText(u"clipboard_save_waiting"_s)});
        {
            // Asked to store everything now (the session ends): tried once more, said with its
            // cause, kept.
            MessageCapture messages;
            f.provider.storePending();
            QVERIFY(messages.contains(
                    u"clipboard history: %1 copies could not be saved"_s.arg(count)));
            QVERIFY2(messages.contains(u"another program holds the store's lock"_s),
                     qPrintable(messages.lines().join(u'\n')));
            QCOMPARE(f.provider.waitingCount(), count);
        }
        {
            // The end asks again (the event loop ends after the last look): nothing new came,
            // so neither the wait nor the message is repeated.
            MessageCapture messages;
            f.provider.storePending();
            QVERIFY(!messages.contains(u"could not be saved"_s));
            QCOMPARE(f.provider.waitingCount(), count);
        }
        QVERIFY(!holder.done());

        holder.release();
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(testsupport::rawSql(file,
                                     {u"SELECT count(*) FROM clipboard_items "
                                      "WHERE file_path LIKE '/d/%'"_s}),
                 QVariantList{count});
        QVERIFY(!f.provider.waitsForLock());
        QVERIFY(f.provider.storeError().isEmpty());
        QCOMPARE(textsOf(f.provider.items()), filePaths(ClipboardDatabase::kPageSize));
    }

    // The program ending while another program holds the lock, before the user was told of it:
    // what is lost is said with its cause all the same.
    void theEndSaysWhyCopiesAreLost()
    {
        const QString file = newFile();
        Fixture f(file);
        f.store(u"before"_s);
        WriteLockHolder holder(file);
        QTRY_VERIFY_WITH_TIMEOUT(holder.locked(), kLoadedMachineWaitMs);
        f.copyText(u"at the end"_s); // still waiting for its debounce
        QVERIFY(f.provider.isStorePending());
        MessageCapture messages;
        f.provider.storePending();
        QVERIFY2(messages.contains(u"clipboard history: 1 copies could not be saved and are lost "
                                   "if the program ends now: another program holds the store's "
                                   "lock"_s),
                 qPrintable(messages.lines().join(u'\n')));
        QVERIFY(!f.provider.storeFailure()); // the user had not been told: the lock was new
    }

    void heldCopiesAreStoredInSlices_data()
    {
        QTest::addColumn<QString>("midway");
        QTest::newRow("nothing comes between") << QString();
        QTest::newRow("the program ends") << u"end"_s;
        QTest::newRow("a copy comes") << u"copy"_s;
    }

    // The copies a lock held up are stored in slices once it goes, each in a turn of the event
    // loop of its own, so that the interface is answered between them. None is lost or moved:
    // not when the program ends midway (the end stores the rest at once), nor by a copy that
    // comes meanwhile (it goes after them).
    void heldCopiesAreStoredInSlices()
    {
        QFETCH(QString, midway);
        const QString file = newFile();
        Fixture f(file);
        f.store(u"before"_s);
        WriteLockHolder holder(file);
        QTRY_VERIFY_WITH_TIMEOUT(holder.locked(), kLoadedMachineWaitMs);
        const int count = int(ClipboardCopyQueue::kSliceRecords) * 3;
        f.copy(fileEntries(count));
        QTRY_VERIFY_WITH_TIMEOUT(f.provider.waitsForLock() && f.provider.waitingCount() == count,
                                 kLoadedMachineWaitMs);

        // Every turn of the event loop notes how many copies still wait.
        QList<int> waiting;
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, &turns, [&] {
            const int left = f.provider.waitingCount();
            if (!waiting.isEmpty() && waiting.last() == left)
                return;
            waiting << left;
            if (left == 0 || left == count || waiting.size() != 2)
                return;
            if (midway == u"end"_s)
                f.provider.storePending();
            else if (midway == u"copy"_s)
                f.provider.addHistoryItems(textRecords({u"during"_s}));
        });
        turns.start();
        holder.release();
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        turns.stop();
        QVERIFY2(std::any_of(waiting.cbegin(), waiting.cend(),
                             [count](int left) { return left > 0 && left < count; }),
                 qPrintable(QDebug::toString(waiting)));

        QStringList expected = filePaths(count) + QStringList{u"before"_s};
        if (midway == u"copy"_s)
            expected.prepend(u"during"_s);
        QCOMPARE(listedOrder(*f.db), expected);
        QCOMPARE(textsOf(f.provider.items()), expected.first(ClipboardDatabase::kPageSize));
        QCOMPARE(f.provider.unsavedCount(), 0);
        QVERIFY(f.provider.storeError().isEmpty());
    }

    void aSlowCommitLeavesTheInterfaceAnswering_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("a copy, stored in slices") << false;
        QTest::newRow("a read stored at once") << true;
    }

    // A commit that waits long for the disk holds the interface up no longer: it answers while
    // the commit waits, and the copies are listed once stored, in their order.
    void aSlowCommitLeavesTheInterfaceAnswering()
    {
        QFETCH(bool, direct);
        // The disk is slow until the test lets the commits go, also when it ends early.
        QSemaphore disk;
        std::atomic<int> commits = 0;
        std::atomic<bool> committing = false;
        Fixture f(newFile());
        const auto letGo = qScopeGuard([&disk] { disk.release(1'000'000); });
        f.store(u"before"_s);
        f.provider.setBeforeCommitForTesting([&] {
            committing = true;
            ++commits;
            disk.acquire();
            committing = false;
        });
        const int count = int(ClipboardCopyQueue::kSliceRecords) * 3;
        const QStringList copied = direct ? numbered(count, u"text %1"_s) : filePaths(count);
        if (direct)
            f.provider.addHistoryItems(textRecords(copied));
        else
            f.copy(fileEntries(count));
        QTRY_VERIFY_WITH_TIMEOUT(commits > 0, kLoadedMachineWaitMs);
        // The test runs on the interface thread: here it answers while the commit waits.
        QVERIFY(committing);
        QVERIFY(f.provider.isStorePending());
        QCOMPARE(textsOf(f.provider.items()), QStringList{u"before"_s});
        // A search meanwhile is answered by the list it asks for once the write is done.
        const QString query = direct ? u"text 14"_s : u"f14"_s;
        f.provider.search(query);
        QVERIFY(committing);

        disk.release(count);
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        const QStringList expected = copied + QStringList{u"before"_s};
        QCOMPARE(listedOrder(*f.db), expected);
        QCOMPARE(textsOf(f.provider.items()), expected.filter(query));
        QCOMPARE(f.provider.unsavedCount(), 0);
        QVERIFY(f.provider.storeError().isEmpty());
    }

    void aUsersActWaitsForAWriteOfOursUnderWay_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("act");
        for (const QString &write : {u"copy"_s, u"copy back"_s, u"expiry"_s}) {
            for (const QString &act : {u"favorite"_s, u"pin"_s, u"delete"_s, u"copy back"_s})
                QTest::newRow(qPrintable(act + u" during "_s + write)) << write << act;
        }
    }

    // Marking, deleting or copying back an entry while a write of ours is under way on the
    // store's thread (a copy in its transaction; an entry copied back, or the expiry, committing
    // on a slow disk, which locks the file): the act goes after that write (its lock would make
    // it fail), and both are done.
    void aUsersActWaitsForAWriteOfOursUnderWay()
    {
        QFETCH(QString, write);
        QFETCH(QString, act);
        SlowDisk disk;
        QSemaphore transaction; // a copy's commit waits for it
        std::atomic<bool> committing = false;
        const QString file = newFile();
        seedStore(file, {{u"kept"_s, 120}, {u"other"_s, 60}, {u"expired"_s, kMonthAgo}});
        if (write == u"expiry"_s)
            disk.hold(); // the expiry runs at the start
        Fixture f(file);
        const auto letGo = qScopeGuard([&] {
            transaction.release(1000);
            disk.release();
        });
        if (write != u"expiry"_s) // the expiry at the start is done
            QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isWriting(), kLoadedMachineWaitMs);
        if (write == u"copy"_s) {
            f.provider.setBeforeCommitForTesting([&] {
                committing = true;
                transaction.acquire();
            });
            f.provider.addHistoryItems(textRecords({u"new"_s}));
            QTRY_VERIFY_WITH_TIMEOUT(committing, kLoadedMachineWaitMs);
        } else {
            if (write == u"copy back"_s) {
                disk.hold();
                QVERIFY(f.provider.copyToClipboard(u"other"_s));
            }
            QTRY_VERIFY_WITH_TIMEOUT(disk.waiting() > 0, kLoadedMachineWaitMs);
        }
        // The disk lets the write go a moment after the act begins, which waits for it here.
        std::thread slowDisk([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            transaction.release(1000);
            disk.release();
        });
        bool done = false;
        if (act == u"favorite"_s)
            done = f.provider.toggleFavorite(u"kept"_s);
        else if (act == u"pin"_s)
            done = f.provider.togglePin(u"kept"_s);
        else if (act == u"delete"_s)
            done = f.provider.deleteHistoryItem(u"kept"_s);
        else
            done = f.provider.copyToClipboard(u"kept"_s);
        slowDisk.join();
        QVERIFY(done);
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending() && !f.provider.isWriting(),
                                 kLoadedMachineWaitMs);
        if (write == u"copy"_s)
            QVERIFY(f.row(u"new"_s));
        else if (write == u"expiry"_s)
            QVERIFY(!f.row(u"expired"_s));
        const std::optional<ClipboardItem> kept = f.row(u"kept"_s);
        if (act == u"favorite"_s)
            QVERIFY(kept && kept->isFavorite);
        else if (act == u"pin"_s)
            QVERIFY(kept && kept->isPinned);
        else if (act == u"delete"_s)
            QVERIFY(!kept);
        else
            QCOMPARE(f.clipboard->entries().first().text, u"kept"_s);
        QVERIFY(f.provider.storeError().isEmpty());
        QVERIFY(!f.provider.loadFailure());
    }

    void aListAskedForWhileOurWriteCommitsIsReadAfterIt_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("a copy") << u"copy"_s;
        QTest::newRow("an entry copied back") << u"copy back"_s;
        QTest::newRow("the expiry") << u"expiry"_s;
    }

    // A commit of ours waiting for a slow disk locks the file: a list asked for meanwhile (a
    // search) is read once that write is done, never failed by its lock.
    void aListAskedForWhileOurWriteCommitsIsReadAfterIt()
    {
        QFETCH(QString, write);
        SlowDisk disk;
        const QString file = newFile();
        seedStore(file, {{u"kept"_s, 120}, {u"other"_s, 60}, {u"expired"_s, kMonthAgo}});
        if (write == u"expiry"_s)
            disk.hold(); // the expiry runs at the start
        Fixture f(file);
        const auto letGo = qScopeGuard([&disk] { disk.release(); });
        if (write != u"expiry"_s) // the expiry at the start is done
            QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isWriting(), kLoadedMachineWaitMs);
        if (write == u"copy"_s) {
            disk.hold();
            f.provider.addHistoryItems(textRecords({u"new kept"_s}));
        } else if (write == u"copy back"_s) {
            disk.hold();
            QVERIFY(f.provider.copyToClipboard(u"other"_s));
        }
        QTRY_VERIFY_WITH_TIMEOUT(disk.waiting() > 0, kLoadedMachineWaitMs);
        f.provider.search(u"kept"_s);
        QVERIFY2(!f.provider.loadFailure(), qPrintable(f.provider.loadError()));

        disk.release();
        const QStringList found =
                write == u"copy"_s ? QStringList{u"new kept"_s, u"kept"_s} : QStringList{u"kept"_s};
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(f.provider.items()), found, kLoadedMachineWaitMs);
        QVERIFY2(!f.provider.loadFailure(), qPrintable(f.provider.loadError()));
    }

    void theHolderEndsWhileItsWriteRuns_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("disposed");
        for (const QString &write : {u"copy"_s, u"copy back"_s, u"expiry"_s}) {
            QTest::newRow(qPrintable(write + u", disposed"_s)) << write << true;
            QTest::newRow(qPrintable(write + u", destroyed"_s)) << write << false;
        }
    }

    // The holder disposed or destroyed while a write of its own waits for a slow disk: the write
    // ends with it, whole, and its answer reaches nothing that is gone (the sanitizer build sees
    // a use after free, a debug build an assertion on the store's thread).
    void theHolderEndsWhileItsWriteRuns()
    {
        QFETCH(QString, write);
        QFETCH(bool, disposed);
        SlowDisk disk;
        const QString file = newFile();
        seedStore(file, {{u"kept"_s, 120}, {u"other"_s, 60}, {u"expired"_s, kMonthAgo}});
        if (write == u"expiry"_s)
            disk.hold();
        auto f = std::make_unique<Fixture>(file);
        const auto letGo = qScopeGuard([&disk] { disk.release(); });
        if (write != u"expiry"_s) // the expiry at the start is done
            QTRY_VERIFY_WITH_TIMEOUT(!f->provider.isWriting(), kLoadedMachineWaitMs);
        if (write == u"copy"_s) {
            disk.hold();
            f->provider.addHistoryItems(textRecords({u"new"_s}));
        } else if (write == u"copy back"_s) {
            disk.hold();
            f->clock.advance(60'000);
            QVERIFY(f->provider.copyToClipboard(u"other"_s));
        }
        QTRY_VERIFY_WITH_TIMEOUT(disk.waiting() > 0, kLoadedMachineWaitMs);
        // The disk lets the write go a moment after the end begins, which waits for it.
        std::thread slowDisk([&disk] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            disk.release();
        });
        if (disposed)
            f->provider.dispose();
        else
            f.reset();
        slowDisk.join();
        QVERIFY(testsupport::turnEventLoop()); // an answer posted to what is gone would run now
        f.reset();
        const QString look = write == u"copy"_s
                ? u"SELECT count(*) FROM clipboard_items WHERE text_content = 'new'"_s
                : write == u"copy back"_s
                ? u"SELECT count(*) FROM clipboard_items WHERE id = 'other' AND updated_at = %1"_s
                          .arg(testsupport::noon().addSecs(60).toSecsSinceEpoch())
                : u"SELECT count(*) FROM clipboard_items WHERE id = 'expired'"_s;
        QCOMPARE(testsupport::rawSql(file, {look}), QVariantList{write == u"expiry"_s ? 0 : 1});
    }

    // A list that cannot be read while another program holds the whole file fails without
    // waiting the lock out (the program holds it until the test lets go: a search that waited
    // for it would never come back), and is read again by itself once the program lets go.
    void aListHeldUpByALockIsReadAgain()
    {
        const QString file = newFile();
        Fixture f(file);
        f.store(u"kept"_s);
        WriteLockHolder holder(file, /*exclusive=*/true);
        QTRY_VERIFY_WITH_TIMEOUT(holder.locked(), kLoadedMachineWaitMs);
        f.provider.search(u"kept"_s);
        QVERIFY(!holder.done());
        QVERIFY(f.provider.loadFailure());
        QVERIFY(ClipboardDatabase::lockedElsewhere(*f.provider.loadFailure()));
        QVERIFY(f.provider.items().isEmpty());
        holder.release();
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(f.provider.items()), QStringList{u"kept"_s},
                                  kLoadedMachineWaitMs);
        QVERIFY(!f.provider.loadFailure());
    }

    // The clock stepping back (a dual-boot machine set right) lists what is copied or marked
    // after the step above what was stored before it all the same.
    void aClockSteppedBackKeepsTheNewestFirst()
    {
        Fixture f(newFile());
        f.store(u"before the step"_s);
        f.clock.advance(-3 * 3600 * 1000);
        f.store(u"after the step"_s);
        QCOMPARE(textsOf(f.provider.items()),
                 (QStringList{u"after the step"_s, u"before the step"_s}));
        QVERIFY(f.row(u"after the step"_s)->updatedAt >= f.row(u"before the step"_s)->updatedAt);
        f.store(u"before the step"_s); // copied again
        QCOMPARE(textsOf(f.provider.items()).first(), u"before the step"_s);
        QVERIFY(f.provider.toggleFavorite(f.idOf(u"after the step"_s)));
        QCOMPARE(textsOf(f.provider.items()).first(), u"after the step"_s);
        QCOMPARE(listedOrder(*f.db), textsOf(f.provider.items()));
    }

    // The store file removed or replaced while the program runs: the next copy opens what is at
    // the path now, the user is told which, and copies go on being stored.
    void aStoreFileRemovedOrReplacedIsOpenedAgain_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced") << true;
    }
    void aStoreFileRemovedOrReplacedIsOpenedAgain()
    {
        QFETCH(bool, replaced);
        const QString file = newFile();
        Fixture f(file);
        RecordingNotifier notifier;
        f.store(u"in the old file"_s);
        if (replaced) {
            const QString other = newFile();
            {
                ClipboardDatabase restored(other);
                const QDateTime at = f.clock.now().addDays(-1);
                QVERIFY(restored.insertItem(ClipboardItemsCompanion::insert(
                        u"r1"_s, u"text"_s, at, at, std::nullopt, u"in the new file"_s)));
            }
            QCOMPARE(std::rename(QFile::encodeName(other).constData(),
                                 QFile::encodeName(file).constData()),
                     0);
        } else {
            QVERIFY(QFile::remove(file));
        }
        f.clock.advance(1000);
        f.store(u"first after"_s);
        QVERIFY2(f.provider.storeError().isEmpty(), qPrintable(f.provider.storeError()));
        const QString said =
                replaced ? u"clipboard_store_replaced"_s : u"clipboard_store_recreated"_s;
        QCOMPARE(notifier.toasts, QStringList{localizedTextWith(said, {{u"file"_s, file}})});
        const QStringList kept = replaced ? QStringList{u"in the new file"_s} : QStringList();
        QCOMPARE(textsOf(f.provider.items()), QStringList{u"first after"_s} + kept);
        f.clock.advance(1000);
        f.store(u"second after"_s);
        QCOMPARE(textsOf(f.provider.items()),
                 QStringList({u"second after"_s, u"first after"_s}) + kept);
        QCOMPARE(listedOrder(*f.db), textsOf(f.provider.items()));
        QCOMPARE(notifier.toasts.size(), 1);
    }

    // On a nearly full disk a large copy cannot be stored while a small one can: the kept large
    // copy does not take later copies down with it, nor is it forgotten while a long copy is
    // stored in slices, and what is still kept when the program ends is said.
    void aBacklogTheDiskHasNoRoomForLeavesNewCopiesAlone()
    {
        const QString file = newFile();
        Fixture f(file);
        RecordingNotifier notifier;
        bool ok = false;
        testsupport::rawSql(file,
                            {u"CREATE TRIGGER full BEFORE INSERT ON clipboard_items "
                             "WHEN length(new.text_content) > 1000 BEGIN "
                             "SELECT RAISE(ROLLBACK, 'database or disk is full'); END"_s},
                            &ok);
        QVERIFY(ok);
        const QString large(2000, u'x');
        f.store(large);
        QCOMPARE(f.provider.unsavedCount(), 1);
        for (const QString &small : {u"small one"_s, u"small two"_s}) {
            f.clock.advance(1000);
            f.store(small);
            QVERIFY2(f.row(small), qPrintable(small));
            QCOMPARE(textsOf(f.provider.items()).first(), small);
            QCOMPARE(f.provider.unsavedCount(), 1);
        }
        f.clock.advance(1000);
        f.copy(fileEntries(int(ClipboardCopyQueue::kSliceRecords) * 3));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(textsOf(f.provider.items()).first(), u"/d/f0.txt"_s);
        QCOMPARE(f.provider.unsavedCount(), 1);
        QCOMPARE(notifier.toasts.size(), 1); // the failure, said once
        QVERIFY(f.provider.storeError().contains(u"database or disk is full"_s));
        MessageCapture messages;
        f.provider.storePending();
        QVERIFY(messages.contains(u"clipboard history: 1 copies could not be saved"_s));
        QVERIFY(!f.row(large));
    }

    // Copies kept after failed stores are capped: the oldest go, whole parts stay, and the user
    // is told how many went.
    void droppedCopiesAreCountedAndAPartStaysWhole()
    {
        const QString file = newFile();
        Fixture f(file);
        RecordingNotifier notifier;
        QVERIFY(testsupport::failClipboardInserts(file, true));
        f.storeRead(textRecords(numbered(400, u"old %1"_s)));
        QCOMPARE(f.provider.unsavedCount(), 400);
        QCOMPARE(f.provider.droppedCount(), 0);
        const int part = int(ClipboardCopyQueue::kStorePart);
        f.storeRead(textRecords(numbered(part, u"new %1"_s)));
        QCOMPARE(f.provider.unsavedCount(), part);
        QCOMPARE(f.provider.droppedCount(), 400);
        QCOMPARE(notifier.toasts.size(), 2); // the failure, then what was dropped
        QCOMPARE(notifier.toasts.last(),
                 localizedTextWith(u"clipboard_copies_dropped"_s, {{u"count"_s, u"400"_s}}));

        QVERIFY(testsupport::failClipboardInserts(file, false));
        f.store(u"at last"_s);
        QCOMPARE(f.provider.unsavedCount(), 0);
        QCOMPARE(f.provider.droppedCount(), 0);
        QVERIFY(f.row(u"new 0"_s) && f.row(u"new %1"_s.arg(part - 1)));
        QVERIFY(!f.row(u"old 0"_s));
        QCOMPARE(textsOf(f.provider.items()).first(2), (QStringList{u"at last"_s, u"new 0"_s}));
    }

    // A failure that ends the whole transaction says its own cause; nothing is written after it,
    // and what the list shows is what the file holds.
    void aFailureThatEndsTheTransactionSaysWhy()
    {
        const QString file = newFile();
        Fixture f(file);
        f.store(u"before"_s);
        bool ok = false;
        testsupport::rawSql(file,
                            {u"CREATE TRIGGER full BEFORE INSERT ON clipboard_items "
                             "WHEN new.text_content = 'middle' BEGIN "
                             "SELECT RAISE(ROLLBACK, 'database or disk is full'); END"_s},
                            &ok);
        QVERIFY(ok);
        f.storeRead(textRecords({u"first"_s, u"middle"_s, u"last"_s}));
        QVERIFY2(f.provider.storeError().contains(u"database or disk is full"_s),
                 qPrintable(f.provider.storeError()));
        QVERIFY(!f.provider.storeError().contains(u"no transaction"_s));
        QCOMPARE(f.provider.unsavedCount(), 3);
        QCOMPARE(testsupport::rawSql(file, {u"SELECT count(*) FROM clipboard_items"_s}),
                 QVariantList{1});
        QCOMPARE(textsOf(f.provider.items()), QStringList{u"before"_s});

        QVERIFY(testsupport::failClipboardInserts(file, false));
        f.store(u"after"_s);
        QCOMPARE(textsOf(f.provider.items()),
                 (QStringList{u"after"_s, u"first"_s, u"middle"_s, u"last"_s, u"before"_s}));
        QVERIFY(f.provider.storeError().isEmpty());
    }

    // Copies kept after a failed store are tried again when the program ends.
    void keptCopiesAreTriedAgainAtTheEnd()
    {
        const QString file = newFile();
        Fixture f(file);
        RecordingNotifier notifier;
        QVERIFY(testsupport::failClipboardInserts(file, true));
        f.store(u"kept"_s);
        QCOMPARE(f.provider.unsavedCount(), 1);
        QVERIFY(testsupport::failClipboardInserts(file, false));
        f.provider.storePending();
        QCOMPARE(f.provider.unsavedCount(), 0);
        QVERIFY(f.row(u"kept"_s));
    }

    // A preset range takes its bounds from the clock at every reload: "today" lists what is
    // copied later, and means the new day once the page is shown again after midnight.
    void presetRangesFollowTheClock()
    {
        Fixture f(newFile());
        f.store(u"this morning"_s);
        f.provider.filterByTimeRange(ClipboardTimeRange::today);
        QCOMPARE(f.provider.timeRange(), ClipboardTimeRange::today);
        const QDateTime midnight(testsupport::noon().date(), QTime(0, 0));
        QCOMPARE(f.provider.filters().startDate, std::optional(midnight));
        QVERIFY(!f.provider.filters().endDate);
        f.clock.advance(3 * 3600 * 1000);
        f.store(u"this afternoon"_s);
        QCOMPARE(textsOf(f.provider.items()),
                 (QStringList{u"this afternoon"_s, u"this morning"_s}));

        f.clock.advance(24 * 3600 * 1000);
        QSignalSpy published(&f.provider, &ClipboardHistoryProvider::itemsPublished);
        f.provider.refreshTimeRange();
        QCOMPARE(f.provider.filters().startDate, std::optional(midnight.addDays(1)));
        QCOMPARE(published.size(), 1);
        QVERIFY(f.provider.items().isEmpty());
        f.provider.refreshTimeRange(); // the same bounds: nothing to read again
        QCOMPARE(published.size(), 1);

        // Fixed bounds stay as given; all has none.
        f.provider.filterByTimeRange(midnight, midnight.addDays(1));
        QCOMPARE(f.provider.timeRange(), ClipboardTimeRange::custom);
        f.provider.refreshTimeRange();
        QCOMPARE(f.provider.filters().startDate, std::optional(midnight));
        f.provider.filterByTimeRange(ClipboardTimeRange::all);
        QVERIFY(!f.provider.filters().startDate && !f.provider.filters().endDate);
    }

    void copyBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << u"text"_s;
        QTest::newRow("file") << u"file"_s;
        QTest::newRow("image") << u"image"_s;
        QTest::newRow("image file gone") << u"gone"_s;
        QTest::newRow("image file not an image") << u"garbage"_s;
    }
    void copyBack()
    {
        QFETCH(QString, kind);
        RecordingNotifier notifier;
        Fixture f(newFile());
        const QString imagePath = m_dir.filePath(u"shot %1.png"_s.arg(m_files));
        {
            QFile image(imagePath);
            QVERIFY(image.open(QIODevice::WriteOnly));
            image.write(kind == u"garbage"_s ? QByteArray("not a picture") : pngBytes());
        }
        const QUrl imageUrl = QUrl::fromLocalFile(imagePath);
        if (kind == u"text"_s)
            f.copyText(u"  back  "_s);
        else if (kind == u"file"_s)
            f.copy({FakeClipboard::Entry{{}, QUrl::fromLocalFile(u"/d/my file.txt"_s), {}}});
        else
            f.copy({FakeClipboard::Entry{{}, imageUrl, {{Clipboard::Format::Png, pngBytes()}}}});
        QTRY_COMPARE_WITH_TIMEOUT(f.provider.items().size(), 1, kLoadedMachineWaitMs);
        const ClipboardHistoryItem entry = f.provider.items().first();
        if (kind == u"gone"_s)
            QVERIFY(QFile::remove(imagePath));

        f.clipboard->setText(u"something else"_s);
        f.clock.advance(60'000);
        const bool ok = f.provider.copyToClipboard(entry.id);
        // Read once the entry's new time (if any) is written on the store's thread.
        const auto updatedAt = [&f, &entry]() -> std::optional<QDateTime> {
            if (!QTest::qWaitFor([&f] { return !f.provider.isWriting(); }, kLoadedMachineWaitMs))
                return std::nullopt;
            const std::optional<std::optional<ClipboardItem>> row =
                    testsupport::valueOf(f.db->findItemById(entry.id));
            return row && *row ? std::optional((*row)->updatedAt) : std::nullopt;
        };
        const QList<FakeClipboard::Entry> &now = f.clipboard->entries();
        QCOMPARE(now.size(), 1);
        if (kind == u"gone"_s || kind == u"garbage"_s) {
            QVERIFY(!ok);
            QCOMPARE(now.first().text, u"something else"_s);
            QCOMPARE(updatedAt(), std::optional(entry.updatedAt));
            QVERIFY(notifier.toasts.isEmpty());
            return;
        }
        QVERIFY(ok);
        QCOMPARE(updatedAt(), std::optional(entry.updatedAt.addSecs(60)));
        QCOMPARE(notifier.toasts, QStringList{u"copied_to_clipboard"_s});
        if (kind == u"text"_s) {
            QCOMPARE(now.first().text, u"  back  "_s);
        } else if (kind == u"file"_s) {
            QCOMPARE(now.first().text, u"/d/my%20file.txt"_s);
        } else {
            QCOMPARE(now.first().fileUrl, imageUrl);
            QVERIFY(!QImage::fromData(now.first().images.value(Clipboard::Format::Png)).isNull());
        }
        QVERIFY(!f.provider.copyToClipboard(u"unknown"_s));
    }

    void expiryAtStartAndDaily_data()
    {
        QTest::addColumn<bool>("featureOn");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void expiryAtStartAndDaily()
    {
        QFETCH(bool, featureOn);
        intervals::setScale(0.00001); // a day in 864 ms
        const QString file = newFile();
        ManualClock clock(testsupport::noon());
        {
            ClipboardDatabase seed(file, clock);
            for (const char *id : {"old", "older"}) {
                const QDateTime at = testsupport::noon().addDays(-31);
                QVERIFY(seed.insertItem(ClipboardItemsCompanion::insert(
                        QString::fromLatin1(id), u"text"_s, at, at, {}, QString::fromLatin1(id))));
            }
        }
        MessageCapture capture;
        Fixture f(file, featureOn);
        if (!featureOn) {
            // A day has passed twice over, and no expiry ran.
            QVERIFY(testsupport::waitPastTimersOf(
                    intervals::scaled(ClipboardHistoryProvider::kCleanupInterval)));
            QCOMPARE(capture.count(u"✅ 开始清理过期数据"_s), 0);
            return;
        }
        QCOMPARE(capture.count(u"✅ 开始清理过期数据"_s), 1);
        QTRY_COMPARE_WITH_TIMEOUT(capture.count(u"✅ 清理了 2 条过期记录"_s), 1,
                                  kLoadedMachineWaitMs); // said once it is done
        QTRY_COMPARE_WITH_TIMEOUT(capture.count(u"✅ 开始清理过期数据"_s), 2, kLoadedMachineWaitMs);
        QCOMPARE(capture.startingWith(u"✅ 清理了"_s).size(), 1); // nothing more to delete
    }
};

TAVOLUNE_TEST(TestHistoryClipboard)
#include "tst_history_clipboard.moc"
