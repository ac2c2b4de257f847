/*
 * Drives the image text recognition page and its provider through Qt Test, with a fake desktop and
 * a "native_ocr" channel that is either the real recogniser or a script. A test builds the
 * fixture, then the page over the fixture's holder, feeds it PNG files written to a temporary
 * directory, presses buttons found by object name and waits for the holder or the page to reach
 * the expected state. The fixture must outlive the page, since the page's hooks point into it. The
 * host context and the locale are shared by the whole process, so the fixture clears the first and
 * init() sets the second anew for each test row.
 */
#include "channels/native_ocr_channel.h"
#include "core/detach.h"
#include "core/host.h"
#include "core/window_manager_setting.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/image_recognition/image_text_recognition_page.h"
#include "polish_workspace_fixture.h"
#include "providers/image_recognition_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "support/fake_desktop.h"
#include "support/fake_window_control.h"
#include "support/held_work_pool.h"
#include "support/recording_notifier.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The path is taken by value so that the coroutine's own frame holds it; a reference could outlive
// the string it was made from if the task were resumed later.
QCoro::Task<Result<std::optional<QString>>> pickPath(QString path)
{
    co_return std::optional<QString>(path);
}

// A PNG of printed text, one line per entry, in the CJK font the desktop has.
QString writeImage(const QTemporaryDir &dir, const QString &name, const QStringList &lines)
{
    // The height follows the number of lines: two give 300 pixels with baselines at 110 and 200.
    // An empty list gives a plain white picture 120 pixels high, which the blank image test relies
    // on.
    QImage image(900, 120 + 90 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(u"WenQuanYi Micro Hei"_s);
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(60, 110 + 90 * int(i), lines[i]);
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// The recognition holder over the workspace fixture, its page's hooks recorded, and the host's
// text recognition either the real one (Tesseract) or a script.
struct RecognitionPageFixture : PolishWorkspaceFixture
{
    // With realRecognition the constructor returns before the script is installed, so localText,
    // hold, held and localCalls have no effect on such a fixture.
    explicit RecognitionPageFixture(bool realRecognition = false)
        : holder(services, engines, settings, settingDb, prompts, caches, clock)
    {
        // The context holds the addresses of members of this fixture and the host is given the
        // address of the context, so none of them may be moved or go away while it is set.
        context = HostContext{nullptr, &messenger, &desktop.registry};
        host::setContext(&context);
        if (realRecognition) {
            ocr = std::make_shared<NativeOcrChannel>();
            NativeOcrChannel::registerChannel(messenger, ocr);
            return;
        }
        // The script stands in for the recogniser. It answers at once from localText, or, while
        // hold is set, keeps the reply so that a test can look at the page in the middle of a
        // recognition.
        MethodChannel(messenger, u"native_ocr"_s)
                .setMethodCallHandler([this](const MethodCall &, MethodReply reply) {
                    // Counted before the choice to hold, so a call that is still waiting for its
                    // answer counts too.
                    ++localCalls;
                    if (hold)
                        held.append(reply);
                    else
                        answer(reply);
                });
    }
    // The destructor's body runs before the members are destroyed, so the host has let go of the
    // context by the time the messenger and the desktop go.
    ~RecognitionPageFixture() { host::setContext(nullptr); }

    // A localText that is set goes out as a success whatever it holds; one that is not set becomes
    // a channel error. It is read when the answer is given, not when the call came in, so a test
    // can still change it while a reply is held.
    void answer(const MethodReply &reply) const
    {
        if (localText)
            reply.success(*localText);
        else
            reply.error(u"OCR_ERROR"_s, u"Text recognition failed"_s);
    }

    // The hooks capture this fixture and write to its lists. Pushes and replacements share one
    // list, so a test can check their order as well as their number.
    ImageTextRecognitionHooks hooks()
    {
        ImageTextRecognitionHooks h;
        h.push = [this](QString route, QVariant arguments) {
            // Recorded as the route, a space and the setting type, such as "/translate-settings
            // 2". Arguments without a settingType are recorded as 0.
            pushes.append(route + u' '
                          + QString::number(arguments.toMap().value(u"settingType"_s).toInt()));
        };
        h.replace = [this](QString route) {
            pushes.append(u"replace "_s + route);
        };
        h.onPageActivated = [this] {
            ++activations;
        };
        return h;
    }

    // Until the page shows the picture, which it decodes aside.
    void pick(ImageTextRecognitionPage &page, const QString &path)
    {
        // The picker is replaced on each call, so one test can pick several files in turn. The
        // wait has two stages: the holder gets the bytes first, and the preview follows once the
        // page has decoded them.
        holder.setImagePicker([path] { return pickPath(path); });
        QTest::mouseClick(page.findChild<QPushButton *>(u"pickButton"_s), Qt::LeftButton);
        QTRY_VERIFY(holder.imageBytes().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(page), 30000);
    }
    // An empty size hint is taken as the sign that no picture has been decoded yet, so this is
    // false both before the preview exists and while it is still waiting for its picture.
    static bool showsPicture(const ImageTextRecognitionPage &page)
    {
        const auto *preview = page.findChild<QWidget *>(u"preview"_s);
        return preview && !preview->sizeHint().isEmpty();
    }

    BinaryMessenger messenger;
    FakeDesktop desktop;
    HostContext context;
    std::shared_ptr<NativeOcrChannel> ocr;
    // Left unset, every scripted recognition fails; a test that wants text must set it before the
    // answer is given.
    std::optional<QString> localText;
    bool hold = false;
    QList<MethodReply> held;
    int localCalls = 0;
    // Declared before the holder because the holder's constructor is given it: members are built
    // in the order of their declaration and destroyed in reverse.
    RecognitionCacheManager caches{clock};
    ImageRecognitionProvider holder;
    QTemporaryDir images;
    QStringList pushes;
    int activations = 0;
};

// Asks whether the widget would be seen if the page were, so it is hidden only by itself or by a
// parent below the page, and the state of the page's own window does not matter. A name that no
// child has also gives false.
bool shownIn(const QWidget &page, const QString &name)
{
    const QWidget *widget = page.findChild<QWidget *>(name);
    return widget && widget->isVisibleTo(&page);
}

} // namespace

class TestUiImageRecognition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The translations must be in place before any data function runs, as
        // pickedPicturesKeepTheLimit_data already looks up a localized text. Qt Test calls
        // initTestCase ahead of them all.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // The theme was built on the application object, so it is released here, while the application
    // is still running, and not left to the destructor of the test object.
    void cleanupTestCase() { m_theme.reset(); }
    // Runs before every data row, so the English set by some rows does not leak into the next one.
    // Rows that need another locale set it in the test's body, which runs after this.
    void init() { testsupport::setLocale(u"zh_CN"_s); }

    // A picked picture is read off the interface's thread; one past the limit is refused at
    // once, by its size, with a message that states the limit.
    void pickedPicturesKeepTheLimit_data()
    {
        QTest::addColumn<qint64>("size"); // -1: a file that cannot be read
        QTest::addColumn<QString>("toast"); // the start of it; "" when the picture is taken
        QTest::newRow("100 MB") << qint64(100) * 1024 * 1024
                                << localizedTextWith(
                                           u"image_too_large"_s,
                                           {{u"size"_s, u"20"_s}, {u"name"_s, u"p.png"_s}});
        // The limit itself is still accepted: 20 * 1024 * 1024 is 20971520 bytes, and the holder
        // must end up with just that many.
        QTest::newRow("at the limit") << qint64(20) * 1024 * 1024 << QString();
        // Only the start of the message is compared, since what follows it depends on the error.
        QTest::newRow("unreadable") << qint64(-1) << u"选择图片失败: "_s;
    }
    void pickedPicturesKeepTheLimit()
    {
        QFETCH(qint64, size);
        QFETCH(QString, toast);
        RecognitionPageFixture f;
        RecordingNotifier notifier;
        const QString path = f.images.filePath(u"p.png"_s);
        // For the size -1 no file is created, so the picker hands out a path that leads nowhere.
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size)); // sparse: nothing written
        }
        f.holder.setImagePicker([path] { return pickPath(path); });
        // The task starts running at the call and the picker answers without waiting, so a task
        // still unfinished here means that the file is being read elsewhere.
        QCoro::Task<> picking = f.holder.pickImage();
        // A picture taken is read elsewhere; a refusal may be known before the call returns.
        if (toast.isEmpty())
            QVERIFY(!picking.isReady());
        // Runs the event loop until the task ends, which lets the result of the read come back to
        // this thread.
        QCoro::waitFor(std::move(picking));
        if (toast.isEmpty()) {
            QVERIFY(notifier.toasts.isEmpty());
            QCOMPARE(f.holder.imageBytes().value_or(QByteArray()).size(), size);
            return;
        }
        QCOMPARE(notifier.toasts.size(), 1);
        QVERIFY2(notifier.toasts.first().startsWith(toast), qPrintable(notifier.toasts.first()));
        QVERIFY(!f.holder.imageBytes());
    }

    // Runs the real recogniser, hence the wait of up to 90 seconds. The checks look for one phrase
    // of each script and not for the whole text, so spacing or line breaks elsewhere in the output
    // do not decide the test.
    void recognisesPrintedChineseAndEnglish()
    {
        RecognitionPageFixture f(true);
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.resize(800, 700);
        page.show();
        f.pick(page,
               writeImage(f.images, u"mixed.png"_s,
                          {u"你好世界，欢迎使用"_s, u"Hello World 2026"_s}));
        QTest::mouseClick(page.findChild<QPushButton *>(u"recognizeButton"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page.resultKind(), u"text"_s, 90000);
        const QString text = page.resultText();
        QVERIFY2(text.contains(u"Hello World"_s), qPrintable(text));
        QVERIFY2(text.contains(u"你好世界"_s), qPrintable(text));
        QVERIFY(shownIn(page, u"copyButton"_s));
    }

    void aBlankImageShowsNoText()
    {
        RecognitionPageFixture f(true);
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        f.pick(page, writeImage(f.images, u"blank.png"_s, {}));
        QTest::mouseClick(page.findChild<QPushButton *>(u"recognizeButton"_s), Qt::LeftButton);
        // Waits on the holder and not on the result kind, so that a wrong kind shows up in the
        // comparison below with its actual value and not as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(f.holder.isCompleted() && !f.holder.isRecognizing(), 90000);
        QCOMPARE(page.resultKind(), u"empty"_s);
        QCOMPARE(page.resultText(), localizedText(u"no_text_recognized"_s));
        QVERIFY(!shownIn(page, u"copyButton"_s));
    }

    void resultStates_data()
    {
        // The scripted answer: a value is sent as a success, and an optional without one makes the
        // channel report an error.
        QTest::addColumn<std::optional<QString>>("local");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("copy");
        QTest::newRow("text") << std::optional<QString>(u"第一行\nsecond"_s) << u"text"_s
                              << u"第一行\nsecond"_s << true;
        QTest::newRow("nothing found")
                << std::optional<QString>(u""_s) << u"empty"_s << u"未识别到文字"_s << false;
        QTest::newRow("failure") << std::optional<QString>() << u"error"_s << u"图片识别失败"_s
                                 << false;
    }
    void resultStates()
    {
        QFETCH(std::optional<QString>, local);
        QFETCH(QString, kind);
        QFETCH(QString, body);
        QFETCH(bool, copy);
        RecognitionPageFixture f;
        f.localText = local;
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        // Showing the page must report its activation once, no more.
        QCOMPARE(f.activations, 1);
        QVERIFY(shownIn(page, u"pickButton"_s));
        QVERIFY(!shownIn(page, u"resultCard"_s));
        f.pick(page, writeImage(f.images, u"any.png"_s, {u"x"_s}));
        // The result card comes with the picture, before anything has been recognised.
        QVERIFY(shownIn(page, u"resultCard"_s));
        QTest::mouseClick(page.findChild<QPushButton *>(u"recognizeButton"_s), Qt::LeftButton);
        // Completed covers failure too: the row whose channel reports an error passes through this
        // same wait.
        QTRY_VERIFY(f.holder.isCompleted());
        QCOMPARE(page.resultKind(), kind);
        QCOMPARE(page.resultText(), body);
        QCOMPARE(shownIn(page, u"copyButton"_s), copy);
        QVERIFY(shownIn(page, u"statusIcon"_s));
    }

    // Holding the reply keeps the first recognition open while the second press arrives. Without
    // it the first could be over by then, and a second call would be legitimate.
    void oneRecognitionForTwoPresses()
    {
        RecognitionPageFixture f;
        f.localText = u"abc"_s;
        f.hold = true;
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        f.pick(page, writeImage(f.images, u"any.png"_s, {u"x"_s}));
        auto *recognize = page.findChild<QPushButton *>(u"recognizeButton"_s);
        QTest::mouseClick(recognize, Qt::LeftButton);
        QTest::mouseClick(recognize, Qt::LeftButton);
        // The call reaches the script some time after the press, so the test waits for the held
        // reply before looking at the page's state in between.
        QTRY_COMPARE(f.held.size(), 1);
        QCOMPARE(recognize->text(), u"识别中"_s);
        QCOMPARE(page.resultKind(), u"none"_s); // nothing arrived yet
        f.answer(f.held.takeFirst());
        QTRY_COMPARE(page.resultKind(), u"text"_s);
        // Checked after the recognition has ended, so a second press that had been queued and not
        // dropped would have a chance to show.
        QCOMPARE(f.localCalls, 1);
        QCOMPARE(recognize->text(), u"识别文字"_s);
    }

    void copyWithoutTextLeavesTheClipboard()
    {
        RecognitionPageFixture f;
        f.localText = u""_s;
        f.desktop.clipboard->setText(u"before"_s);
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        f.pick(page, writeImage(f.images, u"any.png"_s, {u"x"_s}));
        QTest::mouseClick(page.findChild<QPushButton *>(u"recognizeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(f.holder.isCompleted());
        // The copy button is hidden while there is no text, and a mouse click is meant for a
        // widget in view. Calling its click slot reaches the handler all the same, as a guard
        // against a copy that comes by another way.
        QMetaObject::invokeMethod(page.findChild<QToolButton *>(u"copyButton"_s), "click");
        QCOMPARE(f.notifier.toasts.value(0), u"没有可复制的文字"_s);
        QCOMPARE(f.desktop.clipboard->entries().value(0).text, u"before"_s);

        // Giving the holder a text directly brings the button into view without another
        // recognition, so the second copy can go through a real mouse click.
        f.holder.setRecognizedText(u"copied text"_s);
        QTest::mouseClick(page.findChild<QToolButton *>(u"copyButton"_s), Qt::LeftButton);
        QCOMPARE(f.desktop.clipboard->entries().value(0).text, u"copied text"_s);
    }

    // The label shows the built-in recogniser's name until an engine with a name of its own is
    // selected; an engine with only an id does not change it.
    void engineLabelAndSettings()
    {
        RecognitionPageFixture f;
        // The page's close hides the window through its own declaration.
        const auto window = std::make_shared<FakeWindowControl>();
        WindowManagerSetting::setWindowControl(window);
        // The window control is shared by the process, so it is taken back even when a failed
        // check returns early. Being declared before the page, the guard runs after the page is
        // destroyed.
        const auto unset = qScopeGuard([] { WindowManagerSetting::setWindowControl(nullptr); });
        // Set to visible first, so that the last check can tell that closing hid it.
        window->visible = true;
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        f.pick(page, writeImage(f.images, u"any.png"_s, {u"x"_s}));
        auto *label = page.findChild<QPushButton *>(u"engineLabel"_s);
        QCOMPARE(label->text(), u"内置OCR"_s);
        Engine unnamed;
        unnamed.id = u"e1"_s;
        f.holder.setSelectedImageRecognitionEngine(unnamed);
        QCOMPARE(label->text(), u"内置OCR"_s); // an engine without a name
        Engine named = unnamed;
        named.name = u"Vision Pro"_s;
        f.holder.setSelectedImageRecognitionEngine(named);
        QCOMPARE(label->text(), u"Vision Pro"_s);
        QTest::mouseClick(label, Qt::LeftButton);
        QTest::mouseClick(page.findChild<QToolButton *>(u"settingsButton"_s), Qt::LeftButton);
        // The engine label and the settings button lead to the same route with the same setting
        // type, hence two equal entries.
        QCOMPARE(f.pushes, (QStringList{u"/translate-settings 2"_s, u"/translate-settings 2"_s}));
        QTest::mouseClick(page.findChild<QToolButton *>(u"closeButton"_s), Qt::LeftButton);
        QCOMPARE(f.pushes.last(), u"replace /home"_s);
        QVERIFY(!window->visible);
    }

    // The page is held by pointer so that it can be destroyed while the holder lives on and can
    // still be asked about its state.
    void clearAndLeave()
    {
        RecognitionPageFixture f;
        f.localText = u"kept"_s;
        auto page = std::make_unique<ImageTextRecognitionPage>(f.holder, f.hooks());
        page->show();
        f.pick(*page, writeImage(f.images, u"any.png"_s, {u"x"_s}));
        QTest::mouseClick(page->findChild<QPushButton *>(u"recognizeButton"_s), Qt::LeftButton);
        QTRY_COMPARE(page->resultKind(), u"text"_s);
        // A second image keeps the first one's text until the next recognition.
        f.pick(*page, writeImage(f.images, u"second.png"_s, {u"y"_s}));
        QCOMPARE(page->resultText(), u"kept"_s);
        QTest::mouseClick(page->findChild<QPushButton *>(u"clearButton"_s), Qt::LeftButton);
        QVERIFY(shownIn(*page, u"pickButton"_s));
        QVERIFY(!shownIn(*page, u"resultCard"_s));

        // A picture is loaded once more so that there is something to drop when the page goes. The
        // spy is set up after it, so the signals of picking are not counted.
        f.pick(*page, writeImage(f.images, u"third.png"_s, {u"z"_s}));
        QSignalSpy changes(&f.holder, &ImageRecognitionProvider::changed);
        page.reset();
        QVERIFY(!f.holder.imageBytes());
        QCOMPARE(changes.count(), 0); // dropped without telling anyone
    }

    // The page fits its window down to the route's smallest width, in both languages and with a
    // wide picture: no sideways scrolling, and every button and the copy button wholly in view.
    void fitsTheWindow_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        QTest::newRow("zh, 800") << u"zh_CN"_s << 800;
        QTest::newRow("en, 800") << u"en_US"_s << 800;
        QTest::newRow("zh, 420") << u"zh_CN"_s << 420;
        QTest::newRow("en, 420") << u"en_US"_s << 420;
    }
    void fitsTheWindow()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        // Replaces the Chinese that init() has just set, and comes before the page is built so
        // that its texts start out in the row's language.
        testsupport::setLocale(locale);
        RecognitionPageFixture f;
        f.localText = u"你好世界，欢迎使用 Hello World 2026 and a line long enough to wrap"_s;
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.resize(800, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Three times as wide as the 800 pixel window, so a preview that asked for the picture's
        // own width would force sideways scrolling.
        QImage wide(2400, 300, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        const QString path = f.images.filePath(u"wide.png"_s);
        QVERIFY(wide.save(path, "PNG"));
        f.pick(page, path);
        QTest::mouseClick(page.findChild<QPushButton *>(u"recognizeButton"_s), Qt::LeftButton);
        QTRY_COMPARE(page.resultKind(), u"text"_s);
        // The window is narrowed after the picture came, as a user drags its edge.
        page.resize(width, 700);
        QTRY_COMPARE(page.width(), width);
        // The resize leaves layout requests in the queue. They are carried out here, since the
        // positions measured below would otherwise be those of the wider window.
        QApplication::sendPostedEvents();
        QApplication::processEvents();

        auto *scroll = page.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // A scroll bar whose maximum is 0 has nowhere to go, so the content is no wider than the
        // viewport.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        const QRect view = scroll->viewport()->rect();
        for (const QString &name :
             {u"recognizeButton"_s, u"pickAgainButton"_s, u"screenshotAgainButton"_s,
              u"clearButton"_s, u"copyButton"_s, u"preview"_s}) {
            auto *widget = page.findChild<QWidget *>(name);
            QVERIFY2(widget && widget->isVisibleTo(&page), qPrintable(name));
            // Positions are taken in the viewport's coordinates, and only sideways: the page may
            // still scroll down. QRect::right() is left + width - 1, so in a viewport 400 wide the
            // last column allowed is 399.
            const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            QVERIFY2(shown.left() >= 0 && shown.right() <= view.right(),
                     qPrintable(name + u" at "_s + QString::number(shown.left()) + u".."_s
                                + QString::number(shown.right()) + u" of "_s
                                + QString::number(view.right())));
            // A button can lie wholly in view and still be squeezed until its label is cut, so its
            // width is held against its size hint. The copy button is a QToolButton and is passed
            // over here.
            if (auto *button = qobject_cast<QPushButton *>(widget))
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name));
        }
    }

    // A picture dropped on the page keeps the pictures' limit and is read aside, then
    // recognised at once; the drag is taken by the file's header, not by reading it.
    void droppedPicturesKeepTheLimit_data()
    {
        // A size of 0 leaves the file as it was written; any other size is what the file is
        // stretched to.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("printed text") << qint64(0) << true;
        // 22020096 bytes, one megabyte past the limit.
        QTest::newRow("over 20 MB") << qint64(21 * 1024 * 1024) << false;
    }
    void droppedPicturesKeepTheLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        RecognitionPageFixture f;
        f.localText = u"dropped"_s;
        RecordingNotifier notifier;
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        const QString path = writeImage(f.images, u"drop.png"_s, {u"Dropped"_s});
        if (size > 0) {
            QFile file(path);
            // Opened for reading and writing because opening for writing alone would empty the
            // file, and the header that marks it as a PNG would be lost.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(size)); // still a PNG by its header
        }
        // Both events below carry a pointer to this object, so it has to live until the drop has
        // been handled.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&page, &enter);
        // The drag is accepted in both rows, even for the file that is too large: its size is
        // judged after the drop.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns once the page has handled the drop, so the next check sees the holder
        // before the event loop has had a chance to bring any bytes.
        QApplication::sendEvent(&page, &drop);
        QVERIFY(!f.holder.imageBytes()); // nothing read on the interface's thread
        if (!taken) {
            QTRY_COMPARE_WITH_TIMEOUT(notifier.toasts.size(), 1, 30000);
            QVERIFY2(notifier.toasts.first().contains(u"20"_s),
                     qPrintable(notifier.toasts.first()));
            QVERIFY(!f.holder.imageBytes());
            // The refused picture must not reach the recogniser either.
            QCOMPARE(f.localCalls, 0);
            return;
        }
        // No button was pressed: the drop alone has to start the recognition.
        QTRY_COMPARE_WITH_TIMEOUT(page.resultKind(), u"text"_s, 30000);
        QCOMPARE(page.resultText(), u"dropped"_s);
        QTRY_VERIFY_WITH_TIMEOUT(RecognitionPageFixture::showsPicture(page), 30000);
        QVERIFY(notifier.toasts.isEmpty());
    }

    // The page goes (another page opened by its hotkey) while it decodes its preview: the
    // decoder's end touches nothing of it.
    void pageGoneWhileItsPreviewDecodes()
    {
        // localText stays unset, so the recognition ends in an error; the last check asks only
        // that it ends.
        RecognitionPageFixture f;
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = f.images.filePath(u"big.png"_s);
        QVERIFY(picture.save(path, "PNG"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto page = std::make_unique<ImageTextRecognitionPage>(f.holder, f.hooks());
        page->show();
        {
            // While this object lives the pool's work is held back, so the decoding cannot finish
            // before the page is destroyed. Leaving the block lets it run, with the page already
            // gone.
            testsupport::HeldWorkPool held;
            // If the pool were not really held, the preview might be decoded early and the test
            // would pass without trying the case it is for.
            QVERIFY(held.holding());
            // The recognition is started without being awaited, because waiting here would need
            // the very work that is being held. The holder has the bytes as soon as the call
            // returns.
            core::detach(f.holder.recognizeWithImage(file.readAll()));
            QVERIFY(f.holder.imageBytes());
            page.reset();
        }
        // Waits for the released work, so that a late touch of the destroyed page would happen
        // inside this test and not in a later one.
        QVERIFY(testsupport::workDrained());
        QTRY_VERIFY(!f.holder.isRecognizing()); // the holder's recognition ends as well
    }

    void tinyWindowShowsNothing()
    {
        RecognitionPageFixture f;
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        // At a height of 9 pixels the panel is hidden, and it must come back once there is room
        // again.
        page.resize(600, 9);
        QVERIFY(!shownIn(page, u"recognitionPanel"_s));
        page.resize(600, 400);
        QVERIFY(shownIn(page, u"recognitionPanel"_s));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("withResult");
        QTest::addColumn<int>("width");
        QTest::newRow("empty, zh") << u"zh_CN"_s << false << 900;
        QTest::newRow("empty, en") << u"en_US"_s << false << 900;
        QTest::newRow("result, zh") << u"zh_CN"_s << true << 900;
        QTest::newRow("result, en") << u"en_US"_s << true << 900;
        QTest::newRow("narrow, zh") << u"zh_CN"_s << true << 420;
        QTest::newRow("narrow, en") << u"en_US"_s << true << 420;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        QFETCH(bool, withResult);
        QFETCH(int, width);
        testsupport::setLocale(locale);
        RecognitionPageFixture f;
        f.localText = u"你好世界，欢迎使用\nHello World 2026"_s;
        ImageTextRecognitionPage page(f.holder, f.hooks());
        page.show();
        if (withResult) {
            f.pick(page,
                   writeImage(f.images, u"mixed.png"_s,
                              {u"你好世界，欢迎使用"_s, u"Hello World 2026"_s}));
            QTest::mouseClick(page.findChild<QPushButton *>(u"recognizeButton"_s), Qt::LeftButton);
            QTRY_COMPARE(page.resultKind(), u"text"_s);
        }
        // The name tells the state and the width apart; a narrow row with a result gives
        // "image-text-recognition-result-narrow".
        QString name =
                withResult ? u"image-text-recognition-result"_s : u"image-text-recognition"_s;
        if (width < 900)
            name += u"-narrow"_s;
        // An empty return means that no picture was saved, which fails the row.
        QVERIFY(!testsupport::saveScreenshot(page, name, QSize(width, 700)).isEmpty());
    }

private:
    // Empty until initTestCase, since the theme needs the application to exist.
    std::unique_ptr<AppTheme> m_theme;
};

// The class with Q_OBJECT is declared in a source file and not in a header, so its generated
// meta-object code has to be included here, after the class.
TAVOLUNE_TEST(TestUiImageRecognition)
#include "tst_ui_image_recognition.moc"
