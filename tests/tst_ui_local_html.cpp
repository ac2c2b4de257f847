/*
 * Tests the pages that run web tools from a local server: the event bus, the handlers that a
 * tool's scripts call, the helpers that build addresses, scripts and file records, and the page
 * that joins them. A fake factory gives the page a view that keeps the page's callbacks and
 * records its scripts, so a test plays the browser by calling those callbacks and reading the
 * record. Dialogs and desktop actions are recorded in the same way. Bus deliveries, file reading
 * and the making of the view happen after the call that starts them, so tests turn the event loop
 * before they look. The locale and the local server belong to the process, and the tests that
 * change them set them back.
 */
#include "core/localhost_server.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/local_html_page/local_html_handlers.h"
#include "pages/local_html_page/local_html_page.h"
#include "pages/local_html_page/local_html_routes.h"
#include "pages/local_html_page/web_tool_view.h"
#include "support/fake_local_html_dialogs.h"
#include "support/held_work_pool.h"
#include "support/message_capture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "utils/local_html_jabridge.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace Qt::StringLiterals;

namespace {

using FakeDialogs = testsupport::FakeLocalHtmlDialogs;

// Records what the handlers do to the desktop. The hooks hold a pointer to this object, so it must
// stay where it is and outlive the handlers or page that got them; the tests declare it first.
struct Desktop
{
    QStringList copied;
    // Without a value there is no text to paste, which is not the same as an empty text.
    std::optional<QString> clipboard;
    QStringList toasts;
    int refocused = 0;
    int closed = 0;
    // Keeps a refresh without text apart from one with an empty text.
    QList<std::optional<QString>> refreshed;

    LocalHtmlHandlerHooks hooks()
    {
        LocalHtmlHandlerHooks h;
        h.copyText = [this](const QString &text) {
            copied.append(text);
        };
        h.pasteText = [this] {
            return clipboard;
        };
        h.showToast = [this](const QString &text) {
            toasts.append(text);
        };
        h.refocusWindow = [this] {
            ++refocused;
        };
        h.closeWindow = [this] {
            ++closed;
        };
        h.refreshContent = [this](const std::optional<QString> &text) {
            refreshed.append(text);
        };
        return h;
    }
};

// Waits in a nested event loop until the handler's task is done, so queued work and results from
// other threads still arrive while the test reads as plain calls.
QVariant run(LocalHtmlHandlers &handlers, const QString &name, const QVariantList &arguments)
{
    return QCoro::waitFor(handlers.call(name, arguments));
}

// Base64 is plain ASCII, so nothing is lost in the Latin-1 conversion: "a" becomes "YQ==".
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The map sorts by key, so the order of the pairs never matters to a comparison. When a key is
// given twice, the later value stays.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> pairs)
{
    QVariantMap m;
    for (const auto &[key, value] : pairs)
        m.insert(key, value);
    return m;
}

// The answer of a refused call. The "error" key is there only with a message, since a map holding
// an empty error would not equal one without the key.
QVariantMap fail(const QString &error = {})
{
    QVariantMap m{{u"success"_s, false}};
    if (!error.isEmpty())
        m.insert(u"error"_s, error);
    return m;
}

// A web view that records what the page asks of it.
class FakeView final : public WebToolView
{
public:
    explicit FakeView(Callbacks callbacks)
        : callbacks(std::move(callbacks))
    {}
    // The widget is a member, so the pointer lives as long as the view, and whoever receives it
    // must not delete it.
    QWidget *widget() override { return &holder; }
    void setAllowedOrigin(const QUrl &url) override { origin = url; }
    // Keeps the name alone: the tests ask which scripts were installed, not what is in them.
    void addDocumentScript(const QString &name, const QString &) override { scripts.append(name); }
    void load(const QUrl &url) override { loaded.append(url); }
    void runJavaScript(const QString &source) override
    {
        // The drop areas are set up a second after the view opens, whenever a loaded machine gets
        // to it: kept apart from what the page is handed.
        if (source == local_html::dragDropScript()) {
            dropAreasSetUp = true;
            return;
        }
        // Recorded before the hook runs, because the hook may hand the page content and so enter
        // this function again; the record then still has the outer script first.
        ran.append(source);
        if (afterRun)
            afterRun(source);
    }
    void evaluate(const QString &source, std::function<void(const QVariant &)> done) override
    {
        // Recorded beside the plain scripts and answered with a null value before returning, so
        // code that waits for a result goes on in the same call.
        ran.append(source);
        done(QVariant());
    }

