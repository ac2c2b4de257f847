// The real program on the test desktop: what other applications copy lands in its clipboard
// history, its hotkey opens the history, and an entry goes back onto the clipboard.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <functional>

using namespace Qt::StringLiterals;
using testsupport::clickAt;
using testsupport::pressKeys;
using testsupport::runTool;

namespace {

struct StoredEntry
{
    QString kind;
    QString text;
    QString filePath;
};

// The rows of the program's clipboard store, in the order its page lists them. Opened read-only
// for each look so that the program's writes are never held up.
QList<StoredEntry> storedEntries(const QString &file)
{
    QList<StoredEntry> entries;
    if (!QFile::exists(file))
        return entries;
    const QString name = u"e2e-clipboard"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"_s);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(u"SELECT content_type, text_content, file_path FROM clipboard_items "
                           "ORDER BY is_pinned DESC, updated_at DESC, rowid DESC"_s)) {
                while (query.next()) {
                    entries.append({query.value(0).toString(), query.value(1).toString(),
                                    query.value(2).toString()});
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return entries;
}

bool holdsEntry(const QList<StoredEntry> &entries, const QString &kind, const QString &part)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const StoredEntry &entry) {
        return entry.kind == kind && (entry.text.contains(part) || entry.filePath.contains(part));
    });
}

QString describe(const QList<StoredEntry> &entries)
{
    QStringList rows;
    for (const StoredEntry &entry : entries)
        rows.append(entry.kind + u": "_s + entry.text.left(40) + entry.filePath);
    return rows.join(u"; "_s);
}

} // namespace

