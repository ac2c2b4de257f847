/*
 * Runs the HTML tool pages in the real web engine, served from a temporary directory by a local
 * server on a free port. makePage() builds a page whose hooks write to a Desktop, and the tests
 * then drive it by running JavaScript in it and polling for values, toasts or dialogs. The server,
 * the theme and the engine module are shared by the whole class, so initTestCase() must succeed
 * first. Server, page and test share one thread, so waits have to keep the event loop running.
 */
#include "core/host.h"
#include "core/localhost_server.h"
#include "host_api/file_dialogs.h"
#include "host_api/host_context.h"
#include "host_api/plugin_registry.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/local_html_page/local_html_page.h"
#include "pages/local_html_page/local_html_routes.h"
#include "pages/local_html_page/web_tool_view.h"
#include "pages/local_html_page/web_view_module.h"
#include "plugins/qt_file_dialogs.h"
#include "support/fake_local_html_dialogs.h"
#include "support/file_dialog_driver.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "utils/local_html_jabridge.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QOpenGLContext>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <link.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using FakeDialogs = testsupport::FakeLocalHtmlDialogs;

// What the pages did to the desktop. makePage() captures it by reference, so it must live longer
// than the page. The copied list doubles as the clipboard that pages read back.
struct Desktop
{
    QStringList copied;
    QStringList toasts;
    int closed = 0;
};

