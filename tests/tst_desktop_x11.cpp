/*
 * Tests the clipboard, the simulated copy, the file revealer and the capture overlay against a
 * live X server and session bus. Other programs are played by xclip and xdotool, started through
 * run(), and by FakeFileManager, which answers on the bus from this process. Coroutines are driven
 * with QCoro::waitFor(), which keeps the event loop turning, and effects that arrive later are
 * polled with the QTRY macros. The clipboard is shared by the tests, so some put a known text
 * there first to tell a new result from an old one.
 */
#include "clipboard/enhanced_clipboard_watcher.h"
#include "core/clock.h"
#include "plugins/dbus_file_revealer.h"
#include "plugins/overlay_screen_capturer.h"
#include "plugins/system_clipboard.h"
#include "plugins/xtest_selected_text_reader.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

class Listener : public QObject
{
public:
    // Not reset between copies: the second copy is awaited as a total of 2.
    int calls = 0;
    void onChange() { ++calls; }
};

// Starts a program, feeds it the input and returns true if it ends normally with code 0. It allows
// five seconds for the start and ten for the end.
bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return false;
    if (!input.isEmpty())
        process.write(input);
    // End of input tells xclip that the text is complete; with the channel left open it would go
    // on reading until the wait below ran out.
    process.closeWriteChannel();
    // xclip forks a child that owns the selection; the parent ends once the text is taken.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// Stands in for the file manager on the session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Collects the URIs of all calls, so an unchanged size shows that no further call came.
    QStringList shown;

public Q_SLOTS:
    // Exported as a D-Bus method under its own name and argument types, in the interface given by
    // Q_CLASSINFO. Renaming the slot or changing its parameters would make callers miss it.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown += uris;
    }
};

} // namespace

