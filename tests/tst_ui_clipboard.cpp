/*
 * Drives the clipboard history page as a user would and checks the cards, the provider behind them
 * and what reaches the fake desktop. Rows the fixture writes to a temporary database come into the
 * page when the provider reads its list again; live copies go from the fake clipboard through the
 * provider to a store thread, so tests wait for the pending store before they look. The fixture
 * installs a process-wide host context and window control and withdraws both at its end, so two
 * fixtures must not overlap. Locale and interval scale are process-wide too. Other cases call the
 * helpers for times, links, previews and highlighting directly.
 */
#include "clipboard/clipboard_manager.h"
#include "core/host.h"
#include "core/window_manager_setting.h"
#include "host_api/host_context.h"
#include "i18n/translation_lookup.h"
#include "pages/clipboard_history/clipboard_card_stack.h"
#include "pages/clipboard_history/clipboard_entry_card.h"
#include "pages/clipboard_history/clipboard_history_page.h"
#include "pages/clipboard_history/clipboard_image_loader.h"
#include "pages/clipboard_history/clipboard_preview_rules.h"
#include "pages/clipboard_history/image_preview_dialog.h"
#include "pages/clipboard_history/selectable_highlight_view.h"
#include "providers/clipboard_history_provider.h"
#include "router/route_stack.h"
#include "support/event_loop_turns.h"
#include "support/fake_desktop.h"
#include "support/fake_window_control.h"
#include "support/manual_clock.h"
#include "support/raw_sql.h"
#include "support/recording_notifier.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "widgets/action_button.h"
#include "widgets/unified_settings_controls.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <sched.h>

using namespace Qt::StringLiterals;
using namespace clipboard_history;
using testsupport::kLoadedMachineWaitMs;

namespace {

// Noon, local time: the page's times and ranges are local.
// The page over a holder on a temporary store, a fake clipboard, a manual clock, fake desktop
// facilities and a recording notifier.
struct ClipboardPageFixture
{
    // The database takes the clock by way of the initializer list; that works because clock is
    // declared before db and so exists already. Passing the path of a file prepared beforehand
    // lets a test start from a damaged or hand-made store.
    explicit ClipboardPageFixture(const QString &file)
        : db(std::make_unique<ClipboardDatabase>(file, clock))
    {
        // Window control and context are in place before provider.init(), so whatever that call
        // reaches finds them. The context keeps a bare pointer to desktop.registry, and the host
        // one to the context: both members must live until the destructor has withdrawn them.
        WindowManagerSetting::setWindowControl(window);
        window->visible = true;
        context.registry = &desktop.registry;
        host::setContext(&context);
        provider.init();
        // The expiry at the start is written on the store's thread: the test's own writes and
        // reads of the file come after it.
        [this] {
            // The check macro leaves its function early on failure. Inside a lambda it leaves just
            // the lambda: the test is marked as failed and construction still runs to its end.
            QTRY_VERIFY_WITH_TIMEOUT(!provider.isWriting(), kLoadedMachineWaitMs);
        }();
    }
    ~ClipboardPageFixture()
    {
        // The page goes first, while the context and the window control are still installed; it
        // also holds on to the provider and the clock, which are destroyed after this body with
        // the other members.
        page.reset();
        host::setContext(nullptr);
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // Stores an entry last used `agoSeconds` before now, then reloads the holder's list.
    QString add(const QString &word, std::optional<QString> text, std::optional<QString> path = {},
                qint64 agoSeconds = 0)
    {
        // Four digits padded with zeros: the first entry is id0001, the twelfth id0012. The
        // counter belongs to the fixture, so ids start again with a new one.
        const QString id = u"id%1"_s.arg(++ids, 4, 10, QChar(u'0'));
        // The same time is given to the row twice, and the entry's id is passed again as the fifth
        // value. With agoSeconds 0 two entries added in a row get equal times, so tests that check
        // an order pass different values.
        const QDateTime at = clock.now().addSecs(-agoSeconds);
        // A lambda again, here out of need: QVERIFY returns without a value, which a function
        // returning QString cannot do.
        [&] {
            QVERIFY(db->insertItem(
                    ClipboardItemsCompanion::insert(id, word, at, at, id, text, path)));
        }();
        // The id is returned even if the insert failed; the failure is on record by then, and
        // later lookups by this id find no card.
        return id;
    }
    // Rows from add() go straight to the database, past the provider, so its list knows nothing of
    // them until this call makes it read again. One call after a batch of adds is enough. Being
    // clearSearch(), it also ends a search in force.
    void reload() { provider.clearSearch(); }
    // The returned reference lasts until the next open() or page.reset(). show() does not wait for
    // the window to appear: tests that depend on layout or on the intro wait for it themselves.
    ClipboardHistoryPage &open(QSize size = {640, 720})
    {
        // Leaving the page is counted here instead of navigating, so the page stays alive after
        // its close button was used; closeOnTheRouteStack() covers the case where leaving destroys
        // it.
        page = std::make_unique<ClipboardHistoryPage>(
                provider, [this] { ++closed; }, clock);
        page->resize(size);
        page->show();
        return *page;
    }
    // Null when no card shows the id, for instance because the entry lies beyond the pages loaded
    // so far. Cards are reused for other entries, so ask again after the list has changed.
    ClipboardEntryCard *card(const QString &id) const { return page->card(id); }

    // Stands still at noon until advance() moves it, in milliseconds. The order of the members
    // here is the order of their dependencies: clock, clipboard and db come before the provider
    // that uses them, and are destroyed after it.
    ManualClock clock{testsupport::noon()};
    // The manager and the provider both get this one object from their callbacks, so what a test
    // puts in is what they read, and what the page copies back can be read here.
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    ClipboardManager manager{[this] { return clipboard; }, clock};
    std::unique_ptr<ClipboardDatabase> db;
    // The provider reaches the database through a callback returning a bare pointer; ownership
    // stays with db, which must outlive the provider.
    ClipboardHistoryProvider provider{manager,
                                      [this] { return std::shared_ptr<Clipboard>(clipboard); },
                                      [] { return true; }, [this] { return db.get(); }, clock};
    // Starts out visible; tests read the flag to see whether an action hid the window.
    std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
    FakeDesktop desktop;
    HostContext context;
    // Tests compare its toasts as a whole list or by count, so a report given twice fails as
    // surely as one left out.
    RecordingNotifier notifier;
    std::unique_ptr<ClipboardHistoryPage> page;
    int closed = 0;
    int ids = 0;
};

// Joins without a line break at the end: lines(3, "ab") is "ab\nab\nab", three lines and eight
// characters. A count of 0 gives an empty string.
QString lines(int count, const QString &line)
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << line;
    return all.join(u'\n');
}

// Runs every thread of the process on the core the test runs on while it lives: a worker woken
// there then often runs before the thread that woke it goes on.
class OneCore
{
public:
    // Saves the affinity of the constructing thread, then narrows the process to the core that
    // thread is on at this moment. On Linux a new thread inherits the mask of the one that starts
    // it, so workers started later land on the same core.
    OneCore()
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        setForEveryThread(one);
    }
    // Gives the constructing thread's old mask to the threads that exist now, including those
    // started in between. A thread that had a mask of its own before gets this one instead.
    ~OneCore() { setForEveryThread(m_before); }
    // Not copyable: the end of a copy would lift the restriction while the first object still
    // counts on it.
    OneCore(const OneCore &) = delete;
    OneCore &operator=(const OneCore &) = delete;

private:
    static void setForEveryThread(const cpu_set_t &cores)
    {
        // Linux lists one directory per thread under this path, named by the thread's id. Setting
        // the affinity of the process id alone would change just its main thread.
        const QStringList threads =
                QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Results are not looked at: a thread may end between the listing and the call, and then
        // there is nothing left to set.
        for (const QString &thread : threads)
            sched_setaffinity(pid_t(thread.toInt()), sizeof cores, &cores);
    }

    cpu_set_t m_before;
};

// Flattens a tree of highlighter nodes into strings that compare easily: class, colon, text, then
// children in brackets joined by blanks. A node without a class is written with a dash, so the
// plain text " x = " becomes "-: x = ".
QStringList classesOf(const QList<SyntaxNode> &nodes)
{
    QStringList out;
    for (const SyntaxNode &node : nodes) {
        QString entry = node.className.value_or(u"-"_s) + u':' + node.value;
        // Brackets appear just for nodes with children, so a leaf and a parent with the same class
        // and text still give different strings.
        if (!node.children.isEmpty())
            entry += u'[' + classesOf(node.children).join(u' ') + u']';
        out << entry;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in their order of declaration, a slot once per row of the slot
// named like it plus _data. What the tests share is the temporary directory, the file counter and
// the theme; stores and pages are made anew in each fixture.
class TestUiClipboard : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the object goes; the stores and pictures of the whole run lie
    // in it.
    QTemporaryDir m_dir;
    // Raised by newFile() alone, and also used to give a picture a name of its own in
    // thePageEndsWhileItsPicturesAreRead().
    int m_files = 0;
    std::unique_ptr<AppTheme> m_theme;

    // Gives c1.db, c2.db and so on, so no test or data row finds the entries of an earlier one.
    // The file itself is not created here.
    QString newFile() { return m_dir.filePath(u"c%1.db"_s.arg(++m_files)); }
    // Writes a real picture, so that loading and scaling run as they do in use. The white lines
    // lie 20 pixels apart: a height of 200 gets ten, one of 8 gets a single line at the top. The
    // suffix of the name decides the format, and a repeated name overwrites the earlier picture.
    QString pngFile(const QString &name, QSize size = {320, 200})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x9C27B0));
        for (int y = 0; y < size.height(); y += 20)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, Qt::white);
        const QString path = m_dir.filePath(name);
        image.save(path);
        return path;
    }