    Callbacks callbacks;
    QWidget holder;
    QUrl origin;
    QStringList scripts;
    QList<QUrl> loaded;
    QStringList ran;
    std::function<void(const QString &)> afterRun; // what the page is handed meanwhile
    bool dropAreasSetUp = false;
};

// Gives the view away to the page and keeps a plain pointer to the newest one. The pointer is null
// until the page asks for a view, which the tests wait for, and must not be used once the page is
// destroyed.
class FakeFactory final : public WebToolViewFactory
{
public:
    std::unique_ptr<WebToolView> createView(WebToolView::Callbacks callbacks, QWidget *) override
    {
        auto view = std::make_unique<FakeView>(std::move(callbacks));
        last = view.get();
        return view;
    }
    FakeView *last = nullptr;
};

// A subscriber with a method, for the bus's identity of callbacks.
class Listener
{
public:
    // The log is held by reference and must outlive the listener; several listeners write to one
    // log so that their order shows.
    explicit Listener(QStringList &log, QString name)
        : m_log(log)
        , m_name(std::move(name))
    {}
    void onEvent(const QVariant &payload) { m_log.append(m_name + u':' + payload.toString()); }

private:
    QStringList &m_log;
    QString m_name;
};

// A subscriber that can be destroyed while a delivery to it is queued, as a tool page can.
class PageListener final : public QObject
{
public:
    explicit PageListener(QStringList &log)
        : m_log(log)
    {}
    void onEvent(const QVariant &payload) { m_log.append(u"page:"_s + payload.toString()); }

private:
    QStringList &m_log;
};

bool has(const MessageCapture &messages, const QString &text)
{
    // Searches the joined lines, so the text may be just a part of a message.
    return messages.lines().join(u'\n').contains(text);
}

// Other scripts may run between pieces (new content for the page): only the pieces count.
bool isPiece(const QString &script)
{
    return script.startsWith(u"window.tavolunePiece("_s);
}

// A piece's index and the count of its value; {-1, -1} for another script. Reads the head of the
// script only: it is asked at every turn of a wait, and a slow check stretches QTRY's timeout,
// which counts its turns rather than the time.
std::pair<int, int> pieceIndex(const QString &script)
{
    // For a script starting "window.tavolunePiece(7, 0, 3, " this gives {0, 3}; the token 7 is
    // matched but not returned. The opening has 21 characters and three numbers of ten digits with
    // their separators take 36 more, so 57 of the 64 characters are enough.
    static const QRegularExpression head(uR"(^window\.tavolunePiece\(\d+, (\d+), (\d+), )"_s);
    const QRegularExpressionMatch match = head.match(script.left(64));
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

// Whether the last piece of a value ran (they run in order).
bool lastPieceRan(const QStringList &scripts)
{
    return std::ranges::any_of(scripts, [](const QString &script) {
        const auto [index, count] = pieceIndex(script);
        // Indexes start at 0, so of 3 pieces the last has index 2. The first condition keeps other
        // scripts out.
        return index >= 0 && index + 1 == count;
    });
}

// Hands the page new content right after the first piece of a value ran: it goes between pieces.
void contentAfterFirstPiece(FakeView &view, LocalHtmlPage &page)
{
    // The content's own script comes back through this hook, where its index is -1 and not 0, so
    // the hook does not call itself endlessly. The page is held by reference and owns the view, so
    // the hook cannot outlive it.
    view.afterRun = [&page](const QString &script) {
        if (pieceIndex(script).first == 0)
            page.refreshContent(u"meanwhile"_s);
    };
}

// The JSON text that the pieces among `scripts` carry for their token, joined in order; "" when
// there are none, a piece is missing or the pieces disagree on their token or count.
QByteArray joinedPieces(const QStringList &scripts, int *token = nullptr)
{
    static const QRegularExpression piece(
            uR"(^window\.tavolunePiece\((\d+), (\d+), (\d+), (".*")\);$)"_s,
            QRegularExpression::DotMatchesEverythingOption);
    // Keyed by index, so the parts are joined by their numbers and not by the order in which they
    // ran. An index seen twice overwrites the first, which leaves too few parts for the count.
    QMap<int, QString> parts;
    int count = -1;
    int seenToken = -1;
    for (const QString &script : scripts) {
        if (!isPiece(script))
            continue;
        const QRegularExpressionMatch match = piece.match(script);
        if (!match.hasMatch())
            return {};
        const int t = match.captured(1).toInt();
        const int n = match.captured(3).toInt();
        // Pieces of two different values in one list give an empty result, as they could not be
        // joined into one text.
        if ((seenToken >= 0 && t != seenToken) || (count >= 0 && n != count))
            return {};
        seenToken = t;
        count = n;
        // The quoted literal is put in brackets so that it parses as a JSON array of one element,
        // which also undoes its escapes.
        const QJsonDocument literal =
                QJsonDocument::fromJson('[' + match.captured(4).toUtf8() + ']');
        if (!literal.isArray() || !literal.array().first().isString())
            return {};
        parts.insert(match.captured(2).toInt(), literal.array().first().toString());
    }
    // With as many distinct indexes as the count, the highest being count - 1, none can be
    // missing. Indexes 0, 1 and 3 for a count of 3 pass the size check and fail the last one.
    if (parts.isEmpty() || parts.size() != count || parts.lastKey() != count - 1)
        return {};
    // Written only when the pieces fit together; otherwise the caller's value stays as it was.
    if (token)
        *token = seenToken;
    QString joined;
    for (const QString &part : std::as_const(parts))
        joined += part;
    return joined.toUtf8();
}

// A picture of `size` bytes, every byte its own, so that a piece lost or swapped shows.
QString writeImage(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    QFile file(dir.filePath(name));
    // An empty name tells the caller that the file could not be made.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    // The first bytes are 0, 16, 32 and 49: each step adds 16 or 17 before the cut to one byte, so
    // neighbours differ.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131) >> 3);
    file.write(bytes);
    return file.fileName();
}

QStringList zipNames(const QString &path)
{
    QuaZip zip(path);
    // Answers with a name that no test expects, so a broken archive shows up as a readable
    // mismatch.
    if (!zip.open(QuaZip::mdUnzip))
        return {u"<not a zip>"_s};
    return zip.getFileNameList();
}

// An environment on port 7002 whose pages load from factory and call back into desktop.
LocalHtmlEnvironment
fakeEnvironment(FakeFactory &factory, Desktop &desktop,
                std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>())
{
    // The factory and the desktop are held by reference and must outlive every page made from this
    // environment. The default argument is evaluated at each call, so environments do not share
    // their dialogs unless a test passes some in.
    LocalHtmlEnvironment env;
    env.serverPort = 7002;
    env.dialogs = std::move(dialogs);
    env.hooks = desktop.hooks();
    env.loadModule = [&factory](QString &) -> WebToolViewFactory * {
        return &factory;
    };
    return env;
}

} // namespace

class TestUiLocalHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Many expected texts below are Chinese, so the catalogue and the locale have to be in
        // place before the first test.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
    }

    void busDeliversLaterInOrder()
    {
        LocalHtmlJabridge bus;
        QStringList log;
        Listener first(log, u"first"_s);
        Listener second(log, u"second"_s);
        MessageCapture messages;
        // Nobody is subscribed yet: the event is logged with the type of its payload, and nothing
        // is delivered later.
        bus.publish(JabridgeEventType::pageUpdate, u"nobody"_s);
        QVERIFY(has(messages, u"发布事件: JabridgeEventType.pageUpdate, 数据类型: QString"_s));

        bus.subscribe(JabridgeEventType::pageUpdate,
                      JabridgeCallback::of(&first, &Listener::onEvent));
        bus.subscribe(JabridgeEventType::pageUpdate,
                      JabridgeCallback::of(&second, &Listener::onEvent));
        QVERIFY(has(messages, u"已订阅事件: JabridgeEventType.pageUpdate, 当前订阅者数量: 2"_s));
        bus.publish(JabridgeEventType::pageUpdate, u"x"_s);
        // Unsubscribed after the publish: still called for it.
        bus.unsubscribe(JabridgeEventType::pageUpdate,
                        JabridgeCallback::of(&second, &Listener::onEvent));
        QVERIFY(has(messages,
                    u"已取消订阅事件: JabridgeEventType.pageUpdate, 当前订阅者数量: 1"_s));
        QVERIFY(log.isEmpty()); // nothing before publish returns
        QCoreApplication::processEvents();
        QCOMPARE(log, (QStringList{u"first:x"_s, u"second:x"_s}));

        bus.publish(JabridgeEventType::pageUpdate, u"y"_s);
        // Subscribed after the publish: not called for it.
        bus.subscribe(JabridgeEventType::pageUpdate,
                      JabridgeCallback::of(&second, &Listener::onEvent));
        QCoreApplication::processEvents();
        // Skips the two entries of the first round, so exactly one new entry may follow.
        QCOMPARE(log.mid(2), QStringList{u"first:y"_s});
    }

    void busSkipsASubscriberDestroyedBeforeDelivery()
    {
        LocalHtmlJabridge bus;
        QStringList log;
        Listener survivor(log, u"survivor"_s);
        // On the heap, so that the test can destroy it between the publish and the delivery.
        auto *page = new PageListener(log);
        bus.subscribe(JabridgeEventType::pageUpdate,
                      JabridgeCallback::of(page, &PageListener::onEvent));
        bus.subscribe(JabridgeEventType::pageUpdate,
                      JabridgeCallback::of(&survivor, &Listener::onEvent));
        bus.publish(JabridgeEventType::pageUpdate, u"x"_s);
        // The page leaves between the publish and the delivery, as a closing tool page does.
        bus.unsubscribe(JabridgeEventType::pageUpdate,
                        JabridgeCallback::of(page, &PageListener::onEvent));
        // Unsubscribing is not enough to stop the delivery, as the test above shows; the
        // destruction has to.
        delete page;
        QCoreApplication::processEvents();
        // The survivor subscribed after the page, so its entry also shows that the delivery went
        // on past the one that was gone.
        QCOMPARE(log, QStringList{u"survivor:x"_s});
    }

    void busKeepsGoingPastAFailingSubscriber()
    {
        LocalHtmlJabridge bus;
        QStringList log;
        MessageCapture messages;
        // This callback was never subscribed, so the call must change nothing and log no removal.
        bus.unsubscribe(JabridgeEventType::filesDropped, JabridgeCallback([](const QVariant &) {}));
        QVERIFY(!has(messages, u"已取消订阅事件"_s));
        // Subscribed first, so that the two after it are reached only if the exception is caught
        // for each subscriber.
        bus.subscribe(JabridgeEventType::filesDropped, JabridgeCallback([](const QVariant &) {
                          throw std::runtime_error("broken subscriber");
                      }));
        // Kept in a variable because a callback can be unsubscribed only through itself or a copy
        // of it.
        const JabridgeCallback own([&log](const QVariant &) { log.append(u"own"_s); });
        bus.subscribe(JabridgeEventType::filesDropped, own);
        bus.subscribe(JabridgeEventType::filesDropped, own); // twice: called twice
        bus.publish(JabridgeEventType::filesDropped, QVariantList{});
        QCoreApplication::processEvents();
        QCOMPARE(log, (QStringList{u"own"_s, u"own"_s}));
        QVERIFY(has(messages, u"broken subscriber"_s));
        // A fresh lambda is another callback; the copy is the same one.
        bus.unsubscribe(JabridgeEventType::filesDropped, JabridgeCallback([](const QVariant &) {}));
        // The failing subscriber and the two entries of the same callback are all still there.
        QCOMPARE(bus.subscriberCount(JabridgeEventType::filesDropped), 3);
        bus.unsubscribe(JabridgeEventType::filesDropped, own);
        // One call removes one entry, not every entry of that callback: from 3 to 2.
        QCOMPARE(bus.subscriberCount(JabridgeEventType::filesDropped), 2);
    }

    void handlers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("savePath"); // "" cancels; "<dir>" is the temp folder
        QTest::addColumn<QVariant>("expected"); // "<path>": success at the chosen path
        // Each dialog opened, as title|proposed name|suffixes. An empty list demands that no
        // dialog opened at all.
        QTest::addColumn<QStringList>("asked");

        // Any bytes will do, since these rows need no real picture.
        const QString png = b64("PNGDATA");
        // The chosen path lies in a temporary folder that does not exist yet, so handlers() builds
        // the full answer when it meets this text.
        const QVariant ok = u"<path>"_s;
        QTest::newRow("getDroppedFiles") << u"getDroppedFiles"_s << QVariantList{} << QString()
                                         << QVariant(QVariantMap()) << QStringList{};
        QTest::newRow("copy string") << u"copy"_s << QVariantList{u"hi"_s} << QString()
                                     << QVariant(true) << QStringList{};
        // A number is refused and not turned into text.
        QTest::newRow("copy number")
                << u"copy"_s << QVariantList{42} << QString() << QVariant(false) << QStringList{};
        QTest::newRow("copy nothing")
                << u"copy"_s << QVariantList{} << QString() << QVariant(false) << QStringList{};
        QTest::newRow("refreshJson text") << u"refreshJson"_s << QVariantList{u"{}"_s} << QString()
                                          << QVariant(true) << QStringList{};
        QTest::newRow("refreshJson map") << u"refreshJson"_s << QVariantList{QVariantMap()}
                                         << QString() << QVariant(false) << QStringList{};
        QTest::newRow("saveImage no argument") << u"saveImage"_s << QVariantList{} << QString()
                                               << QVariant(fail(u"参数错误"_s)) << QStringList{};
        // Here the answer has no error text, unlike the call without an argument above.
        QTest::newRow("saveImage not a map") << u"saveImage"_s << QVariantList{u"x"_s} << QString()
                                             << QVariant(fail()) << QStringList{};
        QTest::newRow("saveImage no data")
                << u"saveImage"_s << QVariantList{map({{u"fileName"_s, u"a.png"_s}})} << QString()
                << QVariant(fail()) << QStringList{};
        QTest::newRow("saveImage cancelled")
                << u"saveImage"_s
                << QVariantList{map({{u"fileName"_s, u"a.png"_s}, {u"data"_s, png}})} << QString()
                << QVariant(fail(u"保存路径为空"_s)) << QStringList{u"保存图片|a.png|png"_s};
        // A save path is ready, yet no dialog may open: the data is decoded before the user is
        // asked where to save.
        QTest::newRow("saveImage bad base64")
                << u"saveImage"_s
                << QVariantList{map({{u"fileName"_s, u"a.png"_s}, {u"data"_s, u"@@@"_s}})}
                << u"<dir>"_s << QVariant(fail(u"无效的 base64 数据"_s)) << QStringList{};
        // The dialog's filter follows the proposed name: a compressed JPEG is offered as one.
        QTest::newRow("saveImage jpeg name")
                << u"saveImage"_s
                << QVariantList{map({{u"fileName"_s, u"photo.JPG"_s}, {u"data"_s, png}})}
                << QString() << QVariant(fail(u"保存路径为空"_s))
                << QStringList{u"保存图片|photo.JPG|jpg jpeg"_s};
        QTest::newRow("saveImage webp name")
                << u"saveImage"_s
                << QVariantList{map({{u"fileName"_s, u"photo.webp"_s}, {u"data"_s, png}})}
                << QString() << QVariant(fail(u"保存路径为空"_s))
                << QStringList{u"保存图片|photo.webp|webp"_s};
        QTest::newRow("saveImage traversal name")
                << u"saveImage"_s
                << QVariantList{map(
                           {{u"fileName"_s, u"../../etc/x\u0007.png"_s}, {u"data"_s, png}})}
                << u"<dir>"_s << ok << QStringList{u"保存图片|x.png|png"_s};
        QTest::newRow("saveZip no argument") << u"saveZip"_s << QVariantList{} << QString()
                                             << QVariant(fail(u"参数错误"_s)) << QStringList{};
        // An argument that is null counts as a missing one.
        QTest::newRow("saveZip null") << u"saveZip"_s << QVariantList{QVariant()} << QString()
                                      << QVariant(fail(u"参数错误"_s)) << QStringList{};
        QTest::newRow("saveZip empty files")
                << u"saveZip"_s << QVariantList{map({{u"files"_s, QVariantList{}}})} << QString()
                << QVariant(fail(u"没有可打包的文件"_s)) << QStringList{};
        // The files are fine here, so the wrong type of zipName alone stops the call, before any
        // dialog.
        QTest::newRow("saveZip zipName not a string")
                << u"saveZip"_s
                << QVariantList{map({{u"zipName"_s, 3},
                                     {u"files"_s, QVariantList{map({{u"data"_s, png}})}}})}
                << QString() << QVariant(fail(u"zipName 类型错误"_s)) << QStringList{};
        QTest::newRow("saveZip name gets .zip")
                << u"saveZip"_s
                << QVariantList{map({{u"zipName"_s, u"shots"_s},
                                     {u"files"_s, QVariantList{map({{u"data"_s, png}})}}})}
                << QString() << QVariant(fail(u"保存路径为空"_s))
                << QStringList{u"保存压缩包|shots.zip|zip"_s};
        // The suffix check minds the case: "shots.ZIP" does not count as ending in ".zip" and
        // becomes "shots.ZIP.zip".
        QTest::newRow("saveZip upper case suffix")
                << u"saveZip"_s
                << QVariantList{map({{u"zipName"_s, u"shots.ZIP"_s},
                                     {u"files"_s, QVariantList{map({{u"data"_s, png}})}}})}
                << QString() << QVariant(fail(u"保存路径为空"_s))
                << QStringList{u"保存压缩包|shots.ZIP.zip|zip"_s};
        // Without a zipName the proposal is "images.zip", and a file without a name is still
        // packed.
        QTest::newRow("saveZip written")
                << u"saveZip"_s
                << QVariantList{map({{u"files"_s, QVariantList{map({{u"data"_s, png}})}}})}
                << u"<dir>"_s << ok << QStringList{u"保存压缩包|images.zip|zip"_s};
        QTest::newRow("chooseDirectory cancelled")
                << u"chooseDirectory"_s << QVariantList{} << QString() << QVariant()
                << QStringList{u"directory"_s};
        // A name that no handler has gives a null answer and not an error map.
        QTest::newRow("unknown") << u"nothing"_s << QVariantList{} << QString() << QVariant()
                                 << QStringList{};
    }
    void handlers()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, savePath);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, asked);
        QTemporaryDir dir;
        FakeDialogs dialogs;
        // In the other rows the path stays empty, which the handlers take as a cancelled dialog.
        if (savePath == u"<dir>")
            dialogs.savePath = dir.filePath(u"out.bin"_s);
        Desktop desktop;
        LocalHtmlHandlers handlers(dialogs, desktop.hooks());
        const QVariant result = run(handlers, name, arguments);
        if (expected == QVariant(u"<path>"_s)) {
            QCOMPARE(result, QVariant(map({{u"success"_s, true}, {u"path"_s, dialogs.savePath}})));
            QVERIFY(QFile::exists(dialogs.savePath));
        } else {
            QCOMPARE(result, expected);
            // Means most in the row with bad data, where a path was ready: a refused call leaves
            // no file behind.
            QVERIFY(!QFile::exists(dir.filePath(u"out.bin"_s)));
        }
        QCOMPARE(dialogs.asked, asked);
        // The hook must run once for an accepted call and not at all for a refused one, so the
        // answer and the effect agree.
        if (name == u"copy")
            QCOMPARE(desktop.copied.size(), result.toBool() ? 1 : 0);
        if (name == u"refreshJson")
            QCOMPARE(desktop.refreshed.size(), result.toBool() ? 1 : 0);
    }

    void clipboardToastAndClose()
    {
        FakeDialogs dialogs;
        Desktop desktop;
        LocalHtmlHandlers handlers(dialogs, desktop.hooks());
        QCOMPARE(run(handlers, u"paste"_s, {}), QVariant(QString())); // an image only: ""
        desktop.clipboard = u"copied"_s;
        QCOMPARE(run(handlers, u"paste"_s, {}), QVariant(u"copied"_s));
        // A message that is not text is dropped without a toast; the list below holds only the
        // second one.
        QCOMPARE(run(handlers, u"showToast"_s, {7}), QVariant());
        QCOMPARE(run(handlers, u"showToast"_s, {u"hello"_s}), QVariant());
        QCOMPARE(desktop.toasts, QStringList{u"hello"_s});
        QCOMPARE(run(handlers, u"close"_s, {}), QVariant());
        QCOMPARE(desktop.closed, 1);
    }

    void selectFilesReadsRecords()
    {
        QTemporaryDir dir;
        // The suffix in capitals also shows that the type is found whatever the case.
        QFile a(dir.filePath(u"a.PNG"_s));
        QVERIFY(a.open(QIODevice::WriteOnly));
        a.write("12345");
        a.close();
        FakeDialogs dialogs;
        Desktop desktop;
        LocalHtmlHandlers handlers(dialogs, desktop.hooks());
        // Nothing was picked: the answer is an empty list, and the window still gets its focus
        // back.
        QCOMPARE(run(handlers, u"selectFiles"_s, {}), QVariant(QVariantList{}));
        QCOMPARE(desktop.refocused, 1);
        dialogs.images = {a.fileName()};
        const QVariantList records = run(handlers, u"selectFiles"_s, {}).toList();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first(),
                 QVariant(map({{u"name"_s, u"a.PNG"_s},
                               {u"size"_s, 5},
                               {u"type"_s, u"image/png"_s},
                               {u"data"_s, b64("12345")}})));
        // One file that cannot be read empties the whole answer; the readable one is not returned
        // alone.
        dialogs.images = {a.fileName(), dir.filePath(u"missing.png"_s)};
        QCOMPARE(run(handlers, u"selectFiles"_s, {}), QVariant(QVariantList{}));
        // Three calls, three times focused: after the cancelled, the successful and the failed
        // choice.
        QCOMPARE(desktop.refocused, 3);
        dialogs.directory = dir.path();
        QCOMPARE(run(handlers, u"chooseDirectory"_s, {}), QVariant(dir.path()));
    }

    // A picture past the limit is refused by its size, before a byte is read, with a message
    // that states the limit; pictures within it are read off the interface's thread, which
    // handles its events meanwhile.
    void largePicturesAreRefusedOthersReadAside_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QString>("refusal"); // "" when the pictures are taken
        constexpr qint64 kMegabyte = 1024 * 1024;
        // The files are named by their index, so the second one, which is too large, is the
        // "1.png" in the message.
        const QString tooLarge = localizedTextWith(u"image_too_large"_s,
                                                   {{u"size"_s, u"20"_s}, {u"name"_s, u"1.png"_s}});
        QTest::newRow("100 MB") << QList<qint64>{5, 100 * kMegabyte} << tooLarge;
        QTest::newRow("a byte past the limit")
                << QList<qint64>{5, local_html::kMaxImageBytes + 1} << tooLarge;
        QTest::newRow("at the limit") << QList<qint64>{local_html::kMaxImageBytes} << QString();
        // Each picture is within its own limit of 20, but the three make 57, past the 50 allowed
        // together.
        QTest::newRow("too much together")
                << QList<qint64>{19 * kMegabyte, 19 * kMegabyte, 19 * kMegabyte}
                << localizedTextWith(u"images_too_large"_s, {{u"size"_s, u"50"_s}});
    }
    void largePicturesAreRefusedOthersReadAside()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        FakeDialogs dialogs;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            QFile file(dir.filePath(u"%1.png"_s.arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(sizes[i])); // sparse: nothing written
            dialogs.images.append(file.fileName());
        }
        Desktop desktop;
        LocalHtmlHandlers handlers(dialogs, desktop.hooks());
        // The call is started but not waited for, so that the test can look at it while the
        // reading goes on.
        QCoro::Task<QVariant> call = handlers.call(u"selectFiles"_s, {});
        bool answered = false;
        // Set by a call that runs only when the event loop turns. It becomes true if that turn
        // comes before the answer, so it shows that the interface was not blocked.
        bool handledBefore = false;
        QObject queue; // takes the queued call along when a refusal ends the test first
        QMetaObject::invokeMethod(
                &queue, [&] { handledBefore = !answered; }, Qt::QueuedConnection);
        if (refusal.isEmpty())
            QVERIFY(!call.isReady()); // the reading goes on elsewhere
        // The added step notes the moment of the answer before the wait ends, which is what the
        // queued call compares with.
        const QVariantList records = QCoro::waitFor(std::move(call).then([&](QVariant result) {
                                         answered = true;
                                         return result;
                                     })).toList();
        // Holds for a refused choice as well as for a taken one.
        QCOMPARE(desktop.refocused, 1);
        if (!refusal.isEmpty()) {
            QCOMPARE(records, QVariantList());
            QCOMPARE(desktop.toasts, QStringList{refusal});
            return;
        }
        QVERIFY(handledBefore);
        QVERIFY(desktop.toasts.isEmpty());
        QCOMPARE(records.size(), sizes.size());
        const QVariantMap record = records.first().toMap();
        QCOMPARE(record.value(u"size"_s).toLongLong(), sizes.first());
        // Base64 gives 4 characters for every 3 bytes begun: 5 bytes make (5 + 2) / 3 * 4 = 8
        // characters.
        QCOMPARE(record.value(u"data"_s).toString().size(), (sizes.first() + 2) / 3 * 4);
    }

    // Only the six image extensions count as images; for a record's type any other extension,
    // and a name without one, count as JPEG.
    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("image");
        QTest::newRow("jpg") << u"a.jpg"_s << u"image/jpeg"_s << true;
        QTest::newRow("JPEG") << u"a.JPEG"_s << u"image/jpeg"_s << true;
        // Only the part after the last dot counts.
        QTest::newRow("png") << u"a.b.png"_s << u"image/png"_s << true;
        QTest::newRow("webp") << u"a.webp"_s << u"image/webp"_s << true;
        QTest::newRow("tiff") << u"scan.tiff"_s << u"image/jpeg"_s << false;
        QTest::newRow("no extension") << u"README"_s << u"image/jpeg"_s << false;
    }
    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, image);
        QCOMPARE(local_html::mimeTypeFromExtension(name), type);
        QCOMPARE(local_html::isImageFileName(name), image);
        // The bytes "ab" are no picture, so the type can come only from the name, here with a
        // folder before it.
        QCOMPARE(local_html::fileRecord(u"/x/"_s + name, "ab").value(u"type"_s).toString(), type);
    }

    // The save dialog's title speaks the interface's language.
    void zipSaveDialogTitle_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("asked");
        QTest::newRow("zh") << u"zh_CN"_s << u"保存压缩包|images.zip|zip"_s;
        QTest::newRow("en") << u"en_US"_s << u"Save As|images.zip|zip"_s;
    }
    void zipSaveDialogTitle()
    {
        QFETCH(QString, locale);
        QFETCH(QString, asked);
        testsupport::setLocale(locale);
        // Runs at every way out of the test, also when a check fails, so later tests find the
        // Chinese locale.
        const auto chinese = qScopeGuard([] { testsupport::setLocale(u"zh_CN"_s); });
        FakeDialogs dialogs;
        Desktop desktop;
        LocalHtmlHandlers handlers(dialogs, desktop.hooks());
        const QVariantList files{map({{u"name"_s, u"a.png"_s}, {u"data"_s, b64("a")}})};
        // No save path is set, so the call ends as cancelled; the title is already recorded by
        // then.
        run(handlers, u"saveZip"_s, {map({{u"files"_s, files}})});
        QCOMPARE(dialogs.asked, QStringList{asked});
    }

    void zipEntriesAreNamedSafely()
    {
        QTemporaryDir dir;
        FakeDialogs dialogs;
        dialogs.savePath = dir.filePath(u"out.zip"_s);
        Desktop desktop;
        LocalHtmlHandlers handlers(dialogs, desktop.hooks());
        // Nine items go in and six entries come out. Folders are cut off with either kind of
        // slash, ".." and a missing name become "file", and items without usable data are left
        // out. Equal names are not merged: both "same.png" entries stay.
        const QVariantList files{
                map({{u"name"_s, u"../../evil.png"_s}, {u"data"_s, b64("a")}}),
                map({{u"name"_s, u"/abs/path\\win.png"_s}, {u"data"_s, b64("b")}}),
                map({{u"name"_s, u".."_s}, {u"data"_s, b64("c")}}),
                map({{u"data"_s, b64("d")}}), // no name
                map({{u"name"_s, u"nodata.png"_s}}), // skipped
                map({{u"name"_s, u"bad.png"_s}, {u"data"_s, u"@@"_s}}), // skipped
                QVariant(u"not a map"_s), // skipped
                map({{u"name"_s, u"same.png"_s}, {u"data"_s, b64("e")}}),
                map({{u"name"_s, u"same.png"_s}, {u"data"_s, b64("f")}}),
        };
        // The proposed archive name is cut in the same way, and then gets its suffix:
        // "../up/shots" becomes "shots.zip".
        const QVariant result = run(handlers, u"saveZip"_s,
                                    {map({{u"zipName"_s, u"../up/shots"_s}, {u"files"_s, files}})});
        QCOMPARE(result.toMap().value(u"success"_s), QVariant(true));
        QCOMPARE(dialogs.asked, QStringList{u"保存压缩包|shots.zip|zip"_s});
        QCOMPARE(zipNames(dialogs.savePath),
                 (QStringList{u"evil.png"_s, u"win.png"_s, u"file"_s, u"file"_s, u"same.png"_s,
                              u"same.png"_s}));
        // Opened again to read an entry: it must hold the decoded byte and not the base64 text
        // "YQ==".
        QuaZip zip(dialogs.savePath);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        QVERIFY(zip.goToFirstFile());
        QuaZipFile entry(&zip);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QCOMPARE(entry.readAll(), QByteArray("a"));
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"a.png"_s << u"a.png"_s;
        QTest::newRow("relative") << u"../a.png"_s << u"a.png"_s;
        QTest::newRow("absolute") << u"/etc/passwd"_s << u"passwd"_s;
        QTest::newRow("backslash") << u"C:\\x\\y.png"_s << u"y.png"_s;
        // The last part is "..", which names no file, so the fallback is used.
        QTest::newRow("dot dot") << u"a/.."_s << u"fallback"_s;
        // The line break, the null character and the direction mark U+202E are removed from the
        // middle of the name, and the rest closes up.
        QTest::newRow("controls") << u"a\nb\u0000c\u202E.png"_s << u"abc.png"_s;
        QTest::newRow("empty") << u""_s << u"fallback"_s;
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(local_html::safeBaseName(name, u"fallback"_s), expected);
    }

    void addressesAndOrigins()
    {
        // A null query leaves no question mark behind the address.
        QCOMPARE(local_html::moduleUrl(7002, u"json-formatter"_s, QString()).toString(),
                 u"http://127.0.0.1:7002/json-formatter/index.html"_s);
        // The "&" has to become %26, or it would end the parameter. The address is compared fully
        // encoded because the default form may show the space decoded.
        QCOMPARE(
                local_html::moduleUrl(7002, u"content-diff"_s, local_html::compareQuery(u"a&b c"_s))
                        .toString(QUrl::FullyEncoded),
                u"http://127.0.0.1:7002/content-diff/index.html?text=a%26b%20c"_s);
        // A text one character past the limit is left out whole, not shortened.
        QCOMPARE(local_html::compareQuery(QString(local_html::kLongTextLimit + 1, u'x')),
                 QString());
        // Scheme, host and port must all match. The refused http and https addresses each differ
        // in one of them, and the file address has neither host nor port.
        QVERIFY(local_html::isOwnOrigin(QUrl(u"http://127.0.0.1:7002/x/index.html"_s), 7002));
        QVERIFY(!local_html::isOwnOrigin(QUrl(u"http://127.0.0.1:7003/x/index.html"_s), 7002));
        QVERIFY(!local_html::isOwnOrigin(QUrl(u"https://127.0.0.1:7002/"_s), 7002));
        QVERIFY(!local_html::isOwnOrigin(QUrl(u"http://example.org:7002/"_s), 7002));
        QVERIFY(!local_html::isOwnOrigin(QUrl(u"file:///tmp/x.html"_s), 7002));
    }

    void imageHandOver_data()
    {
        QTest::addColumn<QStringList>("parameters"); // key=value
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("sizes");
        // Of these four, the record without data and the one with "CC" must not be handed over.
        const QString list = u"[{\"name\":\"a.png\",\"data\":\"AAAA\"},{\"data\":\"BBBBBB\"},"
                             "{\"name\":\"bad\"},{\"data\":\"CC\"}]"_s;
        // The size is the length of the base64 text: 8 characters count as 8, though they decode
        // to 6 bytes.
        QTest::newRow("base64 only") << QStringList{u"imageBase64=12345678"_s}
                                     << QStringList{u"from_clipboard.png"_s} << QList<int>{8};
        QTest::newRow("list only") << QStringList{u"imageList="_s + list}
                                   << QStringList{u"a.png"_s, u"image_1.png"_s} << QList<int>{4, 6};
        // The single picture comes first and moves the others on, so the unnamed one is now
        // "image_2.png" and not "image_1.png".
        QTest::newRow("both") << QStringList{u"imageBase64=QQ=="_s, u"imageName=x.jpg"_s,
                                             u"imageList="_s + list}
                              << QStringList{u"x.jpg"_s, u"a.png"_s, u"image_2.png"_s}
                              << QList<int>{4, 4, 6};
        // A list that does not parse gives no records and no failure.
        QTest::newRow("broken list")
                << QStringList{u"imageList=[{"_s} << QStringList{} << QList<int>{};
    }
    void imageHandOver()
    {
        QFETCH(QStringList, parameters);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, sizes);
        QMap<QString, QString> route;
        // Split at the first "=" only: "imageBase64=QQ==" keeps the whole "QQ==" as its value.
        for (const QString &pair : parameters)
            route.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        const QVariantList records = local_html::imageRecordsFromRoute(route);
        QStringList gotNames;
        QList<int> gotSizes;
        for (const QVariant &record : records) {
            gotNames.append(record.toMap().value(u"name"_s).toString());
            gotSizes.append(record.toMap().value(u"size"_s).toInt());
            // The type is the same for every record here, even for "x.jpg".
            QCOMPARE(record.toMap().value(u"type"_s).toString(), u"image/png"_s);
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotSizes, sizes);
    }

    void scriptsCarryJson()
    {
        // The script asks first whether the function exists, so a page without it is not broken by
        // the call. Missing content becomes a JavaScript null.
        QCOMPARE(
                local_html::contentScript(std::nullopt),
                u"if (typeof window.refreshContent === 'function') window.refreshContent(null);"_s);
        // The quote and the line break are escaped as in JSON; the tag inside the text stays as it
        // is.
        QVERIFY(local_html::contentScript(u"a\"</script>\n"_s)
                        .contains(u"window.refreshContent(\"a\\\"</script>\\n\")"_s));
        QVERIFY(local_html::droppedFilesScript({map({{u"name"_s, u"a"_s}})})
                        .contains(u"})([{\"name\":\"a\"}]);"_s));
        QVERIFY(local_html::dragStateScript(true).contains(u"classList.add('dragging')"_s));
        QVERIFY(local_html::dragStateScript(false).contains(u"classList.remove('dragging')"_s));
    }

    void pageRefusesForeignCallers()
    {
        FakeFactory factory;
        auto dialogs = std::make_shared<FakeDialogs>();
        Desktop desktop;
        LocalHtmlEnvironment env = fakeEnvironment(factory, desktop, dialogs);
        LocalHtmlPage page({u"json-formatter"_s, u"JSON美化"_s, QString(), {}}, std::move(env));
        page.show();
        // The view is made some time after the page is shown, so it has to be waited for.
        QTRY_VERIFY(factory.last);
        QCOMPARE(factory.last->loaded,
                 QList<QUrl>{QUrl(u"http://127.0.0.1:7002/json-formatter/index.html"_s)});
        QVERIFY(factory.last->scripts.contains(u"bridge"_s));
        QVERIFY(factory.last->scripts.contains(u"receiver"_s));

        // Calls the page as a script at the given address would. It turns the event loop up to 20
        // times for the answer and otherwise returns a text that matches no expected value.
        const auto callFrom = [&](const QString &page, const QString &name, QVariantList args) {
            std::optional<QVariant> answer;
            factory.last->callbacks.call(name, args, QUrl(page),
                                         [&answer](const QVariant &value) { answer = value; });
            for (int i = 0; i < 20 && !answer; ++i)
                QCoreApplication::processEvents();
            return answer.value_or(QVariant(u"<no answer>"_s));
        };
        const QString own = u"http://127.0.0.1:7002/json-formatter/index.html"_s;
        const QString other = u"http://127.0.0.1:8080/evil.html"_s;
        // A refused call still gets a value of the handler's usual kind: false, an empty text, a
        // failure map or an empty list. The checks below show that no handler touched the desktop
        // or a dialog.
        QCOMPARE(callFrom(other, u"copy"_s, {u"x"_s}), QVariant(false));
        QCOMPARE(callFrom(other, u"paste"_s, {}), QVariant(QString()));
        QCOMPARE(callFrom(other, u"saveZip"_s, {}), QVariant(fail()));
        QCOMPARE(callFrom(other, u"selectFiles"_s, {}), QVariant(QVariantList{}));
        QVERIFY(desktop.copied.isEmpty());
        QVERIFY(dialogs->asked.isEmpty());
        // The same call from the page's own address goes through, so it was the address that
        // decided.
        QCOMPARE(callFrom(own, u"copy"_s, {u"x"_s}), QVariant(true));
        QCOMPARE(desktop.copied, QStringList{u"x"_s});
    }

    void pageKeepsContentAndDropsUntilLoaded()
    {
        FakeFactory factory;
        LocalHtmlJabridge bus;
        Desktop desktop;
        LocalHtmlEnvironment env = fakeEnvironment(factory, desktop);
        env.bus = &bus;
        // Declared before the page, which writes to it even while being destroyed.
        QList<bool> onTop;
        env.setAlwaysOnTop = [&onTop](bool on) {
            onTop.append(on);
        };
        QStringList order;
        auto page = std::make_unique<LocalHtmlPage>(
                LocalHtmlPageConfig{u"json-formatter"_s, u"JSON美化"_s, QString(),
                                    [&order](LocalHtmlPage &) {
                                        order.append(u"loaded"_s);
                                    }},
                std::move(env));
        // The page subscribes when it is made, before it has a view, so early events are not
        // missed.
        QCOMPARE(bus.subscriberCount(JabridgeEventType::pageUpdate), 1);
        page->show();
        QTRY_VERIFY(factory.last);
        FakeView *view = factory.last;
        view->callbacks.loadStarted(view->loaded.first());
        bus.publish(JabridgeEventType::pageUpdate, u"{\"a\":1}"_s);
        // Both events arrive while the page loads and have to be held until the load is finished.
        bus.publish(JabridgeEventType::filesDropped, QVariantList{map({{u"name"_s, u"a.png"_s}})});
        QCoreApplication::processEvents();
        QVERIFY(view->ran.isEmpty()); // still loading: nothing goes in yet
        view->callbacks.loadFinished(view->loaded.first(), true);
        QCOMPARE(order, QStringList{u"loaded"_s});
        // The held content goes in first and the held files after it, once each.
        QCOMPARE(view->ran.size(), 2);
        // The payload is passed as one string literal, so its own quotes arrive escaped.
        QVERIFY(view->ran.at(0).contains(u"window.refreshContent(\"{\\\"a\\\":1}\")"_s));
        QVERIFY(view->ran.at(1).contains(u"ostrel-files-dropped"_s));
        // Loaded: at once; a payload that is not a list is ignored.
        bus.publish(JabridgeEventType::filesDropped, u"no list"_s);
        bus.publish(JabridgeEventType::pageUpdate, QVariant());
        QCoreApplication::processEvents();
        // Only the second event added a script, and its null payload clears the content.
        QCOMPARE(view->ran.size(), 3);
        QVERIFY(view->ran.last().endsWith(u"window.refreshContent(null);"_s));

        page->togglePin();
        page->togglePin();
        QCOMPARE(onTop, (QList<bool>{true, false}));
        // Leaves the page pinned, so that its destruction has a pin to undo: the fourth entry is
        // the "false" from there.
        page->togglePin();
        page.reset();
        QCOMPARE(onTop, (QList<bool>{true, false, true, false}));
        // A subscription left behind would let the bus call a page that is gone.
        QCOMPARE(bus.subscriberCount(JabridgeEventType::pageUpdate), 0);
        QCOMPARE(bus.subscriberCount(JabridgeEventType::filesDropped), 0);
    }

    void nativeDropsTakeImagesOnly()
    {
        QTemporaryDir dir;
        for (const QString &name : {u"a.PNG"_s, u"b.txt"_s}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("xy");
        }
        FakeFactory factory;
        Desktop desktop;
        LocalHtmlEnvironment env = fakeEnvironment(factory, desktop);
        LocalHtmlPage page({u"image-compressor"_s, u"图片压缩工具"_s, QString(), {}},
                           std::move(env));
        page.show();
        QTRY_VERIFY(factory.last);
        FakeView *view = factory.last;
        // An empty drop is turned down without a toast; the list below holds just the one for the
        // text file.
        QVERIFY(!page.handleNativeDrop({}));
        QVERIFY(!page.handleNativeDrop({dir.filePath(u"b.txt"_s)}));
        QCOMPARE(desktop.toasts, QStringList{u"只支持拖放图片文件"_s});
        // The name passes as a picture and the file then cannot be found, which gives a different
        // message from a wrong type.
        QVERIFY(!page.handleNativeDrop({dir.filePath(u"gone.png"_s)}));
        QCOMPARE(desktop.toasts.last(), u"处理拖放文件失败"_s);
        QVERIFY(view->ran.isEmpty());
        // While loading too: native drops are not held back.
        QVERIFY(page.handleNativeDrop({dir.filePath(u"a.PNG"_s), dir.filePath(u"b.txt"_s)}));
        QTRY_COMPARE(view->ran.size(), 1);
        // The two bytes "xy" are "eHk=" in base64. The text file dropped along with the picture is
        // left out.
        QVERIFY(view->ran.first().contains(
                u"[{\"data\":\"eHk=\",\"name\":\"a.PNG\",\"size\":2,\"type\":\"image/png\"}]"_s));
        // The page's drop areas are made to show drags over them once it has had time to build them.
        QTRY_VERIFY(view->dropAreasSetUp);
    }

    // A value of megabytes goes to the page in pieces, each a script of its own small enough to
    // hand over at once; joined in order they give its JSON whole, whatever characters it holds
    // and wherever a cut falls.
    void largeValuesGoInPieces_data()
    {
        QTest::addColumn<QVariant>("value");
        // With the opening bracket and quote of compact JSON, the filler ends one byte before the
        // piece size, so the two bytes of the next character lie on either side of that mark.
        const QString filler(qsizetype(local_html::kScriptPieceBytes) - 3, u'x');
        // Quotes, a backslash, a control character and characters of two to four bytes around
        // the first cut.
        QTest::newRow("cut amid characters")
                << QVariant(QVariantList{QVariant(filler + u"é中😀\"\\\n"_s + filler + u"尾"_s)});
        QTest::newRow("records") << QVariant(
                QVariantList{map({{u"name"_s, u"照片 \"1\".png"_s},
                                  {u"data"_s, QString(3 * local_html::kScriptPieceBytes, u'A')}}),
                             map({{u"name"_s, u"b.png"_s}, {u"data"_s, u"QUJD"_s}})});
    }
    void largeValuesGoInPieces()
    {
        QFETCH(QVariant, value);
        const QByteArray json = local_html::jsonBytes(value);
        const QList<QByteArray> scripts = local_html::pieceScripts(json, 7);
        QVERIFY(scripts.size() > 1);
        QStringList texts;
        for (const QByteArray &script : scripts) {
            // Escaping makes a piece longer than the bytes it carries, so the bound is twice the
            // piece size, with 64 more for the call around it.
            QVERIFY(script.size() < 2 * local_html::kScriptPieceBytes + 64);
            texts.append(QString::fromUtf8(script));
        }
        int token = 0;
        QCOMPARE(joinedPieces(texts, &token), json);
        // The token given to pieceScripts comes back from every piece, which is how pieces of one
        // value are known to belong together.
        QCOMPARE(token, 7);
        QVERIFY(local_html::payloadBytes(value) > local_html::kScriptPieceBytes);
    }

    // Dropped pictures keep the limits the page states for picked ones, refused at once by their
    // sizes; those within them are read aside and a large one reaches the page in pieces while
    // the interface goes on handling its events.
    void droppedPicturesKeepTheLimits_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QString>("refusal"); // "" when the pictures are taken
        constexpr qint64 kMegabyte = 1024 * 1024;
        QTest::newRow("100 MB") << QList<qint64>{100 * kMegabyte}
                                << localizedTextWith(
                                           u"image_too_large"_s,
                                           {{u"size"_s, u"20"_s}, {u"name"_s, u"0.png"_s}});
        QTest::newRow("too much together")
                << QList<qint64>{19 * kMegabyte, 19 * kMegabyte, 19 * kMegabyte}
                << localizedTextWith(u"images_too_large"_s, {{u"size"_s, u"50"_s}});
        QTest::newRow("two of some megabytes")
                << QList<qint64>{3 * kMegabyte, 1 * kMegabyte} << QString();
    }
    void droppedPicturesKeepTheLimits()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QStringList paths;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            QFile file(dir.filePath(u"%1.png"_s.arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Pictures that will be taken need real content to compare later; for a refusal the
            // size is enough. Only the last part of the path is passed, because writeImage adds
            // the folder itself.
            if (refusal.isEmpty())
                QVERIFY(!writeImage(dir, file.fileName().section(u'/', -1), sizes[i]).isEmpty());
            else
                QVERIFY(file.resize(sizes[i])); // sparse: nothing written
            paths.append(file.fileName());
        }
        FakeFactory factory;
        Desktop desktop;
        LocalHtmlEnvironment env = fakeEnvironment(factory, desktop);
        LocalHtmlPage page({u"image-compressor"_s, u"图片压缩工具"_s, QString(), {}},
                           std::move(env));
        page.show();
        QTRY_VERIFY(factory.last);
        FakeView *view = factory.last;
        // Loaded before the drop, so the pieces can go in as soon as they are ready.
        view->callbacks.loadFinished(view->loaded.first(), true);
        contentAfterFirstPiece(*view, page);

        // Set from a queued call, so it is true only if the event loop turned before the first
        // piece ran.
        bool turned = false;
        QObject queue;
        QMetaObject::invokeMethod(
                &queue, [&] { turned = !std::ranges::any_of(view->ran, isPiece); },
                Qt::QueuedConnection);
        const bool taken = page.handleNativeDrop(paths);
        if (!refusal.isEmpty()) {
            QVERIFY(!taken);
            QCOMPARE(desktop.toasts, QStringList{refusal});
            // Gives a piece that was wrongly queued the chance to run before its absence is
            // checked.
            QCoreApplication::processEvents();
            QVERIFY(!std::ranges::any_of(view->ran, isPiece));
            return;
        }
        QVERIFY(taken);
        QVERIFY(!std::ranges::any_of(view->ran, isPiece)); // nothing read on the interface's thread
        // Finds the script that uses the value once its pieces are there, or gives -1 while it has
        // not run.
        const auto whenPieces = [view] {
            for (qsizetype i = 0; i < view->ran.size(); ++i) {
                if (view->ran.at(i).startsWith(u"if (window.tavoluneWhenPieces)"_s))
                    return i;
            }
            return qsizetype(-1);
        };
        QTRY_VERIFY_WITH_TIMEOUT(whenPieces() >= 0, 30000);
        QVERIFY(turned);
        QVERIFY(desktop.toasts.isEmpty());
        // Only what ran before that script counts, so a piece arriving after it would be missing
        // from the joined text.
        const QStringList before = view->ran.first(whenPieces());
        QVERIFY(std::ranges::count_if(before, isPiece) > 1);
        // The hook hands this over after the first piece and it ran before the closing script, so
        // new content does not have to wait for a large value to end.
        QVERIFY(before.contains(local_html::contentScript(u"meanwhile"_s)));
        int token = 0;
        const QByteArray joined = joinedPieces(before, &token);
        QVERIFY(token > 0);
        // The closing script has to name the token of these pieces, or the page would wait for
        // another value.
        QVERIFY(view->ran.at(whenPieces()).contains(u"tavoluneWhenPieces(%1,"_s.arg(token)));
        QCOMPARE(joined, local_html::jsonBytes(local_html::readFileRecords(paths)));
    }

    // The user drops a picture and opens another page by its hotkey at once: the page is
    // destroyed while its worker reads the picture, or turns large records into pieces. The
    // work's end touches nothing of it.
    void pageDestroyedWhileItsWorkRuns_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("dropped picture") << u"drop"_s;
        QTest::newRow("picked picture") << u"pick"_s;
        QTest::newRow("records in pieces") << u"pieces"_s;
    }
    void pageDestroyedWhileItsWorkRuns()
    {
        QFETCH(QString, work);
        QTemporaryDir dir;
        // Below the limit for one picture, so it is accepted and really read.
        const QString picture = writeImage(dir, u"big.png"_s, 15 * 1024 * 1024);
        FakeFactory factory;
        Desktop desktop;
        auto dialogs = std::make_shared<FakeDialogs>();
        dialogs->images = {picture};
        // Held by pointer, so that the test can destroy the page at a chosen moment.
        auto page = std::make_unique<LocalHtmlPage>(
                LocalHtmlPageConfig{u"image-compressor"_s, u"图片压缩工具"_s, QString(), {}},
                fakeEnvironment(factory, desktop, dialogs));
        page->show();
        QTRY_VERIFY(factory.last);
        FakeView *view = factory.last;
        view->callbacks.loadFinished(view->loaded.first(), true);
        bool answered = false;
        if (work == u"drop"_s) {
            QVERIFY(page->handleNativeDrop({picture}));
        } else if (work == u"pick"_s) {
            view->callbacks.call(u"selectFiles"_s, {}, view->loaded.first(),
                                 [&answered](const QVariant &) { answered = true; });
        } else {
            // Fifteen pieces' worth of data, handed over directly, so there is no file to read and
            // the cutting is the work under way.
            page->deliverDroppedFiles(
                    {map({{u"name"_s, u"big.png"_s},
                          {u"data"_s, QString(15 * local_html::kScriptPieceBytes, u'A')}})});
        }
        // No event loop turn lies between the start of the work and this line, so its end cannot
        // have been delivered yet.
        page.reset();
        // The checks below mean something only after the work has ended, since a late result would
        // come at its end.
        QVERIFY(testsupport::workDrained());
        QVERIFY(desktop.toasts.isEmpty());
        QVERIFY(!answered); // its view went with the page
    }

    // A handler's large answer reaches the page in pieces; the call is answered with what stands
    // for them, and the page's bridge waits for them.
    void largeAnswersGoInPieces()
    {
        QTemporaryDir dir;
        const QString picture = writeImage(dir, u"big.jpg"_s, 2 * 1024 * 1024);
        FakeFactory factory;
        auto dialogs = std::make_shared<FakeDialogs>();
        dialogs->images = {picture};
        Desktop desktop;
        LocalHtmlEnvironment env = fakeEnvironment(factory, desktop, dialogs);
        LocalHtmlPage page({u"image-compressor"_s, u"图片压缩工具"_s, QString(), {}},
                           std::move(env));
        page.show();
        QTRY_VERIFY(factory.last);
        FakeView *view = factory.last;
        // The page needs this script before its own code calls a handler, so it is installed along
        // with the view.
        QVERIFY(view->scripts.contains(u"pieces"_s));
        view->callbacks.loadFinished(view->loaded.first(), true);
        contentAfterFirstPiece(*view, page);
        std::optional<QVariant> answer;
        view->callbacks.call(u"selectFiles"_s, {}, view->loaded.first(),
                             [&answer](const QVariant &value) { answer = value; });
        QTRY_VERIFY(answer);
        // The answer is a small map that holds the token. A missing key gives -1 and fails the
        // next check.
        const int token = answer->toMap().value(u"tavolunePieces"_s, -1).toInt();
        QVERIFY(token > 0);
        // Read and turned into text aside, which a loaded machine makes slow.
        const QByteArray expected = local_html::jsonBytes(local_html::readFileRecords({picture}));
        QTRY_VERIFY_WITH_TIMEOUT(lastPieceRan(view->ran), 30000);
        QVERIFY(view->ran.contains(local_html::contentScript(u"meanwhile"_s)));
        // The content script among the recorded ones is passed over, so only the value is
        // compared.
        QCOMPARE(joinedPieces(view->ran), expected);
        // Small answers go as they are.
        std::optional<QVariant> small;
        view->callbacks.call(u"copy"_s, {u"x"_s}, view->loaded.first(),
                             [&small](const QVariant &value) { small = value; });
        QTRY_VERIFY(small);
        QCOMPARE(*small, QVariant(true));
    }

    void serverNotStartedShowsAnError()
    {
        int loads = 0;
        // No port is set, which is how the page learns that the server is not running.
        LocalHtmlEnvironment env;
        env.dialogs = std::make_shared<FakeDialogs>();
        env.loadModule = [&loads](QString &) -> WebToolViewFactory * {
            ++loads;
            return nullptr;
        };
        LocalHtmlPage page({u"content-diff"_s, u"内容对比"_s, QString(), {}}, std::move(env));
        page.show();
        QCOMPARE(page.errorText(), u"本地工具服务未启动，无法打开此工具"_s);
        // The view is normally made a little after the page is shown, so the test waits before it
        // says that none was.
        QTest::qWait(100);
        QCOMPARE(loads, 0); // nothing on the port is loaded
        QVERIFY(!page.view());
        // The error takes the place of the loading state; both at once would suggest that the page
        // is still trying.
        QVERIFY(!page.findChild<QWidget *>(u"loadingIndicator"_s)->isVisible());
    }

    // The application's server found its port taken at launch: each tool page that opens tries
    // again, says why while it still cannot listen, and opens normally once the port is free.
    // Their title bars are in the interface language.
    void toolPageRetriesTheServerAndSaysWhy_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("titles"); // JSON tool, comparison
        QTest::addColumn<QString>("taken"); // "@port" stands for the port
        QTest::newRow("zh")
                << false << QStringList{u"JSON美化"_s, u"内容对比"_s}
                << u"本地工具服务未启动：端口 @port 已被其他程序占用。请关闭该程序后重新打开此工具。"_s;
        QTest::newRow("en") << true << QStringList{u"JSON Formatter"_s, u"Content Compare"_s}
                            << u"The local tool server is not running: port @port is in use by "
                               u"another program. Close that program, then open this tool again."_s;
    }
    void toolPageRetriesTheServerAndSaysWhy()
    {
        QFETCH(bool, english);
        QFETCH(QStringList, titles);
        QFETCH(QString, taken);
        TranslationLookup::instance().setCurrentLocale(
                english ? TranslationLookup::supportedLocales().at(1)
                        : TranslationLookup::chineseLocale());
        // The server, its port and the locale are shared with other tests. The server is closed
        // first, so that a later start uses the restored port.
        const auto restore = qScopeGuard([] {
            LocalhostServer::instance().close();
            LocalhostServer::setApplicationPortForTesting(LocalhostServer::kPort);
            TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
        });
        // Another program on the port, as at launch.
        auto other = std::make_unique<QTcpServer>();
        // Port 0 lets the system choose a free port, so the test does not depend on a particular
        // one being available.
        QVERIFY(other->listen(QHostAddress::LocalHost, 0));
        const quint16 port = other->serverPort();
        // Closed before the port changes, because the next start has to listen on the new one and
        // find it taken.
        LocalhostServer::instance().close();
        LocalhostServer::setApplicationPortForTesting(port);
        QVERIFY(!LocalhostServer::instance().start());

        std::unique_ptr<QWidget> blocked(buildJsonFormatterPage({}));
        auto *page = qobject_cast<LocalHtmlPage *>(blocked.get());
        QVERIFY(page);
        // The replacement works on a copy, with the number the system gave.
        QCOMPARE(page->errorText(), QString(taken).replace(u"@port"_s, QString::number(port)));
        QCOMPARE(page->findChild<QLabel *>(u"pageTitle"_s)->text(), titles.at(0));
        QVERIFY(!LocalhostServer::applicationServerStarted());
        const QString path =
                testsupport::saveScreenshot(*page, u"local-html-port-taken"_s, QSize(900, 640));
        QVERIFY(!path.isEmpty());

        other.reset(); // the port is free again
        // The first page is still there with its error; building a second one is what tries the
        // server again.
        std::unique_ptr<QWidget> opened(buildWebContentComparePage(u"text"_s, {}));
        page = qobject_cast<LocalHtmlPage *>(opened.get());
        QVERIFY(page);
        QCOMPARE(page->errorText(), QString());
        QCOMPARE(page->findChild<QLabel *>(u"pageTitle"_s)->text(), titles.at(1));
        QVERIFY(LocalhostServer::applicationServerStarted());
        // The server must listen on the very port that was taken, not on another free one.
        QCOMPARE(LocalhostServer::instance().port(), port);
    }

    // The page is drawn with its loading state before the web engine starts (which blocks the
    // event loop for seconds): the view is made only after the page is on screen.
    void loadingStateShowsBeforeTheViewStarts()
    {
        FakeFactory factory;
        // Stays empty if the module is never loaded, which is not the same as loaded while the
        // indicator was hidden.
        std::optional<bool> indicatorShownAtStart;
        LocalHtmlPage *built = nullptr;
        LocalHtmlEnvironment env;
        env.serverPort = 7002;
        env.dialogs = std::make_shared<FakeDialogs>();
        env.loadModule = [&](QString &) -> WebToolViewFactory * {
            // Made with the page, before it was drawn, the page is not there to show anything.
            indicatorShownAtStart =
                    built && built->findChild<QWidget *>(u"loadingIndicator"_s)->isVisible();
            return &factory;
        };
        LocalHtmlPage page({u"json-formatter"_s, u"JSON美化"_s, QString(), {}}, std::move(env));
        // Set after the constructor returns, so a module loaded during construction finds a null
        // pointer and records false.
        built = &page;
        QVERIFY(!factory.last);
        page.resize(900, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(factory.last);
        QCOMPARE(indicatorShownAtStart, std::optional<bool>(true));
        auto *indicator = page.findChild<QWidget *>(u"loadingIndicator"_s);
        // Over the middle of the view, above it.
        QVERIFY(indicator->isVisible());
        // Halving whole numbers can put the two centres one pixel apart.
        QVERIFY(qAbs(indicator->geometry().center().x() - page.width() / 2) <= 1);
        QCOMPARE(page.childAt(indicator->geometry().center())->window(), &page);
        // The topmost widget at that point must be the indicator or one of its parts, so nothing
        // covers it.
        QVERIFY(indicator->isAncestorOf(page.childAt(indicator->geometry().center()))
                || page.childAt(indicator->geometry().center()) == indicator);
        factory.last->callbacks.loadStarted(factory.last->loaded.first());
        // The start of a load leaves the indicator alone; only the end hides it.
        QVERIFY(indicator->isVisible());
        factory.last->callbacks.loadFinished(factory.last->loaded.first(), true);
        QVERIFY(!indicator->isVisible());
        QVERIFY(factory.last->scripts.contains(u"theme"_s));
    }

    void loadingScreenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void loadingScreenshots()
    {
        QFETCH(bool, english);
        TranslationLookup::instance().setCurrentLocale(
                english ? TranslationLookup::supportedLocales().at(1)
                        : TranslationLookup::chineseLocale());
        FakeFactory factory;
        LocalHtmlEnvironment env;
        env.serverPort = 7002;
        env.dialogs = std::make_shared<FakeDialogs>();
        env.loadModule = [&factory](QString &) -> WebToolViewFactory * {
            return &factory;
        };
        LocalHtmlPage page({u"json-formatter"_s, u"JSON美化"_s, QString(), {}}, std::move(env));
        const QString path =
                testsupport::saveScreenshot(page, u"local-html-loading"_s, QSize(900, 640));
        // Put back before the checks, since a failed one ends the test at once.
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
        QVERIFY(!path.isEmpty());
        // No load is ever reported as finished here, so the picture shows the loading state.
        QVERIFY(page.findChild<QWidget *>(u"loadingIndicator"_s)->isVisible());
    }

    // The modules get the theme: its font family and size, colours and accent, as the values
    // of the variables their style sheets use.
    void themeStyleCarriesTheApplicationFont()
    {
        const QString css = LocalHtmlPage::themeStyleSheet();
        QVERIFY(css.startsWith(u":root {"_s));
        // Asks for the family really in use, which can differ from the requested one when that
        // font is not installed. The style sheet is printed if the check fails.
        QVERIFY2(css.contains(u"--font: \""_s + QFontInfo(QApplication::font()).family() + u"\""_s),
                 qPrintable(css));
        QVERIFY(css.contains(u"--accent: #2563eb;"_s));
        QVERIFY(css.contains(u"--font-size: 14px;"_s));
    }

private:
};

TAVOLUNE_TEST(TestUiLocalHtml)
#include "tst_ui_local_html.moc"