// Copies depth first and stops at the first failure, leaving what was copied so far. An existing
// target directory is fine, which lets two trees be merged, but QFile::copy() refuses to overwrite
// a file. Hidden entries are not listed and so not copied.
bool copyTree(const QString &from, const QString &to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + entry.fileName();
        // Both branches are true on failure: a directory recurses, a file is copied.
        if (entry.isDir() ? !copyTree(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The name needs the form language_REGION: "zh_CN" gives the parts "zh" and "CN". Without the
// underscore there would be no second part to read.
void setLocale(const QString &name)
{
    const QStringList parts = name.split(u'_');
    TranslationLookup::instance().setCurrentLocale({parts[0], parts[1]});
}

// Evaluates `source` in the page's view and waits for its value.
QVariant evaluate(LocalHtmlPage &page, const QString &source)
{
    std::optional<QVariant> value;
    page.view()->evaluate(source, [&value](const QVariant &result) { value = result; });
    // The answer comes through the event loop, so the wait must keep it turning: 500 rounds of 10
    // ms, about 5 seconds. After that a marker text is returned, which shows up in a failed
    // comparison.
    for (int i = 0; i < 500 && !value; ++i)
        QTest::qWait(10);
    return value.value_or(QVariant(u"<timeout>"_s));
}

} // namespace

// The tool pages on the real web engine, the real bridge and our own local server.
class TestWebtools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The test desktop has no GPU; Chromium draws in software there.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
        // Chromium will not start its sandbox as root, which is a common user in containers.
        if (::getuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
        QVERIFY(m_root.isValid());
        QVERIFY(copyTree(QCoreApplication::applicationDirPath() + u"/assets/web-modules"_s,
                         m_root.path()));
        // The fixture goes into the same directory as the shipped modules, so one server serves
        // both. A file of the same name in both trees would make this copy fail.
        QVERIFY(copyTree(QStringLiteral(TAVOLUNE_WEB_FIXTURE), m_root.path()));
        // Port 0 lets the system choose a free one, so pages must take the number from port(),
        // which makePage() does.
        m_server = std::make_unique<LocalhostServer>(m_root.path(), 0);
        QVERIFY(m_server->start().has_value());
        // The context the engine reads comes with the module, as in the program, and is never
        // made: no start and no tool page loads a GL driver.
        QVERIFY(!QOpenGLContext::globalShareContext());
        QString error;
        QVERIFY2(loadWebViewModule(error), qPrintable(error));
        QVERIFY(QOpenGLContext::globalShareContext());
    }
    void cleanupTestCase()
    {
        // The server goes first; the directory it serves is removed later, when the test object
        // itself is destroyed.
        m_server.reset();
        m_theme.reset();
    }
    void init() { setLocale(u"zh_CN"_s); }

    void everyHandlerThroughTheBridge()
    {
        QTemporaryDir out;
        // The four bytes "PNG!" are "UE5HIQ==" in Base64, the text that is expected back from the
        // page and is also handed to runAll().
        QFile image(out.filePath(u"pick.png"_s));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("PNG!");
        image.close();
        auto dialogs = std::make_shared<FakeDialogs>();
        dialogs->images = {image.fileName()};
        dialogs->directory = out.path();
        dialogs->saveDir = out.path();
        Desktop desktop;
        auto page = makePage(u"bridge-fixture"_s, dialogs, desktop, {});
        // Scripts can only reach the module once it has loaded, and the engine's first start is
        // slow, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 30000);
        page->view()->runJavaScript(u"runAll('UE5HIQ==')"_s);
        // The fixture reports all its answers in one toast, "results:" followed by a JSON array.
        // Other toasts may come first, so the last one is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.toasts.isEmpty()
                                         && desktop.toasts.last().startsWith(u"results:"_s),
                                 20000);
        // "results:" has 8 characters, so the JSON starts at index 8.
        const QVariantList results =
                QJsonDocument::fromJson(desktop.toasts.last().mid(8).toUtf8()).toVariant().toList();
        // The checks below go by index, so they depend on the order in which the fixture calls the
        // handlers.
        QCOMPARE(results.size(), 13);
        QCOMPARE(results.at(0), QVariant(QVariantMap()));
        const QVariantList picked = results.at(1).toList();
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().toMap().value(u"name"_s), QVariant(u"pick.png"_s));
        QCOMPARE(picked.first().toMap().value(u"data"_s), QVariant(u"UE5HIQ=="_s));
        QCOMPARE(results.at(2), QVariant(out.path()));
        QCOMPARE(results.at(3).toMap().value(u"path"_s), QVariant(out.filePath(u"x.png"_s)));
        // A refused call still answers, with an error text in the current language, so the page is
        // not left waiting.
        QCOMPARE(results.at(4).toMap().value(u"error"_s), QVariant(u"参数错误"_s));
        QCOMPARE(results.at(5).toMap().value(u"path"_s), QVariant(out.filePath(u"shots.zip"_s)));
        QCOMPARE(results.at(6).toMap().value(u"error"_s), QVariant(u"没有可打包的文件"_s));
        QCOMPARE(results.at(7), QVariant(true));
        QCOMPARE(results.at(8), QVariant(false));
        QCOMPARE(results.at(9), QVariant(u"from page"_s)); // the fake clipboard holds the copy
        QCOMPARE(results.at(10), QVariant(true));
        QCOMPARE(results.at(11), QVariant(false));
        QVERIFY(results.at(12).isNull()); // "close" answers null
        QCOMPARE(desktop.closed, 1);
        // The file holds the 4 decoded bytes and not the 8 characters of their Base64 form.
        QCOMPARE(QFile(out.filePath(u"x.png"_s)).size(), 4);
        QTRY_COMPARE(evaluate(*page, u"window.lastContent"_s), QVariant(u"{\"k\":1}"_s));

        // A link to another origin does not take the view away.
        const QUrl before = page->address();
        page->view()->runJavaScript(u"document.getElementById('away').click()"_s);
        // The link goes to the desktop's browser as the view refuses to follow it.
        QTRY_COMPARE(m_opened, QList<QUrl>{QUrl(u"http://127.0.0.1:1/elsewhere.html"_s)});
        // The refusal has to leave the loaded page in place, with its address unchanged.
        QCOMPARE(evaluate(*page, u"location.href"_s), QVariant(before.toString()));
    }

    // The image compressor as a user meets it: "选择图片" opens the program's own file dialog,
    // the picture picked there is listed and compressed, and its "保存" saves it through the save
    // dialog.
    void imageCompressorThroughTheRealDialogs()
    {
        QTemporaryDir out;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(0x25, 0x63, 0xEB));
        QVERIFY(picture.save(out.filePath(u"pick.png"_s)));
        // Declared before the page, so the page is destroyed first and the real dialogs stay
        // registered until then.
        const RealFileDialogs realDialogs;
        Desktop desktop;
        QPointer<QFileDialog> dialog;
        auto page = openImagePicker(desktop, dialog);
        QVERIFY(page);
        QCOMPARE(dialog->windowTitle(), u"选择图片"_s);
        QVERIFY(testsupport::typeIntoFileDialog(*dialog, out.filePath(u"pick.png"_s)));
        // The picture is read and listed asynchronously, so the names are polled. Joining them
        // also catches a picture that is listed twice.
        QTRY_COMPARE_WITH_TIMEOUT(
                evaluate(*page,
                         u"Array.from(document.querySelectorAll('#list .name'))"
                         u".map(function (n) { return n.textContent; }).join('|')"_s),
                QVariant(u"pick.png"_s), 20000);
        // The entry's save button is enabled once there is a compressed result to save.
        QTRY_COMPARE_WITH_TIMEOUT(
                evaluate(*page, u"document.querySelector('#list .item button').disabled"_s),
                QVariant(false), 20000);

        page->view()->runJavaScript(u"document.querySelector('#list .item button').click()"_s);
        // The pointer is assigned inside the condition, so each poll looks again until the save
        // dialog is up.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = testsupport::shownFileDialog()), 20000);
        QCOMPARE(dialog->windowTitle(), u"保存图片"_s);
        const QString saved = out.filePath(u"compressed.jpg"_s);
        QVERIFY(testsupport::typeIntoFileDialog(*dialog, saved));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.toasts.contains(u"已保存到 "_s + saved), 20000);
        QImage written(saved);
        // JPEG loses detail, so pixels cannot be compared; the 64 by 48 size must survive, and it
        // also proves that the file can be read.
        QCOMPARE(written.size(), picture.size());
    }

    // The page replaced while its real file dialog is open, as a feature hotkey replaces the
    // route: the dialog, a child of the page's window, goes with the page at once; its answer
    // (none) reaches nothing of the page, the page's own hook that gives the window the focus back
    // included, and the desktop's dialogs are free for the next page's pick.
    void pageReplacedWhileItsDialogIsOpen()
    {
        const RealFileDialogs realDialogs;
        Desktop desktop;
        QPointer<QFileDialog> dialog;
        auto page = openImagePicker(desktop, dialog);
        QVERIFY(page);
        // Being the page's child is what makes the dialog go with it; the check after the reset
        // relies on this.
        QCOMPARE(dialog->parentWidget(), page.get());
        page.reset();
        // Checked before the event loop runs again: the dialog has to be gone at once, not at a
        // later deferred delete.
        QVERIFY(dialog.isNull());
        // The dialog's answer reaches the handler, and its hook, within a few turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // An aborted pick must not be reported as a cancel or an error, and the window must not be
        // closed.
        QCOMPARE(desktop.toasts, QStringList());
        QCOMPARE(desktop.closed, 0);

        // A separate Desktop keeps a late answer to the first page apart from what the second page
        // does.
        Desktop next;
        QPointer<QFileDialog> nextDialog;
        auto nextPage = openImagePicker(next, nextDialog);
        QVERIFY(nextPage);
        nextDialog->reject();
        // The rejected dialog is deleted some time after the call, so the pointer is polled until
        // it turns null.
        QTRY_VERIFY_WITH_TIMEOUT(nextDialog.isNull(), 20000);
        QCOMPARE(next.toasts, QStringList());
    }

    void jsonFeatureTextShowsFormatted()
    {
        auto dialogs = std::make_shared<FakeDialogs>();
        Desktop desktop;
        LocalHtmlJabridge &bus = localHtmlJabridge();
        auto page = makePage(u"json-formatter"_s, dialogs, desktop, {});
        // Published while the page still loads, as the feature's action does right after opening.
        bus.publish(JabridgeEventType::pageUpdate, u"{\"name\":\"tavolune\",\"list\":[1,2]}"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 30000);
        // The text was published before the module could take it, so this also proves that it is
        // kept until the page is ready.
        QTRY_COMPARE_WITH_TIMEOUT(
                evaluate(*page, u"document.getElementById('output').textContent"_s),
                QVariant(u"{\n  \"name\": \"tavolune\",\n  \"list\": [\n    1,\n    2\n  ]\n}"_s),
                10000);
        bus.publish(JabridgeEventType::pageUpdate, u"{\"a\": }"_s);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(*page, u"document.getElementById('error').textContent"_s)
                                         .toString()
                                         .startsWith(u"JSON 解析错误：第 1 行，第 7 列"_s),
                                 10000);
    }

    // The page shows its loading state while the engine starts; the module then draws with the
    // application's font and the theme's colours and controls, not the browser's defaults. The
    // shown window keeps its native window and draws without OpenGL: the window manager never
    // sees it replaced, and no GL driver is loaded for it.
    void modulesTakeTheTheme()
    {
        auto dialogs = std::make_shared<FakeDialogs>();
        Desktop desktop;
        auto page = makePage(u"image-compressor"_s, dialogs, desktop, {});
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The window id is taken while the page still loads. If the engine's view forced another
        // kind of surface, Qt would recreate the native window and the id would change.
        const WId shown = page->winId();
        // This holds only because the engine's load takes turns of the event loop: makePage()
        // returns before the module is there.
        QVERIFY(page->isLoading());
        QVERIFY(page->findChild<QWidget *>(u"loadingIndicator"_s)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 30000);
        QVERIFY(!page->findChild<QWidget *>(u"loadingIndicator"_s)->isVisible());
        QCOMPARE(page->winId(), shown);
        QCOMPARE(page->windowHandle()->surfaceType(), QSurface::RasterSurface);
        QVERIFY(!glDriverLoaded());
        const QString family = QFontInfo(QApplication::font()).family();
        const QString font =
                evaluate(*page, u"getComputedStyle(document.body).fontFamily"_s).toString();
        // The computed style may give the family with or without quotes, and fallback families can
        // follow, so just the start is compared.
        QVERIFY2(font.startsWith(u'"' + family + u'"') || font.startsWith(family),
                 qPrintable(font));
        QCOMPARE(evaluate(*page, u"getComputedStyle(document.body).fontSize"_s),
                 QVariant(u"14px"_s));
        // Computed colours are reported as rgb() text, however the style sheet writes them.
        QCOMPARE(evaluate(*page, u"getComputedStyle(document.body).color"_s),
                 QVariant(u"rgb(33, 33, 33)"_s));
        QCOMPARE(evaluate(*page,
                          u"getComputedStyle(document.querySelector('button.primary'))"
                          u".backgroundColor"_s),
                 QVariant(u"rgb(37, 99, 235)"_s));
        QCOMPARE(
                evaluate(*page, u"getComputedStyle(document.querySelector('select')).appearance"_s),
                QVariant(u"none"_s));
        // Browsers do not let form controls inherit the body's font by default, so the module's
        // style has to ask for it.
        QCOMPARE(
                evaluate(*page, u"getComputedStyle(document.querySelector('select')).fontFamily"_s),
                QVariant(font));
    }

    // A raw socket is used because URL classes and HTTP clients may resolve "../" themselves, and
    // the path would then never reach the server.
    void serverRefusesTraversal()
    {
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /json-formatter/../../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Connection: close\r\n\r\n");
        // The server answers on this thread: wait in the event loop, never block it.
        QByteArray answer;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { answer += socket.readAll(); });
        // The empty line ends the headers, so the status line is complete by then, whatever
        // happens to the body.
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\r\n\r\n"), 10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.left(40).constData());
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
        setLocale(locale);
        auto dialogs = std::make_shared<FakeDialogs>();
        Desktop desktop;
        // Nested objects, a list, a flag and a fraction, so the picture shows the formatter on
        // several kinds of value.
        const QString json =
                u"{\"user\":{\"name\":\"Quenby\",\"langs\":[\"zh\",\"en\"],\"active\":true,\"score\":9.5}}"_s;
        // One picture: module is the page to open, name the picture's file name, setup the script
        // that fills the page.
        struct Shot
        {
            QString module;
            QString name;
            QString setup;
            QString ready; // true once the page shows what the setup gave it
        };
        // The first setup needs the JSON as a JavaScript string literal. QJsonDocument holds
        // arrays or objects but no bare string, so the text is put in an array, written as
        // ["..."], and the outer brackets are cut off with mid(1) and chopped(1). The quotes and
        // their escapes remain.
        const QList<Shot> shots{
                {u"json-formatter"_s, u"json-formatter"_s,
                 u"window.refreshContent(%1)"_s.arg(
                         QString::fromUtf8(QJsonDocument(QJsonArray{json})
                                                   .toJson(QJsonDocument::Compact)
                                                   .mid(1)
                                                   .chopped(1))),
                 u"document.getElementById('output').textContent.length > 0"_s},
                {u"content-diff"_s, u"content-compare"_s,
                 u"window.refreshContent('first line\\nsecond line\\nthird line');"
                 "document.getElementById('right').value='first line\\nsecond LINE\\nthird "
                 "line\\nfourth line';"
                 "document.getElementById('right').dispatchEvent(new Event('input'))"_s,
                 u"document.getElementById('diff').textContent.indexOf('fourth line') >= 0"_s},
                {u"image-compressor"_s, u"image-compress"_s, imageScript(),
                 u"(function () { var b = document.querySelectorAll('#list .item button');"
                 u" return b.length === 2 && !b[0].disabled && !b[1].disabled; })()"_s},
        };
        for (const Shot &shot : shots) {
            // Each round has its own page, destroyed at the end of the round before the next
            // module opens.
            auto page = makePage(shot.module, dialogs, desktop, {});
            page->resize(900, 640);
            page->show();
            QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 30000);
            // Waits for the script itself, but what it sets off may finish later, which is why the
            // ready expression is polled next.
            evaluate(*page, shot.setup);
            QTRY_COMPARE_WITH_TIMEOUT(evaluate(*page, shot.ready), QVariant(true), 20000);
            // Drawn: two grabs a frame apart are the same picture.
            QImage frame;
            QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        // Each attempt stores a new grab in frame and compares it with the one
                        // before. The first attempt compares with a null image, so at least two
                        // grabs are needed.
                        const QImage previous = std::exchange(frame, page->grab().toImage());
                        return previous == frame;
                    }(),
                    20000);
            QVERIFY(!testsupport::saveScreenshot(*page, shot.name, QSize(900, 640)).isEmpty());
        }
    }