private Q_SLOTS:
    // Runs once, before the first test: the lookup has its texts and the application its theme
    // before a page is built.
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Runs before each data row as well, so a row that switched to Chinese leaves no trace in the
    // next test. Expected texts without a locale of their own are therefore English.
    void init() { testsupport::setLocale(u"en_US"_s); }
    void cleanup() { intervals::setScale(1.0); } // also after a test that failed midway

    // The rows pin down one rule: the text is decoded as a whole or returned as it came. It is not
    // enough that some of the escapes are valid.
    void safeDecodeComponentCases_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"https://a.b/c?d=1"_s << u"https://a.b/c?d=1"_s;
        QTest::newRow("utf-8") << u"%E4%BD%A0%E5%A5%BD"_s << u"你好"_s;
        // Characters outside ASCII that are already decoded pass through next to escapes, and %2F
        // does become a slash.
        QTest::newRow("mixed") << u"a%20b/你%2F"_s << u"a b/你/"_s;
        // A plus sign is not read as a blank, as form decoding would do; %2B gives a plus as well.
        QTest::newRow("plus stays") << u"a+b%2B"_s << u"a+b+"_s;
        QTest::newRow("lower hex") << u"%e4%bd%a0"_s << u"你"_s;
        QTest::newRow("lone percent") << u"100%"_s << u"100%"_s;
        QTest::newRow("short escape") << u"a%2"_s << u"a%2"_s;
        // %41 alone would be "A", but the broken %zz before it keeps the whole text encoded.
        QTest::newRow("bad hex") << u"%zz%41"_s << u"%zz%41"_s;
        // E4 BD are the first two of the three bytes of one character; without the third, nothing
        // is decoded.
        QTest::newRow("cut utf-8") << u"x%E4%BD"_s << u"x%E4%BD"_s;
        // C3 announces a two-byte character, and 28 is not a valid second byte.
        QTest::newRow("invalid utf-8") << u"%C3%28"_s << u"%C3%28"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void safeDecodeComponentCases()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(safeDecodeComponent(input), expected);
    }

    // Noon is 10 March 2026 here, as the dates below show. The relative words are Chinese although
    // init() sets English: this format does not follow the interface language.
    void entryTime_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 s") << 30'000LL << u"少于一分钟 前"_s;
        QTest::newRow("44.9 s") << 44'900LL << u"少于一分钟 前"_s;
        QTest::newRow("60 s") << 60'000LL << u"约1分钟 前"_s;
        QTest::newRow("5 min") << 300'000LL << u"5 分 前"_s;
        // 150 s are 2.5 minutes and round up to 3; likewise 9000 s are 2.5 hours and give 3 hours
        // further down.
        QTest::newRow("2.5 min rounds up") << 150'000LL << u"3 分 前"_s;
        QTest::newRow("60 min") << 3'600'000LL << u"约1小时 前"_s;
        QTest::newRow("2.5 h") << 9'000'000LL << u"约 3 小时 前"_s;
        // 28740 s are just under 8 hours, so the time is still told as a distance, rounded to 8.
        // One minute more, in the next row, and the format changes to date and clock time.
        QTest::newRow("7 h 59 min") << (8 * 3600 - 60) * 1000LL << u"约 8 小时 前"_s;
        QTest::newRow("8 h") << 8 * 3'600'000LL << u"03-10 04:00"_s;
        QTest::newRow("3 days") << 3 * 86'400'000LL << u"03-07 12:00"_s;
        // 70 days before 10 March lie in December, so the year is put in front; the rows above,
        // from the same year, do without it.
        QTest::newRow("earlier year") << 70 * 86'400'000LL << u"2025-12-30 12:00"_s;
        // Only a clock set back puts an entry ahead of it (a fresh copy keeps the newest stored
        // time, to stay first): it was copied no later than now.
        QTest::newRow("5 min ahead") << -300'000LL << u"少于一分钟 前"_s;
        QTest::newRow("9 h ahead") << -9 * 3'600'000LL << u"少于一分钟 前"_s;
    }
    void entryTime()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, expected);
        // Now is passed in rather than read from a clock, so no fixture is needed. Subtracting a
        // negative agoMs gives a time ahead: -300000 stands for 12:05.
        QCOMPARE(formatEntryTime(testsupport::noon().addMSecs(-agoMs), testsupport::noon()),
                 expected);
    }

    // Each preset hands the holder its bounds; the ranges up to now stay open at the end.
    void timeRangesDriveTheHolder_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        // Today and yesterday begin at local midnight, but the 7 and 30 day ranges are counted
        // back in seconds from now: 7 * 86400 s before noon on 10 March is a noon too, not the
        // start of a day.
        const QDateTime now = testsupport::noon();
        const QDateTime midnight(now.date(), QTime(0, 0));
        QTest::newRow("all") << int(TimeRange::all) << QDateTime() << QDateTime();
        QTest::newRow("today") << int(TimeRange::today) << midnight << QDateTime();
        // The one preset here with an end. It is today's midnight, so entries from today stay out.
        QTest::newRow("yesterday") << int(TimeRange::yesterday) << midnight.addDays(-1) << midnight;
        QTest::newRow("7 days") << int(TimeRange::last7Days) << now.addSecs(-7 * 86400)
                                << QDateTime();
        QTest::newRow("30 days") << int(TimeRange::last30Days) << now.addSecs(-30 * 86400)
                                 << QDateTime();
    }
    void timeRangesDriveTheHolder()
    {
        QFETCH(int, range);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        ClipboardPageFixture f(newFile());
        ClipboardHistoryPage &page = f.open();
        page.chooseTimeRange(TimeRange::last7Days); // something else first
        page.chooseTimeRange(TimeRange(range));
        // An unset bound is compared as an invalid QDateTime, which is what the rows hold for it.
        // As another range was chosen before, the "all" row also shows that its start is taken
        // back.
        QCOMPARE(f.provider.filters().startDate.value_or(QDateTime()), start);
        QCOMPARE(f.provider.filters().endDate.value_or(QDateTime()), end);
        QCOMPARE(page.timeRangeLabel(), localizedText(timeRangeKey(TimeRange(range))));
    }

    // A picked single day lists every entry of that day, and only those; a range up to today
    // includes today's entries up to now.
    void customRangeCoversWholeDays()
    {
        // Counted back from noon on the 10th: 2 * 86400 s give the 8th at 12:00, 36 * 3600 s the
        // 9th at 00:00, 12 * 3600 + 60 s the 9th at 23:59, and 60 s today at 11:59. The middle two
        // sit at the edges of the picked day.
        ClipboardPageFixture f(newFile());
        const QString dayBefore = f.add(u"text"_s, u"two days ago"_s, {}, 2 * 86400);
        const QString earlyYesterday = f.add(u"text"_s, u"yesterday 00:00"_s, {}, 36 * 3600);
        const QString lateYesterday = f.add(u"text"_s, u"yesterday 23:59"_s, {}, 12 * 3600 + 60);
        const QString today = f.add(u"text"_s, u"today"_s, {}, 60);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        const QDate yesterday = testsupport::noon().date().addDays(-1);
        page.applyCustomRange(yesterday, yesterday);
        QCOMPARE(page.timeRangeLabel(), u"Custom"_s);
        // The end bound is the midnight after the last picked day, not 23:59:59 of it or the day's
        // own midnight; that way one day as both start and end still spans 24 hours.
        QCOMPARE(*f.provider.filters().startDate, QDateTime(yesterday, QTime(0, 0)));
        QCOMPARE(*f.provider.filters().endDate, QDateTime(testsupport::noon().date(), QTime(0, 0)));
        // Newest first, the order the list keeps when nothing is pinned.
        QCOMPARE(page.cardOrder(), (QStringList{lateYesterday, earlyYesterday}));
        // From the 8th to the 10th: the entry at noon on the 8th and the one from a minute ago
        // both belong, so the last day counts in full as well.
        page.applyCustomRange(yesterday.addDays(-1), testsupport::noon().date());
        QCOMPARE(page.cardOrder(), (QStringList{today, lateYesterday, earlyYesterday, dayBefore}));
    }

    // The custom range opens a dialog of the program's own kind in the interface language: a
    // whole title, labelled start and end dates, its buttons; a reversed pair is read in order.
    void customRangeDialog_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("texts"); // title, start, end, cancel, confirm
        QTest::newRow("zh") << u"zh_CN"_s
                            << QStringList{u"自定义"_s, u"开始日期"_s, u"结束日期"_s, u"取消"_s,
                                           u"确定"_s};
        QTest::newRow("en") << u"en_US"_s
                            << QStringList{u"Custom"_s, u"Start date"_s, u"End date"_s, u"Cancel"_s,
                                           u"OK"_s};
    }
    void customRangeDialog()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        testsupport::setLocale(locale);
        ClipboardPageFixture f(newFile());
        ClipboardHistoryPage &page = f.open();
        page.chooseTimeRange(TimeRange::custom);
        // Found by its object name among the page's children, so renaming the dialog or one of the
        // parts looked up below breaks this test.
        auto *dialog = page.findChild<UnifiedDialog *>(u"dateRangePicker"_s);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kLoadedMachineWaitMs);
        QVERIFY(dialog->card());
        auto *title = testsupport::child<QLabel>(*dialog, u"dateRangeTitle"_s);
        // The labels are collected in whatever order the dialog created them and then searched, so
        // the check does not depend on the layout.
        QStringList labels;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            labels << label->text();
        const auto buttonText = [dialog](const QString &name) {
            return testsupport::child<QPushButton>(*dialog, name)->text();
        };
        QCOMPARE(title->text(), texts[0]);
        QVERIFY2(labels.contains(texts[1]) && labels.contains(texts[2]),
                 qPrintable(labels.join(u", "_s)));
        QCOMPARE(buttonText(u"rangeCancel"_s), texts[3]);
        QCOMPARE(buttonText(u"rangeConfirm"_s), texts[4]);
        // An empty result means that no picture could be saved; that counts as a failure here and
        // wherever else a screenshot is taken.
        QVERIFY(!testsupport::saveScreenshot(*dialog, u"clipboard-date-range"_s).isEmpty());
        // Nothing cut: every label and field shows whole inside the dialog.
        for (QWidget *part : dialog->findChildren<QWidget *>()) {
            // Containers and hidden helpers inside the date fields are passed over: they may have
            // size hints that mean nothing for what the user reads.
            if (!part->isVisible()
                || !(qobject_cast<QLabel *>(part) || qobject_cast<QDateEdit *>(part)
                     || qobject_cast<QPushButton *>(part)))
                continue;
            QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(part->objectName()));
            // A part's own geometry is relative to its parent, which may be a container within the
            // dialog, so its corner is first mapped to the dialog's coordinates.
            const QRect inDialog(part->mapTo(dialog, QPoint(0, 0)), part->size());
            QVERIFY2(dialog->rect().contains(inDialog), qPrintable(part->objectName()));
        }

        const QDate today = testsupport::noon().date();
        // Start on the 9th, end on the 7th: read in order this is the 7th to the 9th, so the
        // bounds are the 7th at 00:00 and the 10th at 00:00, the midnight after the last day.
        testsupport::child<QDateEdit>(*dialog, u"rangeStart"_s)->setDate(today.addDays(-1));
        testsupport::child<QDateEdit>(*dialog, u"rangeEnd"_s)->setDate(today.addDays(-3));
        testsupport::child<QPushButton>(*dialog, u"rangeConfirm"_s)->click();
        QCOMPARE(*f.provider.filters().startDate, QDateTime(today.addDays(-3), QTime(0, 0)));
        QCOMPARE(*f.provider.filters().endDate, QDateTime(today, QTime(0, 0)));
        QCOMPARE(page.timeRangeLabel(), texts[0]);
    }

    // New content joins a range up to now ("today") as it does "all": it shows at once and the
    // list jumps to its top.
    void newEntryAndTheTimeRange()
    {
        // cleanup() puts the scale back to 1.0, so the change ends with this test even if a check
        // fails on the way.
        intervals::setScale(0.2);
        ClipboardPageFixture f(newFile());
        for (int i = 0; i < 30; ++i)
            f.add(u"text"_s, lines(3, u"entry %1"_s.arg(i)), {}, 100 + i);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        QScrollBar *bar = page.listView()->verticalScrollBar();
        // A scroll bar cuts a value off at its maximum, so the list has to be laid out before 300
        // can be reached; otherwise the later jump to 0 would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 600, kLoadedMachineWaitMs);
        bar->setValue(300);
        QVERIFY(page.isScrollTopVisible());

        page.chooseTimeRange(TimeRange::today);
        // Set again, as choosing a range may itself have moved the list.
        bar->setValue(300);
        // The copy comes five seconds after "today" was chosen. A range that had been closed at
        // the moment of the choice would leave it out.
        f.clock.advance(5000);
        f.clipboard->setEntries({FakeClipboard::Entry{u"after today"_s, {}, {}}});
        // waitFor() runs the event loop until the check has finished; true says that it took
        // something new. The entry is written afterwards on the store's thread, hence the second
        // wait.
        QVERIFY(QCoro::waitFor(f.provider.checkClipboard(true)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(f.card(page.cardOrder().first())->item().textContent, u"after today"_s);
        QCOMPARE(bar->value(), 0);

        page.chooseTimeRange(TimeRange::all);
        bar->setValue(300);
        f.clock.advance(5000);
        f.clipboard->setEntries({FakeClipboard::Entry{u"newest"_s, {}, {}}});
        QVERIFY(QCoro::waitFor(f.provider.checkClipboard(true)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(f.card(page.cardOrder().first())->item().textContent, u"newest"_s);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!page.isScrollTopVisible());
    }

    // A page opened again shows the filters the holder kept (the search with its field, the
    // kind, the range), and "today" lists what was copied after it was chosen.
    void reopenedPageShowsTheFiltersInForce()
    {
        // Shortens the waits for this test; the filters themselves hang on the clock of the
        // fixture, which does not run by itself.
        intervals::setScale(0.2);
        ClipboardPageFixture f(newFile());
        f.add(u"code"_s, u"int apple = 1;"_s, {}, 3600);
        f.reload();
        {
            // In a block of its own, so that this reference is gone before the page it names is
            // destroyed.
            ClipboardHistoryPage &page = f.open();
            page.chooseTimeRange(TimeRange::today);
            page.chooseType(ContentType::code);
            page.openSearch();
            // Typed with a blank at the end. The new page shows "apple" without it, because the
            // field is filled from the trimmed query the provider kept.
            QTest::keyClicks(page.findChild<QLineEdit *>(u"searchField"_s), u"apple "_s);
        }
        f.page.reset(); // left
        // From 12:00 to 15:00, so the day stays the same while the copy is clearly later than the
        // moment "today" was chosen. No page exists while it is stored.
        f.clock.advance(3 * 3600 * 1000);
        f.clipboard->setEntries({FakeClipboard::Entry{u"int apple = 2;"_s, {}, {}}});
        QVERIFY(QCoro::waitFor(f.provider.checkClipboard(true)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);

        ClipboardHistoryPage &page = f.open();
        QCOMPARE(page.timeRangeLabel(), localizedText(u"today"_s));
        QCOMPARE(page.chosenType(), std::optional(ContentType::code));
        // Just the start is compared: the button may carry more than the name of the kind.
        QVERIFY(page.findChild<QToolButton *>(u"typeFilter"_s)->text().startsWith(u"Code"_s));
        QVERIFY(page.isSearching());
        QCOMPARE(page.findChild<QLineEdit *>(u"searchField"_s)->text(), u"apple"_s);
        // The entry from 11:00 and the one from 15:00: both are code, contain "apple" and belong
        // to today, so the three filters hold together.
        QCOMPARE(page.cardOrder().size(), 2);
        QCOMPARE(f.card(page.cardOrder().first())->item().textContent, u"int apple = 2;"_s);
    }

    // A list that cannot be read after a copy was stored shows as such: the page never keeps
    // cards the holder no longer has.
    void aFailedReloadLeavesPageAndHolderAgreeing()
    {
        intervals::setScale(0.2);
        // A file of schema 1 whose table lets a damaged row in, as another program could.
        const QString file = newFile();
        bool ok = false;
        // The table is made before the fixture opens the file. Its content_type has no NOT NULL,
        // which is what lets the UPDATE below write NULL there later.
        testsupport::rawSql(
                file,
                {u"CREATE TABLE clipboard_items (id TEXT NOT NULL, group_id TEXT, "
                 "text_content TEXT, file_path TEXT, content_type TEXT, is_favorite INTEGER "
                 "NOT NULL DEFAULT 0, is_pinned INTEGER NOT NULL DEFAULT 0, created_at INTEGER "
                 "NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (id))"_s,
                 u"PRAGMA user_version = 1"_s},
                &ok);
        QVERIFY(ok);
        ClipboardPageFixture f(file);
        f.add(u"text"_s, u"kept one"_s, {}, 600);
        f.add(u"text"_s, u"kept two"_s, {}, 300);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        // Both rows can be read at this point, so the failure below comes from the changed row and
        // not from the hand-made table.
        QCOMPARE(page.cardOrder().size(), 2);
        // Another program leaves a row the store cannot read.
        testsupport::rawSql(f.db->filePath(),
                            {u"UPDATE clipboard_items SET content_type = NULL "
                             "WHERE text_content = 'kept one'"_s},
                            &ok);
        QVERIFY(ok);
        f.clock.advance(5000);
        // Storing a copy is what makes the provider read its list again, and that reading meets
        // the row without a kind.
        f.clipboard->setEntries({FakeClipboard::Entry{u"new copy"_s, {}, {}}});
        QVERIFY(QCoro::waitFor(f.provider.checkClipboard(true)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        // Compared with the provider's own count rather than a fixed number: what matters is that
        // the two agree after the failed reading.
        QCOMPARE(page.cardOrder().size(), f.provider.items().size());
        QVERIFY(testsupport::shown(page.findChild<QWidget *>(u"errorView"_s), page));
    }

    // A store that cannot be read says so (one readable cause in the interface language, beside
    // its file, kept as it is), not "empty"; copies that cannot be stored are said above the list.
    void damagedStoreShowsAsSuch_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cause");
        QTest::newRow("zh") << u"zh_CN"_s << u"这个文件不是数据库，或已损坏"_s;
        QTest::newRow("en") << u"en_US"_s << u"The file is not a database, or it is damaged"_s;
    }
    void damagedStoreShowsAsSuch()
    {
        QFETCH(QString, locale);
        QFETCH(QString, cause);
        testsupport::setLocale(locale);
        const QString file = newFile();
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // A SQLite file starts with a fixed signature; this text does not, so the store cannot be
        // opened as a database. The bytes are kept for the comparison at the end.
        const QByteArray garbage = QByteArray("not a database, but it was one ").repeated(64);
        damaged.write(garbage);
        damaged.close();
        intervals::setScale(0.2);
        ClipboardPageFixture f(file);
        ClipboardHistoryPage &page = f.open();
        // The state is there as soon as the page opens, without a reload(): the provider tried to
        // read the file when it was initialised.
        QVERIFY(!testsupport::shown(page.findChild<QWidget *>(u"emptyState"_s), page));
        QVERIFY(testsupport::shown(page.findChild<QWidget *>(u"errorView"_s), page));
        // The message names the file too, so the expected text is built from the same key with
        // both values filled in.
        QCOMPARE(page.findChild<QLabel *>(u"errorText"_s)->text(),
                 localizedTextWith(u"store_unreadable_detail"_s,
                                   {{u"error"_s, cause}, {u"file"_s, file}}));
        f.clipboard->setEntries({FakeClipboard::Entry{u"a copy"_s, {}, {}}});
        QVERIFY(QCoro::waitFor(f.provider.checkClipboard(true)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QVERIFY(testsupport::shown(page.findChild<QWidget *>(u"storeWarning"_s), page));
        // One toast for one copy that could not be stored; the warning above the list stays in
        // addition to it.
        QCOMPARE(f.notifier.toasts.size(), 1);
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Read back after the attempt to store a copy, so neither the opening nor the write has
        // touched a byte.
        QCOMPARE(after.readAll(), garbage);
    }

    // Copies dropped unsaved are counted above the list until a copy is stored again.
    void droppedCopiesAreCountedAboveTheList_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void droppedCopiesAreCountedAboveTheList()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        const QString file = newFile();
        ClipboardPageFixture f(file);
        f.add(u"text"_s, u"kept from before"_s);
        f.reload();
        ClipboardHistoryPage &page = f.open(QSize(640, 500));
        // The stores below let the event loop run: the list comes in first (its intro begins
        // once the page is shown and laid out), then it shows.
        QVERIFY(testsupport::turnEventLoop());
        QTRY_VERIFY_WITH_TIMEOUT(!page.cardStack()->isIntroducing(), kLoadedMachineWaitMs);
        // From here on inserts into this file fail, while the entry stored before can still be
        // read; the list stays and the warning stands above it.
        QVERIFY(testsupport::failClipboardInserts(file, true));
        // Number and batch size are both part of the text ("copy 0 of 300"), so no two copies are
        // alike, within a batch or across batches of different size. The batch size also serves as
        // group id.
        const auto copies = [](int count) {
            ClipboardItems read;
            for (int i = 0; i < count; ++i) {
                auto record = std::make_shared<ClipboardContentType>();
                record->text = u"copy %1 of %2"_s.arg(i).arg(count);
                record->groupId = QString::number(count);
                read.append(record);
            }
            return read;
        };
        // Each store's outcome comes from the store's thread, as the page sees it.
        f.provider.addHistoryItems(copies(300));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        // The first batch fails but is held back whole: 300 are unsaved and none has been dropped
        // yet.
        QCOMPARE(f.provider.unsavedCount(), 300);
        f.provider.addHistoryItems(copies(int(ClipboardCopyQueue::kStorePart)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        // Not 300 more than before: the second batch fills what the queue keeps, so the 300 older
        // copies are dropped. That is the number the warning gives below, not the number still
        // waiting.
        QCOMPARE(f.provider.unsavedCount(), int(ClipboardCopyQueue::kStorePart));
        auto *warning = page.findChild<QLabel *>(u"storeWarningText"_s);
        QVERIFY(testsupport::shown(warning, page));
        // Two lines: the cause of the failed store, then the count of dropped copies, passed as
        // text.
        QCOMPARE(warning->text(),
                 localizedTextWith(u"clipboard_save_failed"_s,
                                   {{u"error"_s, u"database or disk is full"_s}})
                         + u'\n'
                         + localizedTextWith(u"clipboard_copies_dropped"_s,
                                             {{u"count"_s, u"300"_s}}));
        // A picture taken during a fade would show half transparent cards.
        QTRY_COMPARE_WITH_TIMEOUT(page.cardStack()->runningFades(), 0, kLoadedMachineWaitMs);
        QVERIFY(!testsupport::saveScreenshot(page, u"clipboard-history-dropped"_s, QSize(640, 500))
                         .isEmpty());

        QVERIFY(testsupport::failClipboardInserts(file, false));
        // One copy that can be stored is enough: nothing is left unsaved afterwards, so those held
        // back are no longer waiting either, and the warning goes.
        f.provider.addHistoryItems(copies(1));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(f.provider.unsavedCount(), 0);
        QVERIFY(!testsupport::shown(warning, page));
    }

    // Every change of the field searches at once with the trimmed text; closing drops it.
    void searchFollowsEveryKeystroke()
    {
        ClipboardPageFixture f(newFile());
        const QString apple = f.add(u"text"_s, u"apple pie"_s);
        f.add(u"text"_s, u"banana"_s);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        page.openSearch();
        QVERIFY(page.isSearching());
        auto *field = page.findChild<QLineEdit *>(u"searchField"_s);
        QVERIFY(field->isVisibleTo(&page));
        // The leading blank is typed into the field but is not part of the query, which is "ap".
        // "apple pie" contains it, "banana" does not.
        QTest::keyClicks(field, u" ap"_s);
        QCOMPARE(f.provider.searchQuery(), u"ap"_s);
        QCOMPARE(page.cardOrder(), QStringList{apple});
        QTest::keyClicks(field, u"x"_s);
        // The field now holds " apx"; the query follows at once, with no pause for further typing.
        QCOMPARE(f.provider.searchQuery(), u"apx"_s);
        QCOMPARE(page.bodyState(), ClipboardHistoryPage::BodyState::empty);
        // Closing clears field and query together. A query left behind would go on filtering a
        // list whose search field is no longer on show.
        QTest::mouseClick(page.findChild<QToolButton *>(u"searchClose"_s), Qt::LeftButton);
        QVERIFY(!page.isSearching());
        QVERIFY(field->text().isEmpty());
        QVERIFY(f.provider.searchQuery().isEmpty());
        QCOMPARE(page.cardOrder().size(), 2);
    }

    // A keystroke that changes the list shows the new entries in the cards there are: a card of
    // the same kind keeps all its widgets, one of another kind keeps its header and is measured
    // anew, and its buttons act on the entry it shows now.
    void searchKeystrokeReusesTheCards()
    {
        ClipboardPageFixture f(newFile());
        const QString alphaOne = f.add(u"text"_s, u"alpha one"_s, {}, 600);
        const QString alphaTwo = f.add(u"text"_s, u"alpha two"_s, {}, 500);
        const QString betaOne = f.add(u"text"_s, u"beta one"_s, {}, 400);
        const QString betaTwo = f.add(u"text"_s, u"beta two"_s, {}, 300);
        // The six entries differ in kind, and their times make the order certain: the file is the
        // newest, then the code, then the texts from the last added to the first.
        const QString code = f.add(u"code"_s, lines(6, u"const gamma = 1;"_s), {}, 200);
        const QString file = f.add(u"file"_s, {}, u"/home/u/beta%20notes.txt"_s, 100);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        page.openSearch();
        auto *field = page.findChild<QLineEdit *>(u"searchField"_s);
        // Takes the whole tree of widgets below a card, so that a label or button replaced by a
        // new one shows as a difference even if it looks the same.
        const auto widgetsOf = [](ClipboardEntryCard *card) {
            const QList<QWidget *> all = card->findChildren<QWidget *>();
            return QSet<QWidget *>(all.cbegin(), all.cend());
        };

        field->setText(u"alpha"_s);
        QCOMPARE(page.cardOrder(), (QStringList{alphaTwo, alphaOne}));
        // Layout requests are posted events; heights are read after they have been handled.
        QApplication::processEvents();
        // A set, because it does not matter which of the two cards shows which entry, just that
        // the same two are used again.
        const QSet<ClipboardEntryCard *> textCards{f.card(alphaTwo), f.card(alphaOne)};
        QHash<ClipboardEntryCard *, QSet<QWidget *>> widgets;
        for (ClipboardEntryCard *card : textCards)
            widgets.insert(card, widgetsOf(card));
        const int textHeight = f.card(alphaOne)->height();

        field->setText(u"beta"_s);
        // The file has no text; it is found by "beta" in its path. Three results need one card
        // more than there were, while the two text cards are kept.
        QCOMPARE(page.cardOrder(), (QStringList{file, betaTwo, betaOne}));
        QCOMPARE((QSet<ClipboardEntryCard *>{f.card(betaTwo), f.card(betaOne)}), textCards);
        QApplication::processEvents();
        for (const QString &id : {betaTwo, betaOne}) {
            ClipboardEntryCard *card = f.card(id);
            // Same kind before and after: not one widget inside the card was made anew, and the
            // checks below show that name and text follow the new entry.
            QCOMPARE(widgetsOf(card), widgets.value(card));
            QCOMPARE(card->objectName(), u"card_"_s + id);
            QCOMPARE(card->shownText(), card->item().textContent.value());
            QCOMPARE(card->findChild<QLabel *>(u"previewText"_s)->text(), card->shownText());
        }
        QVERIFY(f.card(file)->findChild<QWidget *>(u"filePreview"_s));
        // The card was built for an "alpha" entry. Its button must put "beta one" on the
        // clipboard, not the entry it had when the button was connected.
        QTest::mouseClick(f.card(betaOne)->findChild<QToolButton *>(u"copyButton"_s),
                          Qt::LeftButton);
        QCOMPARE(f.clipboard->entries().value(0).text, u"beta one"_s);
        // The copied-back entry's time is written on the store's thread; a search asked
        // meanwhile is answered once it is.
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isWriting(), kLoadedMachineWaitMs);

        // Back, then a text card shows code: the preview is the code view, the card grows to
        // its six lines.
        field->setText(u"alpha"_s);
        QCOMPARE((QSet<ClipboardEntryCard *>{f.card(alphaTwo), f.card(alphaOne)}), textCards);
        field->setText(u"gamma"_s);
        QCOMPARE(page.cardOrder(), QStringList{code});
        ClipboardEntryCard *codeCard = f.card(code);
        // The only result takes over one of the existing cards although the kind differs, so its
        // preview had to be exchanged.
        QVERIFY(textCards.contains(codeCard));
        QApplication::processEvents();
        QVERIFY(codeCard->preview()->findChild<SelectableHighlightView *>());
        QCOMPARE(codeCard->shownText(), lines(6, u"const gamma = 1;"_s));
        // Six lines against one: a card that kept the height measured for its old text would fail
        // here, and also in the comparison with heightForWidth() below.
        QVERIFY2(codeCard->height() > textHeight + 40,
                 qPrintable(u"%1 vs %2"_s.arg(codeCard->height()).arg(textHeight)));
        QCOMPARE(codeCard->height(), codeCard->heightForWidth(codeCard->width()));

        field->setText(u"a"_s);
        // A single "a" occurs in the six entries, in "alpha", "beta", "gamma" or the path, so the
        // whole list comes back with cards of mixed kinds.
        QCOMPARE(page.cardOrder().size(), 6);
        QApplication::processEvents();
        // Starts at -1 so that a first card at y = 0 passes. bottom() is the last row of pixels
        // inside a card, so the next one begins below it at the earliest.
        int bottom = -1;
        for (const QString &id : page.cardOrder()) {
            ClipboardEntryCard *card = f.card(id);
            QCOMPARE(card->height(), card->heightForWidth(card->width()));
            QVERIFY(card->y() > bottom); // in order, without overlap
            bottom = card->geometry().bottom();
        }
    }

    void emptyStates_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("button");
        // With an empty store there is nothing more to show, so the button for the whole history
        // is left out; the filtered rows offer it.
        QTest::newRow("nothing stored") << u"none"_s << u"clipboard_empty"_s << false;
        QTest::newRow("type filter") << u"type"_s << u"no_matching_clipboard"_s << true;
        QTest::newRow("time filter") << u"time"_s << u"no_matching_clipboard"_s << true;
        QTest::newRow("no match") << u"search"_s << u"no_matching_clipboard"_s << true;
        QTest::newRow("favorites only") << u"favorites"_s << u"no_favorite_clipboard"_s << true;
    }
    void emptyStates()
    {
        QFETCH(QString, mode);
        QFETCH(QString, key);
        QFETCH(bool, button);
        ClipboardPageFixture f(newFile());
        if (mode != u"none"_s)
            f.add(u"text"_s, u"only text"_s);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        // One text is stored at most, so this hides it. The "type" row keeps the choice; the
        // others take it back in the next step and get their empty list from their own cause.
        page.chooseType(ContentType::image); // stays in force throughout
        if (mode != u"type"_s)
            page.chooseType(std::nullopt);
        if (mode == u"time"_s) {
            page.chooseTimeRange(TimeRange::yesterday); // the entry is from now
        } else if (mode == u"search"_s) {
            page.openSearch();
            QTest::keyClicks(page.findChild<QLineEdit *>(u"searchField"_s), u"zzz"_s);
        } else if (mode == u"favorites"_s) {
            QTest::mouseClick(page.findChild<ActionButton *>(u"favoritesOnlyButton"_s),
                              Qt::LeftButton);
            QCOMPARE(page.findChild<ActionButton *>(u"favoritesOnlyButton"_s)->iconName(),
                     u"favorite"_s);
        }
        QCOMPARE(page.bodyState(), ClipboardHistoryPage::BodyState::empty);
        QCOMPARE(page.emptyText(), localizedText(key));
        auto *showAll = page.findChild<QPushButton *>(u"showAllHistory"_s);
        QCOMPARE(showAll->isVisibleTo(&page), button);
        // The row without a button ends here; what follows is about leaving the filtered view.
        if (!button)
            return;
        // "All" is all: no type or time filter stays behind to hide the entries.
        QTest::mouseClick(showAll, Qt::LeftButton);
        // The click has to undo four things at once: search, favorites, kind and time range.
        // Checking them one by one tells which was left when the list stays empty.
        QVERIFY(!page.isSearching());
        QVERIFY(page.findChild<QLineEdit *>(u"searchField"_s)->text().isEmpty());
        QVERIFY(!f.provider.showFavoritesOnly());
        QVERIFY(f.provider.searchQuery().isEmpty());
        QCOMPARE(f.provider.filters().contentType, std::nullopt);
        QCOMPARE(f.provider.timeRange(), TimeRange::all);
        QCOMPARE(page.bodyState(), ClipboardHistoryPage::BodyState::list);
        QCOMPARE(page.findChild<ActionButton *>(u"favoritesOnlyButton"_s)->iconName(),
                 u"favorite_border"_s);
    }

    // Copy and delete report what happened: one success toast, or the failure toast.
    void copyAndDeleteOutcomes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("rowGone"); // the row vanished from the store behind the page
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("copy") << u"copy"_s << false << QStringList{u"Copied to clipboard"_s}
                              << true;
        QTest::newRow("copy fails") << u"copy"_s << true << QStringList{u"Copy failed"_s} << false;
        QTest::newRow("delete") << u"delete"_s << false << QStringList{u"Deleted"_s} << false;
        QTest::newRow("delete fails")
                << u"delete"_s << true << QStringList{u"Operation failed"_s} << false;
    }
    void copyAndDeleteOutcomes()
    {
        QFETCH(QString, action);
        QFETCH(bool, rowGone);
        QFETCH(QStringList, toasts);
        QFETCH(bool, hidden);
        ClipboardPageFixture f(newFile());
        const QString id = f.add(u"text"_s, u"put me back"_s, {}, 3600);
        f.add(u"text"_s, u"other"_s, {}, 60);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        // Deleted straight from the database after the page was opened, so the card is still there
        // and its button meets a row that is gone.
        if (rowGone)
            QVERIFY(f.db->deleteItem(id));
        ClipboardEntryCard *card = f.card(id);
        QVERIFY(card);
        const QString button = action == u"copy"_s ? u"copyButton"_s : u"deleteButton"_s;
        QTest::mouseClick(card->findChild<QToolButton *>(button), Qt::LeftButton);
        // The whole list is compared, so a success toast next to a failure toast would be noticed.
        QCOMPARE(f.notifier.toasts, toasts);
        // The window hides after a copy that worked, ready for pasting elsewhere; after a failed
        // copy or a deletion it stays.
        QCOMPARE(!f.window->visible, hidden);
        if (action == u"copy"_s && !rowGone) {
            QCOMPARE(f.clipboard->entries().value(0).text, u"put me back"_s);
            // The entry was the older one; copying it back must not leave the list scrolled
            // somewhere in the middle.
            QCOMPARE(page.listView()->verticalScrollBar()->value(), 0);
        }
        if (action == u"delete"_s && !rowGone)
            QVERIFY(!page.cardOrder().contains(id));
    }

    // A tap on the card copies, like its copy button; pin and favorite follow the store.
    void cardTapAndMarks()
    {
        ClipboardPageFixture f(newFile());
        const QString older = f.add(u"text"_s, u"older"_s, {}, 600);
        const QString newer = f.add(u"text"_s, u"newer"_s, {}, 60);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        QCOMPARE(page.cardOrder(), (QStringList{newer, older}));
        // Pinning outranks time: the entry from ten minutes ago moves ahead of the one from a
        // minute ago.
        QTest::mouseClick(f.card(older)->findChild<QToolButton *>(u"pinButton"_s), Qt::LeftButton);
        QCOMPARE(page.cardOrder(), (QStringList{older, newer}));
        QVERIFY(f.card(older)->showsPinned());
        QTest::mouseClick(f.card(newer)->findChild<QToolButton *>(u"favoriteButton"_s),
                          Qt::LeftButton);
        QVERIFY(f.card(newer)->showsFavorite());
        // Marks show on the card itself, so neither of the two clicks raises a toast.
        QVERIFY(f.notifier.toasts.isEmpty());
        // Qt Test hands the click to the widget it is given, so this is the card's own handler and
        // not that of a button on it.
        QTest::mouseClick(f.card(newer), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.clipboard->entries().value(0).text, u"newer"_s);
        QVERIFY(!f.window->visible);
    }

    // Pages of 20 load as the end of the list comes near; no footer after the last page.
    void loadsMoreAtTheEnd()
    {
        ClipboardPageFixture f(newFile());
        for (int i = 0; i < 45; ++i)
            f.add(u"text"_s, u"entry %1"_s.arg(i), {}, 60 + i);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        // 45 entries come in steps of 20, 40 and 45.
        QCOMPARE(page.cardOrder().size(), 20);
        QVERIFY(page.hasFooter());
        QScrollBar *bar = page.listView()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, kLoadedMachineWaitMs);
        // 500 pixels before the end must not load yet. Without this step a page that loads on any
        // scrolling would pass too.
        bar->setValue(bar->maximum() - 500); // not near the end yet
        QCOMPARE(page.cardOrder().size(), 20);
        const int firstMaximum = bar->maximum();
        bar->setValue(bar->maximum());
        QCOMPARE(page.cardOrder().size(), 40);
        // The bar learns of the new cards when they have been laid out. Going to the old maximum
        // would not reach the new end, so the range must have grown first.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > firstMaximum + 1000, kLoadedMachineWaitMs);
        bar->setValue(bar->maximum());
        QCOMPARE(page.cardOrder().size(), 45);
        QVERIFY(!f.provider.hasMore());
        // The footer stands for more to come, so it goes together with hasMore().
        QVERIFY(!page.hasFooter());
    }

    // With many cards shown, one more page adds exactly its entries in store order; the cards
    // already there are neither measured again nor moved.
    void loadMoreTouchesOnlyTheNewCards()
    {
        ClipboardPageFixture f(newFile());
        QStringList stored; // newest first, the store's order
        // The first entry is the oldest, at 1000 s ago, the last is 931 s old; prepending gives
        // the order of the list. Lengths of one to three lines make the cards differ in height, so
        // a wrong position cannot pass by chance.
        for (int i = 0; i < 70; ++i)
            stored.prepend(f.add(u"text"_s, lines(1 + i % 3, u"entry %1"_s.arg(i)), {}, 1000 - i));
        f.reload();
        ClipboardHistoryPage &page = f.open();
        f.provider.loadMore();
        QCOMPARE(page.cardOrder(), stored.mid(0, 40));
        QTRY_VERIFY_WITH_TIMEOUT(page.listView()->verticalScrollBar()->maximum() > 0,
                                 kLoadedMachineWaitMs);
        QApplication::processEvents();
        QHash<QString, QRect> before;
        for (const QString &id : page.cardOrder())
            before.insert(id, f.card(id)->geometry());
        // The result is dropped: the call empties the record, so that the next one names just the
        // cards measured from here on.
        page.cardStack()->takeMeasured();

        f.provider.loadMore();
        QCOMPARE(page.cardOrder(), stored.mid(0, 60));
        QApplication::processEvents(); // the new cards' own layout requests
        const QSet<QWidget *> measured = page.cardStack()->takeMeasured();
        QCOMPARE(measured.size(), 20);
        // Begins with the last of the old cards, index 39, so the first new card is checked
        // against it as well.
        int bottom = before.value(stored[39]).bottom();
        for (int i = 0; i < 60; ++i) {
            ClipboardEntryCard *card = f.card(stored[i]);
            QCOMPARE(measured.contains(card), i >= 40);
            if (i < 40) {
                // The full rectangle is compared: an old card may neither move nor change its
                // size.
                QCOMPARE(card->geometry(), before.value(stored[i]));
                continue;
            }
            QVERIFY(card->isVisible());
            QVERIFY(card->y() > bottom); // below the one before, without overlap
            QVERIFY(card->height() > 30);
            bottom = card->geometry().bottom();
        }
        // The stack ends below the last card, so the scroll range covers it.
        QVERIFY(page.cardStack()->height() > bottom);
    }

    // Deleting a card in the middle of a long list closes its gap: the cards above stay, the
    // ones below move up by its place, none is measured again, and the next stored entry joins
    // at the end.
    void deleteInTheMiddleOfALongList()
    {
        ClipboardPageFixture f(newFile());
        QStringList stored;
        for (int i = 0; i < 50; ++i)
            stored.prepend(f.add(u"text"_s, lines(1 + i % 4, u"entry %1"_s.arg(i)), {}, 1000 - i));
        f.reload();
        ClipboardHistoryPage &page = f.open();
        // 40 of the 50 entries are shown, so there is a stored one left, index 40, that can fill
        // up the list after the deletion.
        f.provider.loadMore();
        QApplication::processEvents();
        QHash<QString, QRect> before;
        for (const QString &id : page.cardOrder())
            before.insert(id, f.card(id)->geometry());
        const QString gone = stored[17];
        // The distance from one top to the next holds the deleted card's height and the gap after
        // it; that sum is what the cards below must move up by.
        const int shift = before.value(stored[18]).top() - before.value(gone).top();
        page.cardStack()->takeMeasured();

        QTest::mouseClick(f.card(gone)->findChild<QToolButton *>(u"deleteButton"_s),
                          Qt::LeftButton);
        // 41 entries without the deleted one leave 40: indexes 0 to 16 and 18 to 40.
        QStringList expected = stored.mid(0, 41);
        expected.removeOne(gone);
        QCOMPARE(page.cardOrder(), expected);
        QApplication::processEvents();
        const QSet<QWidget *> measured = page.cardStack()->takeMeasured();
        // The one card that had to be built is the only one measured; closing the gap moves the
        // others without asking for their height.
        QCOMPARE(measured, QSet<QWidget *>{f.card(stored[40])});
        for (int i = 0; i < 40; ++i) {
            if (i == 17)
                continue;
            const QRect was = before.value(stored[i]);
            QCOMPARE(f.card(stored[i])->geometry(), i < 17 ? was : was.translated(0, -shift));
        }
        QVERIFY(f.card(stored[40])->y() > f.card(stored[39])->geometry().bottom());
    }

    // Fades are short and take no input: a deleted card's fading picture lets a click through
    // to the card that moved into its place, and everything has settled within 200 ms.
    void fadesNeverTakeInput()
    {
        ClipboardPageFixture f(newFile());
        const QString last = f.add(u"text"_s, u"moves up"_s, {}, 600);
        const QString first = f.add(u"text"_s, u"goes away"_s, {}, 60);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        // Fades run just for a page that is on show, so the window has to be there first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Taken before the deletion: the remaining card moves up and then lies under this point,
        // beneath the picture that fades out.
        const QPoint where = f.card(first)->geometry().center();
        QTest::mouseClick(f.card(first)->findChild<QToolButton *>(u"deleteButton"_s),
                          Qt::LeftButton);
        QCOMPARE(page.cardOrder(), QStringList{last});
        QVERIFY(page.cardStack()->runningFades() > 0);
        // childAt() passes over widgets that are transparent for mouse events. A fading picture
        // that took input would be found here instead of the card.
        QWidget *under = page.cardStack()->childAt(where);
        QVERIFY(under);
        // The point may meet a label or another part inside the card, which is just as good.
        QVERIFY(under == f.card(last) || f.card(last)->isAncestorOf(under));
        QTest::mouseClick(f.card(last), Qt::LeftButton, {},
                          f.card(last)->mapFrom(page.cardStack(), where));
        QCOMPARE(f.clipboard->entries().value(0).text, u"moves up"_s);
        QTRY_COMPARE_WITH_TIMEOUT(page.cardStack()->runningFades(), 0, kLoadedMachineWaitMs);
        // Only the notice, the footer and the card are left: the fade's picture went as well.
        QTRY_COMPARE_WITH_TIMEOUT(
                page.cardStack()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 3,
                kLoadedMachineWaitMs);
    }

    // Cards fade in when the list first shows and when a new entry arrives, but not while the
    // page is hidden, and not for a page of more entries; expanding fades the new view in.
    void fadesFollowThePage_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void fadesFollowThePage()
    {
        QFETCH(bool, shown);
        intervals::setScale(0.2);
        ClipboardPageFixture f(newFile());
        // Opened on an empty store, so that the reload below is the moment the list first shows.
        ClipboardHistoryPage &page = f.open();
        if (!shown)
            page.hide();
        QCOMPARE(page.bodyState(), ClipboardHistoryPage::BodyState::empty);
        // The newest entry and so the first card, which keeps it within the first 20 and lets it
        // be expanded at the end. With the 29 others there are 30 entries.
        const QString longOne = f.add(u"text"_s, lines(60, u"a long text"_s), {}, 99);
        for (int i = 0; i < 29; ++i)
            f.add(u"text"_s, u"entry %1"_s.arg(i), {}, 100 + i);
        f.reload(); // the list first shows
        QCOMPARE(page.cardOrder().size(), 20);
        // Read right after the change and compared with the row in both directions: fades must run
        // on a page on show and must not on a hidden one.
        QCOMPARE(page.cardStack()->runningFades() > 0, shown);
        QTRY_COMPARE_WITH_TIMEOUT(page.cardStack()->runningFades(), 0, kLoadedMachineWaitMs);

        f.provider.loadMore();
        QCOMPARE(page.cardOrder().size(), 30);
        // More entries from the end of the list appear without a fade on either row, unlike a new
        // copy.
        QCOMPARE(page.cardStack()->runningFades(), 0);

        f.clock.advance(5000);
        f.clipboard->setEntries({FakeClipboard::Entry{u"newest"_s, {}, {}}});
        QVERIFY(QCoro::waitFor(f.provider.checkClipboard(true)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
        QCOMPARE(f.card(page.cardOrder().first())->item().textContent, u"newest"_s);
        QCOMPARE(page.cardStack()->runningFades() > 0, shown);
        QTRY_COMPARE_WITH_TIMEOUT(page.cardStack()->runningFades(), 0, kLoadedMachineWaitMs);

        // Swaps the card's short preview for the scrolling area; fading follows the same rule as
        // for new cards.
        page.toggleExpanded(longOne);
        QVERIFY(f.card(longOne)->expandedArea());
        QCOMPARE(page.cardStack()->runningFades() > 0, shown);
        QTRY_COMPARE_WITH_TIMEOUT(page.cardStack()->runningFades(), 0, kLoadedMachineWaitMs);
    }

    // When the list first shows, its rows in view slide up and fade in one after another over
    // 300 ms each; a picture moves, the rows take the clicks meanwhile.
    void firstRowsSlideIn()
    {
        ClipboardPageFixture f(newFile());
        for (int i = 0; i < 30; ++i)
            f.add(u"text"_s, u"entry %1"_s.arg(i), {}, 60 + i);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget *intro = nullptr;
        // The assignment inside the condition is repeated with each poll, so intro holds the
        // widget as soon as it exists.
        QTRY_VERIFY_WITH_TIMEOUT((intro = page.cardStack()->findChild<QWidget *>(u"listIntro"_s)),
                                 kLoadedMachineWaitMs);
        // The picture deletes itself when it is done; the guarded pointer turns null then, which
        // is what the last check waits for.
        QPointer<QWidget> alive(intro);
        QVERIFY(intro->testAttribute(Qt::WA_TransparentForMouseEvents));
        // From the privacy line to the last card in view, which is below the first ones.
        QCOMPARE(intro->geometry().top(), page.findChild<QWidget *>(u"privacyNotice"_s)->y());
        QVERIFY(intro->geometry().bottom() > f.card(page.cardOrder().at(2))->geometry().bottom());
        // The last of the 20 cards lies far below the window, and the picture does not reach that
        // far: rows out of view are not part of it.
        QVERIFY(!intro->geometry().contains(f.card(page.cardOrder().last())->geometry()));
        const QString first = page.cardOrder().first();
        // Clicked while the picture is still over the rows. "entry 0" is the newest at 60 s ago
        // and therefore the first card.
        QTest::mouseClick(f.card(first), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.clipboard->entries().value(0).text, u"entry 0"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, kLoadedMachineWaitMs);
    }

    // The card buttons whose action takes the card away (unmarking a favorite while only
    // favorites show, deleting) leave no dangling card behind: the sanitizer build sees a use
    // after free here.
    void cardButtonsOutliveTheirCards()
    {
        ClipboardPageFixture f(newFile());
        QStringList ids;
        for (int i = 0; i < 4; ++i)
            ids << f.add(u"text"_s, u"entry %1"_s.arg(i), {}, 60 + i);
        // Marked before the page exists, so that the favorites view has the four entries from the
        // start.
        for (const QString &id : ids)
            QVERIFY(f.provider.toggleFavorite(id));
        ClipboardHistoryPage &page = f.open();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(page.findChild<ActionButton *>(u"favoritesOnlyButton"_s), Qt::LeftButton);
        QCOMPARE(page.cardOrder().size(), 4);
        const auto click = [&](const QString &id, const QString &button) {
            // A guarded pointer, as the click can take away the card and with it the button; a
            // plain one might be left pointing at nothing.
            QPointer<QToolButton> target = f.card(id)->findChild<QToolButton *>(button);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton);
            // Widgets released with deleteLater() go when the event loop turns. Without this a
            // late use of the card would not come up until some other test.
            QVERIFY(testsupport::turnEventLoop()); // what was released later goes now
        };
        click(ids[0], u"favoriteButton"_s); // no longer a favorite: its card goes
        QVERIFY(!page.cardOrder().contains(ids[0]));
        click(ids[1], u"deleteButton"_s);
        QVERIFY(!page.cardOrder().contains(ids[1]));
        // Entries 2 and 3 are left. Pinning rebuilds the order but keeps the card, so its favorite
        // button can be used next.
        click(ids[2], u"pinButton"_s);
        QCOMPARE(page.cardOrder().first(), ids[2]);
        click(ids[2], u"favoriteButton"_s);
        click(ids[3], u"deleteButton"_s);
        // Entries 0 and 2 are still stored, just no longer favorites; the view is empty because it
        // shows favorites alone.
        QCOMPARE(page.bodyState(), ClipboardHistoryPage::BodyState::empty);
    }

    void scrollTopButtonThreshold()
    {
        ClipboardPageFixture f(newFile());
        for (int i = 0; i < 20; ++i)
            f.add(u"text"_s, lines(3, u"entry %1"_s.arg(i)), {}, 60 + i);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        QScrollBar *bar = page.listView()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 400, kLoadedMachineWaitMs);
        // The button belongs to positions above 200, not to 200 itself, so both sides of the edge
        // are checked.
        bar->setValue(200);
        QVERIFY(!page.isScrollTopVisible());
        bar->setValue(201);
        QVERIFY(page.isScrollTopVisible());
        QTest::mouseClick(page.findChild<QToolButton *>(u"scrollToTop"_s), Qt::LeftButton);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!page.isScrollTopVisible());
    }

    // What each kind of entry previews, and which floating buttons it offers under the mouse.
    void previewsPerKind_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("buttons");
        // The blank in the name makes the encoded path differ from the real one; a preview that
        // forgot to decode would show "shot%20one.png" or find no file.
        const QString image = pngFile(u"shot one.png"_s);
        const QString encodedImage = QString::fromUtf8(QUrl::toPercentEncoding(image, "/"));
        QTest::newRow("text") << u"text"_s << u"hello"_s << QString() << u"previewText"_s
                              << u"hello"_s << QStringList();
        // Twenty lines of six characters with 19 breaks make 139 characters, so the cut at 150
        // takes nothing away and the code shows whole.
        QTest::newRow("code") << u"code"_s << lines(20, u"x = 1;"_s).left(150) << QString()
                              << u"codeView"_s << lines(20, u"x = 1;"_s).left(150) << QStringList();
        QTest::newRow("link") << u"link"_s << u"https://a.b/%E4%BD%A0"_s << QString()
                              << u"previewText"_s << u"https://a.b/你"_s
                              << QStringList{u"open_in_browser"_s, u"show_encoded_link"_s};
        QTest::newRow("image") << u"image"_s << QString() << encodedImage << u"imageBox"_s
                               << u"shot one.png"_s
                               << QStringList{u"preview_image"_s, u"open_location"_s};
        // The picture box is used for a path that leads nowhere as well, with the failure text in
        // place of the picture, and the buttons stay.
        QTest::newRow("unreadable image")
                << u"image"_s << QString() << u"/nowhere/x.png"_s << u"imageBox"_s
                << u"Image Load Failed"_s << QStringList{u"preview_image"_s, u"open_location"_s};
        // Without a path the card falls back to a text preview. The word shown is Chinese although
        // the interface is English here.
        QTest::newRow("image without path") << u"image"_s << QString() << QString()
                                            << u"previewText"_s << u"图片"_s << QStringList();
        QTest::newRow("file") << u"file"_s << QString() << encodedImage << u"showInFolder"_s
                              << u"shot one.png"_s << QStringList();
        QTest::newRow("missing file") << u"file"_s << QString() << u"/nowhere/a%20b.xyz"_s
                                      << u"fileNotExist"_s << u"a b.xyz"_s << QStringList();
        QTest::newRow("file without path") << u"file"_s << QString() << QString()
                                           << u"previewText"_s << QString() << QStringList();
    }
    void previewsPerKind()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(QString, path);
        QFETCH(QString, widget);
        QFETCH(QString, shown);
        QFETCH(QStringList, buttons);
        ClipboardPageFixture f(newFile());
        // A null string in the table stands for a value the row does not have, which is not the
        // same as an empty text.
        const QString id = f.add(word, text.isNull() ? std::nullopt : std::optional(text),
                                 path.isNull() ? std::nullopt : std::optional(path));
        f.reload();
        ClipboardHistoryPage &page = f.open();
        ClipboardEntryCard *card = f.card(id);
        QVERIFY(card);
        QVERIFY(card->findChild<QWidget *>(widget));
        // For the unreadable picture the text stands in the label inside the box, so that row
        // looks there instead of at the card's shown text.
        if (widget != u"imageBox"_s || shown != u"Image Load Failed"_s)
            QCOMPARE(card->shownText(), shown);
        else
            QCOMPARE(card->findChild<QLabel *>(u"image"_s)->text(), shown);
        QVERIFY(card->floatingButtons().isEmpty());
        // Set directly rather than by moving the pointer, so the result does not depend on where
        // the mouse happens to be.
        page.setHovered(id, true);
        QCOMPARE(card->floatingButtons(), buttons);
        page.setHovered(id, false);
        QVERIFY(card->floatingButtons().isEmpty());
    }

    void longTextDetection_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isLong");
        // Forty times five characters are exactly 200, the longest text that still counts as
        // short; one more character tips it over in the second row.
        const QString words200 = QString(u"abcd "_s).repeated(40); // 200 characters
        QTest::newRow("200 chars, 1 line") << u"text"_s << words200 << 2000 << false;
        QTest::newRow("201 chars") << u"text"_s << words200 + u'x' << 2000 << true;
        QTest::newRow("3 short lines") << u"text"_s << lines(3, u"ab"_s) << 2000 << false;
        // Eleven characters, but four lines: for text either limit is enough. The code row with 20
        // lines shows that lines do not count for code, while the limit of 200 characters does.
        QTest::newRow("4 short lines") << u"text"_s << lines(4, u"ab"_s) << 2000 << true;
        // 120 characters in one line. It is long here because it wraps to more than three lines at
        // a width of 150 pixels.
        QTest::newRow("wraps to 4 lines") << u"text"_s << words200.left(120) << 150 << true;
        QTest::newRow("code, 20 lines") << u"code"_s << lines(20, u"a;"_s) << 2000 << false;
        QTest::newRow("code, 201 chars") << u"code"_s << QString(201, u'a') << 2000 << true;
    }
    void longTextDetection()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, isLong);
        // Family and pixel size are given, so that wrapping does not hang on the font set on the
        // desktop.
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(14);
        ClipboardHistoryItem item;
        item.textContent = text;
        item.contentType = ClipboardDatabase::stringToContentType(word);
        // The detection is given the preview text, as the page shows it, and not the stored text.
        const QString shown = previewText(item, false, true);
        QCOMPARE(isLongPreview(shown, item.contentType, font, width), isLong);
    }

    // A long text offers "expand"; expanded, it shows whole in a scrolling area that starts at
    // the top again after collapsing.
    void expandAndCollapse()
    {
        ClipboardPageFixture f(newFile());
        const QString longText = lines(60, u"line of a long text"_s);
        const QString id = f.add(u"text"_s, longText);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        ClipboardEntryCard *card = f.card(id);
        QVERIFY(card->isLong());
        QVERIFY(card->shownText().endsWith(u"..."_s));
        // 200 characters of the text and the three dots.
        QCOMPARE(card->shownText().size(), 203);
        page.setHovered(id, true);
        QCOMPARE(card->floatingButtons(), QStringList{u"expand"_s});
        card->triggerFloatingButton(u"expand"_s);
        QVERIFY(page.isExpanded(id));
        QCOMPARE(card->shownText(), longText);
        QScrollArea *area = card->expandedArea();
        QVERIFY(area);
        // The area grows with the text up to this limit and scrolls beyond it.
        QCOMPARE(area->maximumHeight(), ClipboardEntryCard::kExpandedMaxHeight);
        QCOMPARE(card->floatingButtons(), QStringList{u"collapse"_s});
        // Needs a range well above the 5 pixels used below, so that "near the end" and "at the
        // top" are different positions.
        QTRY_VERIFY_WITH_TIMEOUT(area->verticalScrollBar()->maximum() > 20, kLoadedMachineWaitMs);
        QVERIFY(!card->isBarFlat());
        // The bar with the buttons turns flat near the end of the text, 5 pixels before it
        // already, and back when scrolled away.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() - 5);
        QVERIFY(card->isBarFlat());
        area->verticalScrollBar()->setValue(0);
        QVERIFY(!card->isBarFlat());
        // Collapsing drops the area with its position, so the expanded one below is new and starts
        // at 0 instead of 100.
        area->verticalScrollBar()->setValue(100);
        card->triggerFloatingButton(u"collapse"_s);
        QVERIFY(!card->expandedArea());
        card->triggerFloatingButton(u"expand"_s);
        QCOMPARE(card->expandedArea()->verticalScrollBar()->value(), 0);
    }

    // Links show decoded until switched, on every card at once; a preview cut inside an escape
    // shows encoded; opening uses the stored text.
    void linksDecodedAndEncoded()
    {
        ClipboardPageFixture f(newFile());
        const QString first = f.add(u"link"_s, u"https://a.b/%E4%BD%A0"_s, {}, 60);
        const QString second = f.add(u"link"_s, u"https://c.d/?q=%E5%A5%BD"_s, {}, 30);
        // 12 characters of address and 186 letters make 198, so the cut at 200 falls behind "%E",
        // in the middle of an escape. As that cannot be decoded, the preview stays encoded.
        const QString cut = u"https://e.f/"_s + QString(186, u'a') + u"%E4%BD%A0"_s;
        const QString third = f.add(u"link"_s, cut, {}, 90);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        QCOMPARE(f.card(first)->shownText(), u"https://a.b/你"_s);
        QCOMPARE(f.card(second)->shownText(), u"https://c.d/?q=好"_s);
        QCOMPARE(f.card(third)->shownText(), cut.left(200) + u"..."_s);
        page.setHovered(first, true);
        // Triggered on one card, but the choice belongs to the page: the second card switches too.
        f.card(first)->triggerFloatingButton(u"show_encoded_link"_s);
        QVERIFY(!page.decodedLinks());
        QCOMPARE(f.card(first)->shownText(), u"https://a.b/%E4%BD%A0"_s);
        QCOMPARE(f.card(second)->shownText(), u"https://c.d/?q=%E5%A5%BD"_s);
        QCOMPARE(f.card(first)->floatingButtons(),
                 (QStringList{u"open_in_browser"_s, u"show_decoded_link"_s}));
        f.card(first)->triggerFloatingButton(u"open_in_browser"_s);
        // Strict parsing keeps the escapes as they are written, so the comparison is with the
        // stored link.
        QTRY_COMPARE_WITH_TIMEOUT(f.desktop.launcher->launched,
                                  QList<QUrl>{QUrl(u"https://a.b/%E4%BD%A0"_s, QUrl::StrictMode)},
                                  kLoadedMachineWaitMs);
    }

    // Revealing a file decodes its path; an empty path and a refusal are reported.
    void revealFile()
    {
        ClipboardPageFixture f(newFile());
        const QString image = pngFile(u"my pic.png"_s);
        const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(image, "/"));
        ClipboardHistoryPage &page = f.open();
        // Made by hand instead of stored, since openFileLocation() works on the item it is given.
        ClipboardHistoryItem item;
        item.contentType = ContentType::file;
        page.openFileLocation(item);
        QCOMPARE(f.notifier.toasts, QStringList{u"File path is empty"_s});
        item.filePath = encoded;
        page.openFileLocation(item);
        // The path arrives decoded, with its blank. Revealing is not finished when the call
        // returns, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(f.desktop.revealer->revealed, QStringList{image},
                                  kLoadedMachineWaitMs);
        // Still the toast about the empty path: a reveal that worked says nothing.
        QCOMPARE(f.notifier.toasts.size(), 1);
        f.desktop.revealer->answer = {false, 1, u"gone"_s};
        page.openFileLocation(item);
        QTRY_COMPARE_WITH_TIMEOUT(f.notifier.toasts.size(), 2, kLoadedMachineWaitMs);
        // The user gets the program's own localized text, not the "gone" from the desktop.
        QCOMPARE(f.notifier.toasts.last(), localizedText(u"cannot_open_location"_s));
    }

    // A small picture can be read before the preview it is for is in place (the worker that reads
    // it runs first): it shows all the same.
    void aPictureReadAtOnceIsShown()
    {
        // Declared before the fixture, so it still holds when the page and its loading are taken
        // down.
        const OneCore oneCore;
        ClipboardPageFixture f(newFile());
        f.open();
        // Which thread runs first is up to the scheduler, even on one core, so the case is tried
        // 40 times.
        for (int round = 0; round < 40; ++round) {
            // A new name each round: a picture kept from an earlier round would be shown without
            // being read.
            const QString image = pngFile(u"small %1.png"_s.arg(round), QSize(8, 8));
            const QString id =
                    f.add(u"image"_s, {}, QString::fromUtf8(QUrl::toPercentEncoding(image, "/")));
            f.reload();
            QTRY_VERIFY_WITH_TIMEOUT(f.card(id), kLoadedMachineWaitMs);
            QTRY_VERIFY2_WITH_TIMEOUT(
                    !f.card(id)->findChild<QLabel *>(u"image"_s)->pixmap().isNull(),
                    qPrintable(u"picture %1"_s.arg(round)), kLoadedMachineWaitMs);
        }
    }

    void thePageEndsWhileItsPicturesAreRead_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("a card's picture") << false;
        QTest::newRow("the picture dialog's") << true;
    }

    // The page closed while its pictures are being read on their own thread: the reading runs
    // to its end and is kept, and its answer reaches nothing of the page (the sanitizer build sees
    // a use after free, a debug build an assertion on the reading thread).
    void thePageEndsWhileItsPicturesAreRead()
    {
        QFETCH(bool, dialog);
        // Starts empty, so a read stops at acquire() until the test lets it go on.
        QSemaphore disk;
        // Atomic because the hook counts on the reading threads while the test polls it.
        std::atomic<int> reading = 0;
        setBeforeReadForTesting([&] {
            ++reading;
            disk.acquire();
        });
        // Runs on every way out, a failed check included. Blocked reads are let go, and the hook
        // is taken out while the semaphore and counter it refers to still exist. The 1000 is far
        // more than the one or two reads held here.
        const auto letGo = qScopeGuard([&disk] {
            disk.release(1000);
            setBeforeReadForTesting({});
        });
        ClipboardPageFixture f(newFile());
        // A file of its own: no picture read before is kept for it.
        const QString image = pngFile(u"being read %1.png"_s.arg(m_files), QSize(64, 300));
        const QString id = f.add(u"image"_s, {}, image);
        f.reload();
        ClipboardHistoryPage &page = f.open();
        // A scaled picture is looked up by path and bound together, so the bound must match the
        // one used for loading or the result would not be found.
        QSize bound = ClipboardEntryCard::kPictureBound;
        if (dialog) {
            ImagePreviewDialog *shown = page.showImageDialog(f.card(id)->item());
            bound = shown->screen()->size() * 2; // as the page asks for it
        }
        // With the dialog there are two reads, the card's and the dialog's, in different sizes.
        // Both must have begun before the page goes, otherwise nothing is under way to be
        // outlived.
        QTRY_COMPARE_WITH_TIMEOUT(reading.load(), dialog ? 2 : 1, kLoadedMachineWaitMs);
        // The page ends while the reads are held; just then are they let go, so their answers come
        // when there is no one to receive them.
        f.page.reset();
        disk.release(1000);
        QTRY_VERIFY_WITH_TIMEOUT(cachedScaledImage(image, bound), kLoadedMachineWaitMs);
        QVERIFY(testsupport::turnEventLoop()); // an answer to the page would be handled by now
        // The entry kept must hold a picture, not the mark of a failed read.
        QVERIFY(!cachedScaledImage(image, bound)->isNull());
    }

    // The image dialog zooms between the fitted size and twice the covering size; its copy
    // button copies the entry and closes the dialog.
    void imageDialog()
    {
        ClipboardPageFixture f(newFile());
        const QString image = pngFile(u"wide.png"_s, QSize(800, 200));
        const QString id = f.add(u"image"_s, {}, image);
        f.reload();
        ClipboardHistoryPage &page = f.open(QSize(640, 720));
        ImagePreviewDialog *dialog = page.showImageDialog(f.card(id)->item());
        // Guards against using the dialog after its copy button has closed it, and tells when it
        // is gone.
        QPointer<ImagePreviewDialog> alive(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->hasImage(), kLoadedMachineWaitMs);
        // At most nine tenths of the page: 640 * 9 / 10 is 576, less than the 800 pixels of the
        // picture.
        QVERIFY(dialog->width() <= 640 * 9 / 10);
        // The fitted scale is known once the dialog has been laid out, hence another wait after
        // the picture is there.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->minScale() < 1.0, kLoadedMachineWaitMs);
        QCOMPARE(dialog->scale(), dialog->minScale());
        // Factors far beyond either limit: the scale must stop exactly at the limit, and one step
        // back from the largest must reach the smallest.
        dialog->zoomBy(1000);
        QCOMPARE(dialog->scale(), dialog->maxScale());
        dialog->zoomBy(0.0001);
        QCOMPARE(dialog->scale(), dialog->minScale());
        QTest::mouseClick(dialog->findChild<QToolButton *>(u"copyImage"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, kLoadedMachineWaitMs);
        QCOMPARE(f.clipboard->entries().size(), 1);
        QVERIFY(!f.window->visible);
    }

    // The memory trim pauses while the page is shown and restarts when it is left.
    void memoryCheckFollowsActivation()
    {
        ClipboardPageFixture f(newFile());
        ClipboardHistoryPage &page = f.open();
        // Starts the check by hand, so that there is something for the page to pause.
        f.provider.markUserActive();
        QVERIFY(f.provider.isMemoryCheckActive());
        // The value is the visible share of the page. 1.0 pauses the check, though not at once;
        // 0.2 counts as left already and starts it again before the call returns.
        page.handleVisibilityChanged(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isMemoryCheckActive(), kLoadedMachineWaitMs);
        page.handleVisibilityChanged(0.2);
        QVERIFY(f.provider.isMemoryCheckActive());
    }

    void closeHidesAndLeaves()
    {
        ClipboardPageFixture f(newFile());
        ClipboardHistoryPage &page = f.open();
        QTest::mouseClick(page.findChild<ActionButton *>(u"closeButton"_s), Qt::LeftButton);
        QVERIFY(!f.window->visible);
        // Exactly once: leaving twice would take a real route stack one page too far.
        QCOMPARE(f.closed, 1);
    }

    // The close button on the real route stack: leaving replaces the page while the button's
    // own click is still being handled.
    void closeOnTheRouteStack()
    {
        ClipboardPageFixture f(newFile());
        f.add(u"text"_s, u"an entry"_s);
        f.reload();
        // Declared before the routes, so it outlives the stack that puts pages into it.
        QStackedWidget host;
        host.resize(640, 720);
        // The page's callback needs the stack, which does not exist while its own routes are being
        // written down. It goes through this pointer, set right after construction and before
        // start() builds the first page.
        RouteStack *stack = nullptr;
        RouteStack routes({RoutePage{u"/home"_s, false,
                                     [](const RouteArgs &) {
                                         return new QWidget;
                                     }},
                           RoutePage{u"/clipboard-history"_s, false,
                                     [&](const RouteArgs &) -> QWidget * {
                                         // Built by the route, not by open(), so the fixture's
                                         // page stays null and the stack decides when this one
                                         // ends.
                                         return new ClipboardHistoryPage(
                                                 f.provider,
                                                 [&stack] { (void)stack->replace(u"/home"_s); },
                                                 f.clock);
                                     }}},
                          &host);
        stack = &routes;
        QVERIFY(routes.start(u"/clipboard-history"_s));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *close = host.findChild<ActionButton *>(u"closeButton"_s);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // The route has changed as soon as the click returns; the old page goes with the next turn
        // of the event loop, when its button is no longer handling anything.
        QCOMPARE(routes.currentRoute(), u"/home"_s);
        QVERIFY(testsupport::turnEventLoop());
        QVERIFY(!host.findChild<ClipboardHistoryPage *>());
    }

    void highlighterTokens_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("nodes");
        // Text without a class is kept as nodes of its own, blanks included, so the pieces put
        // together give the source again.
        QTest::newRow("declaration")
                << u"const x = 42; // answer"_s
                << QStringList{u"keyword:const"_s, u"-: x = "_s, u"number:42"_s, u"-:; "_s,
                               u"comment:// answer"_s};
        // The escaped quote does not end the string: 'a\'b' stays in one piece.
        QTest::newRow("strings") << u"log('a\\'b', \"c\")"_s
                                 << QStringList{u"-:log("_s, u"string:'a\\'b'"_s, u"-:, "_s,
                                                u"string:\"c\""_s, u"-:)"_s};
        // The head of a function is one node with four children: keyword, blank, title and params.
        // The blank alone is written "-: ", and with the joining blank two stand before "title".
        QTest::newRow("function head")
                << u"function add(a, b) {"_s
                << QStringList{u"function:[keyword:function -:  title:add params:(a, b)]"_s,
                               u"-: {"_s};
        QTest::newRow("literals and built-ins")
                << u"if (x === null) console.log(true)"_s
                << QStringList{u"keyword:if"_s,       u"-: (x === "_s, u"literal:null"_s, u"-:) "_s,
                               u"built_in:console"_s, u"-:.log("_s,    u"literal:true"_s, u"-:)"_s};
        // A block comment runs across the line break, and a string without its closing quote goes
        // on to the end of the text.
        QTest::newRow("block comment, unclosed string")
                << u"/* a\nb */ 'open"_s
                << QStringList{u"comment:/* a\nb */"_s, u"-: "_s, u"string:'open"_s};
    }
    void highlighterTokens()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, nodes);
        QCOMPARE(classesOf(parseJavascript(code)), nodes);
    }

    // Nested nodes become nested spans with the theme's styles; tabs show as two blanks.
    void codeViewSpans()
    {
        const CodeTheme theme = SelectableHighlightView::defaultTheme();
        SelectableHighlightView view(u"\tfunction f() {}"_s, theme);
        QCOMPARE(view.code(), u"  function f() {}"_s);
        // A reference into the view, so the view must stay alive while the spans are read.
        const QList<TextSpan> &spans = view.spans();
        // The two blanks from the tab, the head of the function with its children, and " {}".
        QCOMPARE(spans.size(), 3);
        QVERIFY(spans[0].text == u"  "_s && !spans[0].style);
        // Keyword, blank, name and parameters; the blank at index 1 is left out of the checks
        // below.
        QCOMPARE(spans[1].children.size(), 4);
        QCOMPARE(spans[1].children[0].style->color, QColor(0xAA0D91));
        QCOMPARE(spans[1].children[2].text, u"f"_s);
        QCOMPARE(spans[1].children[2].style->color, QColor(0x1C00CF));
        QCOMPARE(spans[1].children[3].style->color, QColor(0x5C2699));
        const QString html = SelectableHighlightView::toHtml(spans);
        // The colour set on the keyword's span above comes out as inline style, in lower case hex.
        QVERIFY(html.contains(u"<span style=\"color:#aa0d91;\">function</span>"_s));
        QVERIFY(view.textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        {
            // Each picture has a block and a fixture of its own. The end of the block withdraws
            // the process-wide context before the next fixture installs another.
            ClipboardPageFixture f(newFile());
            const QString image = pngFile(u"photo.png"_s, QSize(480, 300));
            // The ages are chosen to show the different forms of time: 90 days fall in the year
            // before, 9 hours give date and clock time, and the rest are distances from now.
            f.add(u"file"_s, {}, u"/home/user/Documents/quarterly%20report.xyz"_s, 90 * 86400);
            const QString imageId =
                    f.add(u"image"_s, {}, QString::fromUtf8(QUrl::toPercentEncoding(image, "/")),
                          9 * 3600);
            const QString link =
                    f.add(u"link"_s, u"https://example.org/search?q=%E5%89%AA%E8%B4%B4%E6%9D%BF"_s,
                          {}, 3 * 3600);
            const QString code = f.add(
                    u"code"_s,
                    u"function greet(name) {\n\t// say hello\n\tconst n = 42;\n\treturn `Hi ${name}` + n;\n}"_s,
                    {}, 600);
            const QString text =
                    f.add(u"text"_s, u"Meeting moved to Thursday 3 pm, room 402."_s, {}, 30);
            f.reload();
            ClipboardHistoryPage &page = f.open(QSize(640, 1100));
            // A pinned and a favorite card, with the link hovered below, bring marks and floating
            // buttons into the same picture.
            QVERIFY(f.provider.togglePin(code));
            QVERIFY(f.provider.toggleFavorite(text));
            page.setHovered(link, true);
            // The picture is read on another thread; without the wait the card might be saved with
            // an empty box.
            QTRY_VERIFY_WITH_TIMEOUT(
                    !f.card(imageId)->findChild<QLabel *>(u"image"_s)->pixmap().isNull(),
                    kLoadedMachineWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(page.cardStack()->runningFades(), 0, kLoadedMachineWaitMs);
            QVERIFY(!testsupport::saveScreenshot(page, u"clipboard-history"_s, QSize(640, 1100))
                             .isEmpty());
            ImagePreviewDialog *dialog = page.showImageDialog(f.card(imageId)->item());
            QTRY_VERIFY_WITH_TIMEOUT(dialog->hasImage(), kLoadedMachineWaitMs);
            QVERIFY(!testsupport::saveScreenshot(*dialog, u"clipboard-history-image-dialog"_s)
                             .isEmpty());
            dialog->close();
        }
        {
            ClipboardPageFixture f(newFile());
            // Thirty functions of three lines, far more than the expanded area can hold. arg()
            // replaces both places in the text with the same number.
            QString code;
            for (int i = 0; i < 30; ++i)
                code += u"function step%1(value) {\n  return value * %1; // scale\n}\n"_s.arg(i);
            const QString id = f.add(u"code"_s, code);
            f.reload();
            ClipboardHistoryPage &page = f.open(QSize(640, 760));
            page.toggleExpanded(id);
            page.setHovered(id, true);
            QVERIFY(f.card(id)->expandedArea());
            QTRY_COMPARE_WITH_TIMEOUT(page.cardStack()->runningFades(), 0, kLoadedMachineWaitMs);
            QVERIFY(!testsupport::saveScreenshot(page, u"clipboard-history-expanded-code"_s,
                                                 QSize(640, 760))
                             .isEmpty());
        }
        {
            // A time filter that matches nothing.
            ClipboardPageFixture f(newFile());
            f.add(u"text"_s, u"only text"_s);
            f.reload();
            ClipboardHistoryPage &page = f.open(QSize(420, 500));
            // The entry is from today, so the list is empty while the store is not.
            page.chooseTimeRange(TimeRange::yesterday);
            QVERIFY(!testsupport::saveScreenshot(page, u"clipboard-history-no-match"_s,
                                                 QSize(420, 500))
                             .isEmpty());
        }
        {
            // A store that cannot be read, and copies that cannot be stored.
            const QString file = newFile();
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray("not a database ").repeated(100));
            damaged.close();
            ClipboardPageFixture f(file);
            ClipboardHistoryPage &page = f.open(QSize(640, 500));
            auto record = std::make_shared<ClipboardContentType>();
            record->text = u"a copy"_s;
            // Handed to the provider directly, without the clipboard; that is enough to bring up
            // the warning above the unreadable list.
            f.provider.addHistoryItems({record});
            QTRY_VERIFY_WITH_TIMEOUT(!f.provider.isStorePending(), kLoadedMachineWaitMs);
            QVERIFY(!testsupport::saveScreenshot(page, u"clipboard-history-unreadable"_s,
                                                 QSize(640, 500))
                             .isEmpty());
        }
        {
            ClipboardPageFixture f(newFile());
            // Nothing is stored here; the two filters are chosen so that the picture shows their
            // labels above the empty state.
            ClipboardHistoryPage &page = f.open();
            page.chooseTimeRange(TimeRange::last7Days);
            page.chooseType(ContentType::link);
            QVERIFY(!testsupport::saveScreenshot(page, u"clipboard-history-empty"_s,
                                                 QSize(640, 500))
                             .isEmpty());
        }
    }
};

// Enters the class with the test registry. The include after it is needed because a class with
// Q_OBJECT is defined in a .cpp file, and it has to come after the class.
TAVOLUNE_TEST(TestUiClipboard)
#include "tst_ui_clipboard.moc"
