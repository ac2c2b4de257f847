#include "clipboard/async_clipboard_service.h"
#include "clipboard/clipboard_manager.h"
#include "clipboard/enhanced_clipboard_watcher.h"
#include "core/clock.h"
#include "core/host.h"
#include "host_api/host_context.h"
#include "plugins/system_clipboard.h"
#include "support/event_loop_turns.h"
#include "support/fake_desktop.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <qcorosignal.h>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

using Entry = FakeClipboard::Entry;
using Format = Clipboard::Format;

// Counts the watcher's reports through an ordinary listener.
class Listener : public QObject
{
public:
    int calls = 0;
    void onChange() { ++calls; }
};

// One text item that counts the reads it answers; the text can be held, like an owner that is
// slow to answer right after its change notice.
class CountingClipboard final : public Clipboard
{
    Q_OBJECT

public:
    std::optional<quint64> stamp; // none: the platform cannot tell
    QString text = u"first"_s;
    bool holdText = false;
    int listings = 0;
    int textReads = 0;

    // New contents as the platform shows them: a stamp that moves, with or without the notice.
    void change(const QString &newText, bool notify)
    {
        text = newText;
        if (stamp)
            ++*stamp;
        if (notify)
            Q_EMIT changed();
    }
    void release()
    {
        holdText = false;
        Q_EMIT released();
    }

    QCoro::Task<std::optional<QList<Item>>> items() override
    {
        ++listings;
        co_return QList<Item>{Item{{Format::PlainText}}};
    }
    QCoro::Task<std::optional<QString>> readText(qsizetype) override
    {
        ++textReads;
        if (holdText)
            co_await qCoro(this, &CountingClipboard::released);
        co_return std::optional<QString>(text); // a copy: g++ 12 moves from a bare member here
    }
    QCoro::Task<std::optional<QUrl>> readFileUrl(qsizetype) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QByteArray>> readImage(qsizetype, Format) override
    {
        co_return std::nullopt;
    }
    std::optional<quint64> changeStamp() const override { return stamp; }
    void setText(const QString &newText) override { change(newText, true); }
    void setImageFile(const QUrl &, const QByteArray &) override {}
    void clear() override { change({}, true); }

Q_SIGNALS:
    void released();
};

// A file manager's copy of many files: their list and the same list as text. Counts how often
// each is handed out, as an owner on another connection counts the transfers it answers.
class FileListMime final : public QMimeData
{
public:
    explicit FileListMime(int count)
    {
        for (int i = 0; i < count; ++i)
            m_files.append(QUrl::fromLocalFile(u"/home/u/photos/picture %1.jpeg"_s.arg(i)));
        for (const QUrl &file : std::as_const(m_files))
            m_list += file.toEncoded() + "\r\n";
    }

    const QList<QUrl> &files() const { return m_files; }
    mutable QMap<QString, int> transfers;

    QStringList formats() const override { return {u"text/uri-list"_s, u"text/plain"_s}; }
    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        ++transfers[type];
        if (type == u"text/uri-list"_s)
            return QVariant::fromValue(QList<QVariant>(m_files.cbegin(), m_files.cend()));
        if (type == u"text/plain"_s)
            return QString::fromUtf8(m_list);
        return {};
    }

private:
    QList<QUrl> m_files;
    QByteArray m_list;
};

QCoro::Task<int> heldAction(QStringList *order, std::shared_ptr<FakeClipboard> clipboard)
{
    if (order)
        order->append(u"slow start"_s);
    co_await clipboard->items(); // held until released
    if (order)
        order->append(u"slow end"_s);
    co_return 1;
}

QCoro::Task<int> quickAction(QStringList *order)
{
    order->append(u"fast"_s);
    co_return 2;
}

} // namespace

class TestClipboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        intervals::setScale(0.01);
        m_desktop = std::make_unique<FakeDesktop>();
        m_context = HostContext{nullptr, nullptr, &m_desktop->registry};
        host::setContext(&m_context);
    }
    void cleanup()
    {
        host::setContext(nullptr);
        intervals::setScale(1.0);
    }

    void readsTextFilesAndImages()
    {
        ManualClock clock;
        ClipboardManager manager([this] { return m_desktop->clipboard; }, clock);
        const QUrl photo = QUrl::fromLocalFile(u"/home/u/photo.png"_s);
        const QUrl doc = QUrl::fromLocalFile(u"/home/u/my file.txt"_s);
        m_desktop->clipboard->setEntries({
                Entry{u"  hello "_s, {}, {}},
                Entry{{},
                      photo,
                      {{Format::Png, "png"}, {Format::Jpeg, "jpeg"}, {Format::Gif, "gif"}}},
                Entry{u"name"_s, doc, {}},
                Entry{{}, {}, {{Format::Png, "screenshot"}}},
        });

        const ClipboardItems items = QCoro::waitFor(manager.checkClipboardContentType());
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0]->contentType, ContentType::text);
        QCOMPARE(items[0]->text.value_or(QString()), u"  hello "_s); // untrimmed
        QVERIFY(!items[0]->fileUri);
        QCOMPARE(items[1]->contentType, ContentType::image);
        QCOMPARE(items[1]->fileUri.value_or(QUrl()), photo);
        QCOMPARE(items[1]->imageBytes.value_or(QByteArray()),
                 QByteArray("jpeg")); // JPEG before GIF and PNG
        QVERIFY(!items[1]->text);
        QCOMPARE(items[2]->contentType, ContentType::file);
        QCOMPARE(items[2]->fileUri.value_or(QUrl()), doc);
        QVERIFY(!items[2]->imageBytes);
        // Image data without a file is read as text that has no text.
        QCOMPARE(items[3]->contentType, ContentType::text);
        QVERIFY(!items[3]->text);
        QVERIFY(!items[3]->imageBytes);
        for (const ClipboardRecord &record : items) {
            QCOMPARE(record->groupId, items[0]->groupId);
            QCOMPARE(record->time, clock.now());
        }
        QVERIFY(!QUuid::fromString(items[0]->groupId).isNull());

        const ClipboardItems again = QCoro::waitFor(manager.checkClipboardContentType());
        QVERIFY(again[0]->groupId != items[0]->groupId);
    }

    // Every item of a copied list reads from the one transfer of its listing: a listing and its
    // reads cost the same for two files and for two thousand.
    void aFileListIsTransferredOncePerListing()
    {
        constexpr int kFiles = 2000;
        auto *mime = new FileListMime(kFiles);
        QGuiApplication::clipboard()->setMimeData(mime); // the clipboard owns it
        auto clipboard = std::make_shared<SystemClipboard>();
        EnhancedClipboardWatcher watcher([clipboard] { return clipboard; });
        ClipboardManager manager([clipboard] { return clipboard; });

        QVERIFY(QCoro::waitFor(watcher.clipboardHash()));
        const ClipboardItems records = QCoro::waitFor(manager.checkClipboardContentType());
        QCOMPARE(records.size(), kFiles);
        for (qsizetype i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i]->contentType, ContentType::file);
            QCOMPARE(records[i]->fileUri.value_or(QUrl()), mime->files().at(i));
            QCOMPARE(records[i]->groupId, records[0]->groupId);
        }
        // Two listings (the fingerprint's and the read's), each transferring each value once.
        for (auto it = mime->transfers.cbegin(); it != mime->transfers.cend(); ++it)
            QVERIFY2(it.value() <= 2, qPrintable(it.key() + u": "_s + QString::number(it.value())));
        QGuiApplication::clipboard()->clear();
    }

    void failuresGiveAnEmptyList()
    {
        ClipboardManager manager([this] { return m_desktop->clipboard; });
        m_desktop->clipboard->setEntries({Entry{u"a"_s, {}, {}}});
        m_desktop->clipboard->failText = true;
        QVERIFY(QCoro::waitFor(manager.checkClipboardContentType()).isEmpty());
        m_desktop->clipboard->failText = false;
        m_desktop->clipboard->failItems = true;
        QVERIFY(QCoro::waitFor(manager.checkClipboardContentType()).isEmpty());

        ClipboardManager withoutClipboard([] { return std::shared_ptr<Clipboard>(); });
        QVERIFY(QCoro::waitFor(withoutClipboard.checkClipboardContentType()).isEmpty());
    }

    void slowItemListTimesOut()
    {
        ClipboardManager manager([this] { return m_desktop->clipboard; });
        m_desktop->clipboard->setEntries({Entry{u"a"_s, {}, {}}});
        m_desktop->clipboard->hold(); // never released: the 800 ms limit (scaled) ends the read
        QVERIFY(QCoro::waitFor(manager.checkClipboardContentType()).isEmpty());
        m_desktop->clipboard->release();
    }

    void concurrentReadsShareOneRead()
    {
        ClipboardManager manager([this] { return m_desktop->clipboard; });
        m_desktop->clipboard->setEntries({Entry{u"shared"_s, {}, {}}});
        m_desktop->clipboard->hold();
        auto first = manager.checkClipboardContentType();
        auto second = manager.checkClipboardContentType(true);
        QCOMPARE(m_desktop->clipboard->itemsCalls, 1);
        m_desktop->clipboard->release();
        const ClipboardItems a = QCoro::waitFor(std::move(first));
        const ClipboardItems b = QCoro::waitFor(std::move(second));
        QCOMPARE(m_desktop->clipboard->itemsCalls, 1);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
        QCOMPARE(a[0].get(), b[0].get()); // the very same record
        a[0]->contentType = ContentType::code;
        QCOMPARE(b[0]->contentType, ContentType::code);

        // The next read is a new one.
        const ClipboardItems c = QCoro::waitFor(manager.checkClipboardContentType());
        QCOMPARE(m_desktop->clipboard->itemsCalls, 2);
        QVERIFY(c[0].get() != a[0].get());
    }

    void lockOrdersActions()
    {
        ClipboardManager manager([this] { return m_desktop->clipboard; });
        QStringList order;
        m_desktop->clipboard->hold();
        std::shared_ptr<FakeClipboard> clipboard = m_desktop->clipboard;
        auto slow = [&order, clipboard] {
            return heldAction(&order, clipboard);
        };
        auto fast = [&order] {
            return quickAction(&order);
        };
        auto first = manager.withLock<int>(slow);
        auto second = manager.withLock<int>(fast);
        auto third = manager.withLock<int>(fast);
        QCOMPARE(order, QStringList{u"slow start"_s});
        m_desktop->clipboard->release();
        QCOMPARE(QCoro::waitFor(std::move(first)), 1);
        QCOMPARE(QCoro::waitFor(std::move(second)), 2);
        QCOMPARE(QCoro::waitFor(std::move(third)), 2);
        QCOMPARE(order, (QStringList{u"slow start"_s, u"slow end"_s, u"fast"_s, u"fast"_s}));
    }

    void pausedReaderReturnsNothingUnlessPassed()
    {
        ClipboardManager manager([this] { return m_desktop->clipboard; });
        m_desktop->clipboard->setEntries({Entry{u"x"_s, {}, {}}});
        manager.pause();
        QVERIFY(QCoro::waitFor(manager.checkClipboardContentType()).isEmpty());
        QCOMPARE(m_desktop->clipboard->itemsCalls, 0); // the platform is not asked
        QCOMPARE(QCoro::waitFor(manager.checkClipboardContentType(true)).size(), 1);
        manager.start();
        QCOMPARE(QCoro::waitFor(manager.checkClipboardContentType()).size(), 1);
    }

    void selectionGrabReadsPastThePause()
    {
        ClipboardManager manager([this] { return m_desktop->clipboard; });
        bool pausedDuringCopy = false;
        m_desktop->selection->onCopy = [&] {
            pausedDuringCopy = manager.isPaused();
            m_desktop->clipboard->setText(u"selected words"_s);
            return SelectedTextReader::Outcome{true, {}};
        };
        const auto items =
                QCoro::waitFor(AsyncClipboardService::safeGetScreenSelectedText(&manager));
        QVERIFY(pausedDuringCopy);
        QVERIFY(!manager.isPaused());
        QVERIFY(items);
        QCOMPARE(items->size(), 1);
        QCOMPARE(items->at(0)->text.value_or(QString()), u"selected words"_s);

        // A failed copy is printed and the clipboard is read all the same.
        m_desktop->selection->onCopy = [] {
            return SelectedTextReader::Outcome{false, u"no window"_s};
        };
        QTest::ignoreMessage(QtDebugMsg, "🔴 屏幕文本提取失败: no window");
        const auto stale =
                QCoro::waitFor(AsyncClipboardService::safeGetScreenSelectedText(&manager));
        QVERIFY(stale);
        QCOMPARE(stale->at(0)->text.value_or(QString()), u"selected words"_s);
    }

    void selectionGrabGivesNoneWhenTheReadHangs()
    {
        ClipboardManager manager([this] { return m_desktop->clipboard; });
        m_desktop->clipboard->setEntries({Entry{u"x"_s, {}, {}}});
        // Another action holds the read lock past the 3-second limit (scaled).
        m_desktop->clipboard->hold();
        std::shared_ptr<FakeClipboard> clipboard = m_desktop->clipboard;
        auto blocker =
                manager.withLock<int>([clipboard] { return heldAction(nullptr, clipboard); });
        const auto items =
                QCoro::waitFor(AsyncClipboardService::safeGetScreenSelectedText(&manager));
        QVERIFY(!items);
        // The protected steps end on their own and resume the reader.
        QTRY_VERIFY(!manager.isPaused());
        m_desktop->clipboard->release();
        QCOMPARE(QCoro::waitFor(std::move(blocker)), 1);
        QCOMPARE(QCoro::waitFor(manager.checkClipboardContentType()).size(), 1);
    }

    void watcherReportsEachNewFingerprintOnce()
    {
        EnhancedClipboardWatcher watcher([this] { return m_desktop->clipboard; });
        Listener listener;
        watcher.addListener(&listener, &Listener::onChange);
        watcher.addListener(&listener, &Listener::onChange); // registered once
        FakeClipboard &clipboard = *m_desktop->clipboard;
        clipboard.setText(u"A"_s);
        QCoro::waitFor(watcher.start());
        // Without a change stamp every tick reads, and the fake answers at once: two more
        // reads are two whole ticks, which would have reported a change.
        const auto twoMoreTicks = [&clipboard] {
            const int reads = clipboard.itemsCalls;
            QTRY_VERIFY_WITH_TIMEOUT(clipboard.itemsCalls >= reads + 2,
                                     testsupport::kLoadedMachineWaitMs);
        };
        twoMoreTicks(); // the contents at start are no change
        QCOMPARE(listener.calls, 0);

        const auto settle = [&](int expected) {
            QTRY_COMPARE(listener.calls, expected);
            twoMoreTicks(); // poll ticks and the change signal report it only once
            QCOMPARE(listener.calls, expected);
        };
        clipboard.setText(u"B"_s);
        settle(1);
        clipboard.setText(u"B"_s); // same contents again
        settle(1);
        clipboard.setText(u"A"_s);
        settle(2);
        clipboard.clear(); // an empty clipboard reports nothing and keeps the last fingerprint
        settle(2);
        clipboard.setText(u"A"_s);
        settle(2);
        clipboard.setEntries({Entry{{}, {}, {{Format::Png, "one"}}}});
        settle(3);
        clipboard.setEntries({Entry{{}, {}, {{Format::Png, "two"}}}}); // both are "image:present"
        settle(3);

        QCoro::waitFor(watcher.stop());
        const int readsWhenStopped = clipboard.itemsCalls;
        clipboard.setText(u"C"_s);
        QVERIFY(testsupport::waitPastTimersOf(
                intervals::scaled(EnhancedClipboardWatcher::kPollInterval)));
        QCOMPARE(clipboard.itemsCalls, readsWhenStopped); // neither the notice nor a tick read
        QCOMPARE(listener.calls, 3);
        QCoro::waitFor(watcher.start());
        clipboard.setText(u"D"_s);
        settle(4);
        watcher.removeListener(&listener, &Listener::onChange);
        clipboard.setText(u"E"_s);
        twoMoreTicks();
        QCOMPARE(listener.calls, 4);
        QCoro::waitFor(watcher.stop());
    }

    void watcherPollsWithoutChangeSignal()
    {
        EnhancedClipboardWatcher watcher([this] { return m_desktop->clipboard; });
        Listener listener;
        watcher.addListener(&listener, &Listener::onChange);
        QCoro::waitFor(watcher.start());
        {
            const QSignalBlocker quiet(m_desktop->clipboard.get()); // no change signal at all
            m_desktop->clipboard->setText(u"polled"_s);
        }
        QTRY_COMPARE(listener.calls, 1);
        QCoro::waitFor(watcher.stop());
    }

    // A tick reads only when the stamp moved since the last complete read, or when there is none.
    void watcherReadsOnlyWhenTheStampMoves_data()
    {
        QTest::addColumn<bool>("stamped");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("readsEveryTick");
        QTest::addColumn<int>("reports");
        QTest::newRow("unchanged stamp") << true << false << false << 0;
        QTest::newRow("stamp moved with its notice") << true << true << false << 1;
        QTest::newRow("no stamp") << false << false << true << 0;
    }
    void watcherReadsOnlyWhenTheStampMoves()
    {
        QFETCH(bool, stamped);
        QFETCH(bool, change);
        QFETCH(bool, readsEveryTick);
        QFETCH(int, reports);
        auto clipboard = std::make_shared<CountingClipboard>();
        if (stamped)
            clipboard->stamp = 7;
        EnhancedClipboardWatcher watcher([clipboard] { return clipboard; });
        Listener listener;
        watcher.addListener(&listener, &Listener::onChange);
        QCoro::waitFor(watcher.start());
        QCOMPARE(clipboard->listings, 1); // the fingerprint at start
        QCOMPARE(clipboard->textReads, 1);

        // A stamp that counts every notice leaves the poll nothing to find: it waits.
        QCOMPARE(watcher.isPolling(), !stamped);
        if (change)
            clipboard->change(u"second"_s, true);
        if (readsEveryTick) {
            QTRY_VERIFY_WITH_TIMEOUT(clipboard->listings >= 5, testsupport::kLoadedMachineWaitMs);
        } else {
            // Past the ticks that a running poll would have made by now.
            QVERIFY(testsupport::waitPastTimersOf(
                    intervals::scaled(EnhancedClipboardWatcher::kPollInterval)));
        }
        QCOMPARE(listener.calls, reports);
        QCOMPARE(watcher.isPolling(), !stamped);
        if (!readsEveryTick) {
            const int reads = change ? 2 : 1; // one read of the moved stamp, then none
            QCOMPARE(clipboard->listings, reads);
            QCOMPARE(clipboard->textReads, reads);
        }
        QCoro::waitFor(watcher.stop());
    }

    // A read that timed out vouches for nothing: the next tick reads again, though no newer
    // notice came (the owner was slow right after its notice).
    void watcherRetriesATimedOutRead()
    {
        auto clipboard = std::make_shared<CountingClipboard>();
        clipboard->stamp = 1;
        EnhancedClipboardWatcher watcher([clipboard] { return clipboard; });
        Listener listener;
        watcher.addListener(&listener, &Listener::onChange);
        QCoro::waitFor(watcher.start());

        clipboard->holdText = true;
        clipboard->change(u"second"_s, true);
        QTRY_VERIFY(clipboard->textReads >= 3); // the notice's read and the ticks after it
        QCOMPARE(listener.calls, 0);
        QVERIFY(watcher.isPolling());
        clipboard->release();
        QTRY_COMPARE(listener.calls, 1);
        QTRY_VERIFY(!watcher.isPolling());
        const int reads = clipboard->textReads;
        // Complete now: the same stamp is not read again.
        QVERIFY(testsupport::waitPastTimersOf(
                intervals::scaled(EnhancedClipboardWatcher::kPollInterval)));
        QCOMPARE(clipboard->textReads, reads);
        QCOMPARE(listener.calls, 1);
        QCoro::waitFor(watcher.stop());
    }

private:
    std::unique_ptr<FakeDesktop> m_desktop;
    HostContext m_context;
};
TAVOLUNE_TEST(TestClipboard)

#include "tst_desktop_clipboard.moc"