private:
    // Draws a 320 by 200 gradient with 400 small squares over it, so that the compressor gets real
    // detail, and sends the same picture under two names. That gives the two list entries the
    // ready check counts. The detail objects need the name, size, type and data fields that the
    // page reads from a drop.
    static QString imageScript()
    {
        // A generated picture, handed over as the native drop would.
        return uR"JS((function () {
  var c = document.createElement('canvas'); c.width = 320; c.height = 200;
  var g = c.getContext('2d');
  var grad = g.createLinearGradient(0, 0, 320, 200);
  grad.addColorStop(0, '#2563eb'); grad.addColorStop(1, '#f59e0b');
  g.fillStyle = grad; g.fillRect(0, 0, 320, 200);
  for (var i = 0; i < 400; i++) { g.fillStyle = 'hsl(' + (i * 7) + ',70%,60%)'; g.fillRect((i * 37) % 320, (i * 53) % 200, 6, 6); }
  var data = c.toDataURL('image/png').split(',')[1];
  document.dispatchEvent(new CustomEvent('ostrel-files-dropped', { detail: [
    { name: 'screenshot.png', size: data.length, type: 'image/png', data: data },
    { name: 'photo.png', size: data.length, type: 'image/png', data: data }] }));
})())JS"_s;
    }

    // The image compressor, active, with the desktop's own file dialog open on its "选择图片":
    // the dialog is then the page window's child. Null when a step did not happen.
    std::unique_ptr<LocalHtmlPage> openImagePicker(Desktop &desktop, QPointer<QFileDialog> &dialog)
    {
        // systemLocalHtmlDialogs() is meant to reach the dialogs that RealFileDialogs registers,
        // so the caller needs one of those alive.
        auto page = makePage(u"image-compressor"_s, systemLocalHtmlDialogs(), desktop, {});
        page->activateWindow();
        // Loading and activation finish in either order, so both are awaited together before the
        // button is pressed.
        if (!QTest::qWaitFor([&page] { return !page->isLoading() && page->isActiveWindow(); },
                             30000))
            return {};
        page->view()->runJavaScript(u"document.getElementById('choose').click()"_s);
        // The predicate also stores the dialog in the caller's pointer, so on success it is
        // already set when this returns.
        if (!QTest::qWaitFor(
                    [&dialog] { return !(dialog = testsupport::shownFileDialog()).isNull(); },
                    20000))
            return {};
        return page;
    }

    // The desktop's own file dialogs for the pages, while it lives.
    struct RealFileDialogs
    {
        RealFileDialogs()
        {
            registry.add<FileDialogs>(std::make_shared<QtFileDialogs>());
            // The host is given the address of a member, so this object has to stay where it is
            // while it is registered.
            host::setContext(&context);
        }
        // Takes the pointer back before the members it leads to are destroyed.
        ~RealFileDialogs() { host::setContext(nullptr); }
        // Declared before the context, which stores its address. Members are destroyed in reverse
        // order, so the registry also outlives it.
        PluginRegistry registry;
        const HostContext context{nullptr, nullptr, &registry};
    };

    static bool glDriverLoaded()
    {
        // Walks the shared objects loaded in this process. A callback that returns non-zero ends
        // the walk and its value becomes the result, so 1 means that a name containing "_dri.so",
        // the ending of Mesa's driver files, was found.
        return dl_iterate_phdr(
                       [](dl_phdr_info *info, size_t, void *) {
                           return info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so") ? 1
                                                                                             : 0;
                       },
                       nullptr)
                != 0;
    }

    // The page comes back shown but still loading, so callers wait on isLoading() before they run
    // scripts. The server must be running, because its port is read here.
    std::unique_ptr<LocalHtmlPage> makePage(const QString &module,
                                            std::shared_ptr<LocalHtmlDialogs> dialogs,
                                            Desktop &desktop, QString query)
    {
        LocalHtmlEnvironment env;
        env.serverPort = m_server->port();
        env.dialogs = std::move(dialogs);
        env.hooks.copyText = [&desktop](const QString &text) {
            desktop.copied.append(text);
        };
        env.hooks.pasteText = [&desktop]() -> std::optional<QString> {
            // Nothing copied yet means an empty clipboard, which is told apart from a copied empty
            // text.
            if (desktop.copied.isEmpty())
                return std::nullopt;
            return desktop.copied.last();
        };
        env.hooks.showToast = [&desktop](const QString &text) {
            desktop.toasts.append(text);
        };
        env.hooks.closeWindow = [&desktop] {
            ++desktop.closed;
        };
        // The same loader that initTestCase() has already called, so it is run again for each page
        // and must allow that.
        env.loadModule = &loadWebViewModule;
        env.openExternally = [this](const QUrl &url) {
            m_opened.append(url);
        };
        // The bus is shared by the pages of the process, and jsonFeatureTextShowsFormatted()
        // publishes on the same one.
        env.bus = &localHtmlJabridge();
        const QMap<QString, QString> titles{{u"json-formatter"_s, u"JSON美化"_s},
                                            {u"content-diff"_s, u"内容对比"_s},
                                            {u"image-compressor"_s, u"图片压缩工具"_s}};
        // A module without a title here, such as bridge-fixture, gets its own name as title.
        auto page = std::make_unique<LocalHtmlPage>(
                LocalHtmlPageConfig{module, titles.value(module, module), std::move(query), {}},
                std::move(env));
        page->resize(900, 640);
        page->show();
        return page;
    }

    std::unique_ptr<AppTheme> m_theme;
    // Declared before the server, so the directory outlives it even when cleanupTestCase() did not
    // run.
    QTemporaryDir m_root;
    std::unique_ptr<LocalhostServer> m_server;
    QList<QUrl> m_opened;
};

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included here, after the
// definition.
TAVOLUNE_TEST(TestWebtools)
#include "tst_webtools.moc"