class TestE2eClipboard : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        QVERIFY(m_files.isValid());
        m_stamp.create();
        // The program tells the accessibility bus what it shows: the test finds entries by name.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }

    void cleanup()
    {
        QGuiApplication::clipboard()->clear();
        endProgram();
    }

    void copiesLandInTheHistoryByKind()
    {
        // What is on the clipboard when the program starts may join the history or not, as the
        // start goes: a known text stands there and is left out of what is counted.
        const QString before = u"on the clipboard before the start"_s;
        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, before.toUtf8()));
        QVERIFY(start());
        const QString store = m_app->dataDirectory() + u"/clipboard_history.db"_s;
        const auto copied = [&] {
            QList<StoredEntry> entries = storedEntries(store);
            entries.removeIf([&](const StoredEntry &entry) { return entry.text == before; });
            return entries;
        };

        QFile listed(m_files.filePath(u"report.txt"_s));
        QVERIFY(listed.open(QIODevice::WriteOnly));
        listed.write("listed\n");
        listed.close();
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString png = m_files.filePath(u"picture.png"_s);
        QVERIFY(image.save(png));

        struct Copy
        {
            QString type;
            QByteArray bytes;
            QString kind;
            QString found; // a part of the stored text or path
        };
        const QList<Copy> copies{
                {u"UTF8_STRING"_s, "a plain sentence to keep", u"text"_s, u"plain sentence"_s},
                {u"UTF8_STRING"_s, "https://example.org/reading/list", u"link"_s,
                 u"example.org/reading"_s},
                {u"UTF8_STRING"_s,
                 "int main() {\n    const int answer = 42;\n    return answer;\n}\n", u"code"_s,
                 u"int main()"_s},
                {u"text/uri-list"_s, QUrl::fromLocalFile(listed.fileName()).toEncoded() + "\r\n",
                 u"file"_s, u"report.txt"_s},
        };
        for (const Copy &copy : copies) {
            QVERIFY(copyWithXclip(copy.type, copy.bytes));
            QTRY_VERIFY2_WITH_TIMEOUT(
                    holdsEntry(storedEntries(store), copy.kind, copy.found),
                    qPrintable(copy.kind + u" | "_s + describe(storedEntries(store))),
                    e2e::kEventTimeout);
        }
        // A picture copied straight to the clipboard has no file behind it: not recorded.
        QFile pngFile(png);
        QVERIFY(pngFile.open(QIODevice::ReadOnly));
        QVERIFY(copyWithXclip(u"image/png"_s, pngFile.readAll()));
        // An image file, as a file manager copies it: its URL and its data.
        QVERIFY(copyHere([&] {
            auto *mime = new QMimeData;
            mime->setUrls({QUrl::fromLocalFile(png)});
            mime->setImageData(image);
            return mime;
        }));
        QTRY_VERIFY2_WITH_TIMEOUT(copied().size() == copies.size() + 1
                                          && copied().first().kind == u"image"_s,
                                  qPrintable(describe(storedEntries(store))), e2e::kEventTimeout);
        const QList<StoredEntry> entries = copied();
        QVERIFY2(entries.first().filePath.endsWith(u"/picture.png"_s),
                 qPrintable(entries.first().filePath));

        // The history's hotkey opens its page, the newest first.
        QVERIFY(pressHotkey(u"ctrl+alt+h"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /clipboard-history"_s),
                                 e2e::kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_x.isViewable(m_window), e2e::kEventTimeout);
        QStringList kinds;
        for (const StoredEntry &entry : entries)
            kinds.append(entry.kind);
        QCOMPARE(kinds, (QStringList{u"image"_s, u"file"_s, u"code"_s, u"link"_s, u"text"_s}));
    }

    void aClickOnAnEntryPutsItBackAndHidesTheWindow()
    {
        QVERIFY(start());
        const QString store = m_app->dataDirectory() + u"/clipboard_history.db"_s;
        const QString sentence = u"a sentence to paste again"_s;
        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, sentence.toUtf8()));
        QTRY_VERIFY2_WITH_TIMEOUT(holdsEntry(storedEntries(store), u"text"_s, sentence),
                                  qPrintable(describe(storedEntries(store))), e2e::kEventTimeout);
        // Something else on the clipboard since, that the history does not keep.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QVERIFY(copyHere([&] {
            auto *mime = new QMimeData;
            mime->setImageData(image);
            return mime;
        }));

        // The welcome page is dismissed first: from then on the hotkey brings the window back with
        // the page.
        QVERIFY(closeWindow());
        QVERIFY(pressHotkey(u"ctrl+alt+h"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /clipboard-history"_s)
                                         && m_x.shownWindowOf(m_app->pid()) != 0,
                                 e2e::kEventTimeout);
        // The entry's text as the page shows it; a click on it goes through to its card.
        // Retried by the clock: a search that runs out counts its whole time, not one step's.
        testsupport::AccessibleSearch found;
        const bool shown = QTest::qWaitFor(
                [&] {
                    found = testsupport::findAccessible(m_app->pid(), sentence,
                                                        testsupport::AccessibleKind::Any,
                                                        std::chrono::seconds(10));
                    return !found.area.isEmpty();
                },
                e2e::kEventTimeout);
        QVERIFY2(shown, qPrintable(found.trace + u'\n' + m_x.describeWindowsOf(m_app->pid())));
        const QRect entry = found.area;
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        QVERIFY2(window.contains(entry.center()),
                 qPrintable(u"%1 not inside the window %2"_s.arg(toText(entry), toText(window))));
        clickAt(entry.center());

        QTRY_VERIFY_WITH_TIMEOUT(m_x.shownWindowOf(m_app->pid()) == 0, e2e::kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(
                QString::fromUtf8(runTool(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s})),
                sentence, e2e::kEventTimeout);
    }

    // "Today" chosen on the page, the page left, something copied, the page opened again: the
    // range still reads "today" and the new copy is listed in it.
    void todayListsWhatIsCopiedAfterIt()
    {
        QVERIFY(start());
        const QString store = m_app->dataDirectory() + u"/clipboard_history.db"_s;
        const QString earlier = u"copied before the range was chosen"_s;
        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, earlier.toUtf8()));
        QTRY_VERIFY2_WITH_TIMEOUT(holdsEntry(storedEntries(store), u"text"_s, earlier),
                                  qPrintable(describe(storedEntries(store))), e2e::kEventTimeout);
        QVERIFY(closeWindow());
        QVERIFY(openHistory());

        // The time filter's menu, then its second item, "today".
        QVERIFY(clickAccessible(u"时间筛选: 全部"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_x.describeWindowsOf(m_app->pid()).count(u"viewable"_s) > 1,
                                 e2e::kEventTimeout);
        pressKeys(u"Down"_s);
        pressKeys(u"Down"_s);
        pressKeys(u"Return"_s);
        QVERIFY(waitForAccessible(u"时间筛选: 今天"_s));
        // Left with the page's close button: the window hides and the page goes.
        QVERIFY(clickAccessible(u"close"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_x.shownWindowOf(m_app->pid()) == 0, e2e::kEventTimeout);

        QTest::qWait(1500); // a later second than the choice
        const QString later = u"copied after the range was chosen"_s;
        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, later.toUtf8()));
        QTRY_VERIFY2_WITH_TIMEOUT(holdsEntry(storedEntries(store), u"text"_s, later),
                                  qPrintable(describe(storedEntries(store))), e2e::kEventTimeout);
        QVERIFY(openHistory());
        QVERIFY(waitForAccessible(later));
        QVERIFY(waitForAccessible(earlier));
        QVERIFY(waitForAccessible(u"时间筛选: 今天"_s));
    }