// On the test desktop (Xvfb, openbox): the real clipboard, XTest and the capture overlay.
class TestDesktopX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { intervals::setScale(1.0); } // also after a failed test

    void simulatedCopyReadsTheSelection()
    {
        QLineEdit edit;
        edit.setText(u"pick these words"_s);
        edit.show();
        edit.activateWindow();
        // Simulated keys go to the window with the focus, so the copy must not start before the
        // edit has it.
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setSelection(5, 5); // "these"
        QGuiApplication::clipboard()->setText(u"before"_s);

        XTestSelectedTextReader reader;
        // The edit lives in this same process and can answer the simulated keys because waitFor()
        // keeps handling events.
        const SelectedTextReader::Outcome outcome = QCoro::waitFor(reader.copySelection());
        QVERIFY2(outcome.copied, qPrintable(outcome.error));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"these"_s);
    }

    void terminalsAreKnownByClass()
    {
        // Each argument is two names joined by a newline, instance before class, as WM_CLASS holds
        // them. The last one below stands for an ordinary window.
        QVERIFY(XTestSelectedTextReader::isTerminalClass(u"xterm\nXTerm"_s));
        QVERIFY(XTestSelectedTextReader::isTerminalClass(
                u"gnome-terminal-server\nGnome-terminal"_s));
        QVERIFY(!XTestSelectedTextReader::isTerminalClass(u"tst_desktop_x11\nTst_desktop_x11"_s));
    }

    void watcherSeesXclip()
    {
        // The scale is global to the process; cleanup() sets it back to 1.0.
        intervals::setScale(0.2);
        intervals::setLimitScale(1.0); // reads from xclip over the display take what they take
        // The captured pointer is made once, so each call hands out the same SystemClipboard.
        EnhancedClipboardWatcher watcher(
                [clipboard = std::make_shared<SystemClipboard>()] { return clipboard; });
        Listener listener;
        watcher.addListener(&listener, &Listener::onChange);
        // Started before the first copy, so that what was on the clipboard earlier is not counted
        // and the first total is 1.
        QCoro::waitFor(watcher.start());
        QVERIFY(run(u"xclip"_s, {u"-selection"_s, u"clipboard"_s}, "set by xclip"));
        QTRY_COMPARE(listener.calls, 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"set by xclip"_s);
        QVERIFY(run(u"xclip"_s, {u"-selection"_s, u"clipboard"_s}, "set again"));
        // The first change was waited for before this copy was made; two copies in quick
        // succession could be noticed as one.
        QTRY_COMPARE(listener.calls, 2);
        // listener is declared after watcher and goes first at the end of the test, so the watcher
        // is stopped while it still exists.
        QCoro::waitFor(watcher.stop());
    }

    // The watcher's ticks skip reading while the stamp stands still: every copy must move it,
    // another client's, the same text again and our own.
    void changeStampMovesWithEveryCopy()
    {
        SystemClipboard clipboard;
        // A missing stamp reads as 0, so a comparison with an earlier stamp fails instead of
        // reading an empty optional.
        const auto stamp = [&clipboard] {
            return clipboard.changeStamp().value_or(0);
        };
        QVERIFY(clipboard.changeStamp()); // the test desktop has XFixes
        // Both passes copy the same text. The second shows that the stamp follows the act of
        // copying, not a difference in content.
        for (int copy = 0; copy < 2; ++copy) {
            const quint64 before = stamp();
            QVERIFY(run(u"xclip"_s, {u"-selection"_s, u"clipboard"_s}, "same text"));
            QTRY_VERIFY(stamp() > before);
        }
        QCOMPARE(QCoro::waitFor(clipboard.readText(0)), std::optional<QString>(u"same text"_s));
        const quint64 before = stamp();
        // Ownership passes from xclip to this process here, and the stamp must move for that as
        // well.
        QGuiApplication::clipboard()->setText(u"our own"_s);
        QTRY_VERIFY(stamp() > before);
    }

    // What another client offers, read from its one list of targets. The text of a list of
    // files is the list's: its first item offers it, once.
    void itemsOfAnotherClient_data()
    {
        using F = Clipboard::Format;
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("data");
        // One inner list for each expected item, with its formats in order. Two file URLs give two
        // items, and the text format is listed under the first.
        QTest::addColumn<QList<QList<F>>>("items");
        QByteArray png;
        {
            // The buffer writes into png; the block ends it before the bytes are used in a row.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
        }
        QTest::newRow("text") << u"UTF8_STRING"_s << QByteArray("words")
                              << QList<QList<F>>{{F::PlainText}};
        QTest::newRow("png") << u"image/png"_s << png << QList<QList<F>>{{F::Png}};
        QTest::newRow("two files")
                << u"text/uri-list"_s << QByteArray("file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n")
                << QList<QList<F>>{{F::FileUrl, F::PlainText}, {F::FileUrl}};
    }
    void itemsOfAnotherClient()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, data);
        QFETCH(QList<QList<Clipboard::Format>>, items);
        // Set up before xclip runs so that the signal cannot be missed. Waiting for it makes sure
        // Qt has noticed the new owner before the items are read.
        QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
        QVERIFY(run(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, target}, data));
        QTRY_VERIFY(!changed.isEmpty());
        SystemClipboard clipboard;
        const auto listed = QCoro::waitFor(clipboard.items());
        QVERIFY(listed);
        // A mismatch ends the test here, which keeps at(i) below within range.
        QCOMPARE(listed->size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(listed->at(i).formats, items.at(i));
            QVERIFY(!listed->at(i).secret);
        }
    }

    void revealAsksTheFileManager()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        FakeFileManager manager;
        // The object is in place before the name is claimed, so whoever finds the name finds the
        // object too.
        QVERIFY(bus.registerObject(u"/org/freedesktop/FileManager1"_s, &manager,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(u"org.freedesktop.FileManager1"_s));

        QTemporaryDir dir;
        // The space is there to test the encoding: the URI must end in my%20file.txt.
        const QString path = dir.filePath(u"my file.txt"_s);
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement.
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        DBusFileRevealer revealer;
        const FileRevealer::Outcome outcome = QCoro::waitFor(revealer.reveal(path));
        QVERIFY2(outcome.ran && outcome.exitCode == 0, qPrintable(outcome.error));
        QCOMPARE(manager.shown,
                 QStringList{QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded())});
        QVERIFY(manager.shown.first().endsWith(u"/my%20file.txt"_s));

        // A file that does not exist gives exit code 1 with ran still true, and the file manager
        // is not asked: its list stays at one entry.
        const FileRevealer::Outcome missing =
                QCoro::waitFor(revealer.reveal(dir.filePath(u"gone.txt"_s)));
        QVERIFY(missing.ran);
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(manager.shown.size(), 1);

        // The session bus connection outlives this test while manager does not, so name and object
        // are withdrawn here.
        bus.unregisterService(u"org.freedesktop.FileManager1"_s);
        bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    }

    void captureOverlayReturnsTheDraggedRegion()
    {
        OverlayScreenCapturer capturer;
        QGuiApplication::clipboard()->setText(u"before capture"_s);
        const QString hint = u"Drag to select an area, press Esc to leave"_s;
        // The task is kept and awaited after the drag; awaiting it here would block before the
        // mouse could be moved.
        auto capture = capturer.captureRegion(hint);
        QTRY_VERIFY(!OverlayScreenCapturer::activeOverlays().isEmpty());
        RegionSelectionOverlay *overlay = OverlayScreenCapturer::activeOverlays().first();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        // The hint stands over the grab until a drag starts.
        QCOMPARE(overlay->hint(), hint);
        const QImage shown = overlay->grab().toImage();
        int light = 0; // the hint's white letters at the top centre, over the dimmed grab
        // The band is 48 rows by 400 columns, 19200 pixels, of which more than 50 must be brighter
        // than grey 200. The number found is printed on failure.
        for (int y = 48; y < 96; ++y) {
            for (int x = shown.width() / 2 - 200; x < shown.width() / 2 + 200; ++x)
                light += qGray(shown.pixel(x, y)) > 200 ? 1 : 0;
        }
        QVERIFY2(light > 50, qPrintable(QString::number(light)));
        const QDir shots(QCoreApplication::applicationDirPath() + u"/../screenshots"_s);
        QVERIFY(shots.mkpath(u"."_s));
        QVERIFY(shown.save(shots.filePath(u"capture-overlay-en_US.png"_s)));
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty()); // emptied first
        // xdotool works in screen coordinates, so the overlay's own corner is added to each point.
        const QPoint origin = overlay->geometry().topLeft();
        // One xdotool call runs the whole chain in order: press at (100,120), pass through
        // (200,170), release at (300,270), all relative to the overlay.
        QVERIFY(run(u"xdotool"_s,
                    {u"mousemove"_s, QString::number(origin.x() + 100),
                     QString::number(origin.y() + 120), u"mousedown"_s, u"1"_s, u"mousemove"_s,
                     QString::number(origin.x() + 200), QString::number(origin.y() + 170),
                     u"mousemove"_s, QString::number(origin.x() + 300),
                     QString::number(origin.y() + 270), u"mouseup"_s, u"1"_s}));
        const ScreenCapturer::Outcome outcome = QCoro::waitFor(std::move(capture));
        QCOMPARE(int(outcome.status), int(ScreenCapturer::Status::Captured));
        // Without an image on the clipboard the cast gives a null one, whose size fails the
        // comparison below.
        const QImage image =
                qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
        // The width is 300 - 100 = 200 and the height 270 - 120 = 150.
        QCOMPARE(image.size(), QSize(200, 150)); // Xvfb has a device pixel ratio of 1
        // The next test takes the first active overlay, so none of this capture's may be left.
        QTRY_VERIFY(OverlayScreenCapturer::activeOverlays().isEmpty());
    }

    void escapeCancelsTheCapture()
    {
        OverlayScreenCapturer capturer;
        auto capture = capturer.captureRegion(QString());
        QTRY_VERIFY(!OverlayScreenCapturer::activeOverlays().isEmpty());
        // Escape is typed on the display itself, so the overlay has to be on screen before the key
        // is sent.
        QVERIFY(QTest::qWaitForWindowExposed(OverlayScreenCapturer::activeOverlays().first()));
        QVERIFY(run(u"xdotool"_s, {u"key"_s, u"Escape"_s}));
        QCOMPARE(int(QCoro::waitFor(std::move(capture)).status),
                 int(ScreenCapturer::Status::Canceled));
    }
};
TAVOLUNE_TEST(TestDesktopX11)

#include "tst_desktop_x11.moc"