private:
    bool openHistory()
    {
        const qsizetype before = m_app->lines().size();
        return pressHotkey(u"ctrl+alt+h"_s)
                && QTest::qWaitFor(
                        [this, before] {
                            const QStringList since = m_app->lines().mid(before);
                            const bool routed = std::any_of(
                                    since.cbegin(), since.cend(), [](const QString &line) {
                                        return line.contains(u"路由变化: /clipboard-history"_s);
                                    });
                            return routed && m_x.shownWindowOf(m_app->pid()) != 0;
                        },
                        e2e::kEventTimeout);
    }

    // Waits until the program shows something with this accessible name; its place on screen.
    QRect findShown(const QString &name)
    {
        return testsupport::waitForAccessible(m_app->pid(), name, e2e::kEventTimeout);
    }
    bool waitForAccessible(const QString &name) { return !findShown(name).isEmpty(); }
    bool clickAccessible(const QString &name)
    {
        const QRect area = findShown(name);
        if (area.isEmpty())
            return false;
        clickAt(area.center());
        return true;
    }

    static QString toText(const QRect &area)
    {
        return u"%1,%2 %3x%4"_s.arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    }

    // Puts contents on the clipboard from this process, once. The X server grants the clipboard
    // only to a request stamped later than the current owner's, and Qt stamps it with the last
    // server time it saw: without input, that is this test's start. A property change on one of
    // our windows brings the time up to date, as a key press does for an application copying on
    // Ctrl+C: the copy is made once Qt has seen that change.
    bool copyHere(const std::function<QMimeData *()> &contents)
    {
        const xcb_window_t before = m_x.selectionOwner("CLIPBOARD");
        StampWatch stamp(xcb_window_t(m_stamp.winId()), m_x.atom("_TAVOLUNE_TEST_STAMP"));
        m_x.touchProperty(xcb_window_t(m_stamp.winId()));
        if (!QTest::qWaitFor([&stamp] { return stamp.seen; }, e2e::kEventTimeout)) {
            qWarning("the property change never reached this process");
            return false;
        }
        QGuiApplication::clipboard()->setMimeData(contents()); // takes the contents
        const xcb_window_t owner = m_x.selectionOwner("CLIPBOARD");
        if (owner != 0 && owner != before)
            return true;
        qWarning() << "the clipboard stays with" << owner;
        return false;
    }

    // Sees the property change on the window before Qt handles it, which takes its time.
    class StampWatch final : public QAbstractNativeEventFilter
    {
    public:
        StampWatch(xcb_window_t window, xcb_atom_t property)
            : m_window(window)
            , m_property(property)
        {
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        ~StampWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            if (type != "xcb_generic_event_t")
                return false;
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
            seen = seen || (change->window == m_window && change->atom == m_property);
            return false;
        }

        bool seen = false;

    private:
        xcb_window_t m_window;
        xcb_atom_t m_property;
    };

    bool start()
    {
        return startProgram([this] {
            m_window = m_x.windowOfProcess(m_app->pid());
            return m_window != 0 && m_x.isViewable(m_window);
        });
    }

    QTemporaryDir m_files;
    QWindow m_stamp; // never shown: its property changes carry the server time to us
    xcb_window_t m_window = 0;
};
TAVOLUNE_TEST(TestE2eClipboard)

#include "tst_e2e_clipboard.moc"
