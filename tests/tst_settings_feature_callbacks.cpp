/*
 * Tests how the app's features rate their input and what they do when run. The first class feeds
 * selections and clipboard contents to features::canHandle, and runs FeatureCallbacks over a
 * Recorder whose fake actions append one line per call to a log. Comparing that log as an ordered
 * list checks which actions ran, with what values, and in what order. The coroutines are driven to
 * their end with QCoro::waitFor, so a log is complete when it is compared. The second class binds
 * the actions to real providers and checks that a few of them reach the objects behind them.
 */
#include "clipboard/clipboard_manager.h"
#include "core/clock.h"
#include "features/feature_actions.h"
#include "features/feature_callbacks.h"
#include "features/feature_manager.h"
#include "polish_workspace_fixture.h"
#include "providers/clipboard_history_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "providers/translate_manager_provider.h"
#include "providers/user_info_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "support/event_loop_turns.h"
#include "support/fake_desktop.h"
#include "support/message_capture.h"
#include "support/test_registry.h"

#include <QTest>
#include <qcorotimer.h>

#include <chrono>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Items = std::optional<ClipboardItems>;
using Expected = QMap<FeatureKey, CanHandleResult>;

// Labels come back marked, so a test sees that they went through the translation tables.
QString marked(const QString &key)
{
    return u"T:"_s + key;
}

// The text is set even for a null QString, so text(QString()) gives a text item that is present
// but has nothing in it. Several rows rely on that to check that empty text is skipped.
ClipboardRecord text(const QString &value)
{
    auto item = std::make_shared<ClipboardContentType>();
    item->contentType = ContentType::text;
    item->text = value;
    return item;
}

// Null bytes leave imageBytes unset, which makes an image item without a usable image. The test is
// isNull, not isEmpty, so image("") would still set empty bytes. Without a file name fileUri stays
// unset, and the compress rows then expect a made-up name.
ClipboardRecord image(const QByteArray &bytes, const QString &file = {})
{
    auto item = std::make_shared<ClipboardContentType>();
    item->contentType = ContentType::image;
    if (!bytes.isNull())
        item->imageBytes = bytes;
    if (!file.isEmpty())
        item->fileUri = QUrl::fromLocalFile(file);
    return item;
}

// The result always holds a list, so items({}) is a list that is present but empty, while
// std::nullopt means no list at all. The tables use both forms, because features must treat them
// alike.
Items items(std::initializer_list<ClipboardRecord> list)
{
    return ClipboardItems(list);
}

// Without a key the label stays nullopt, which is not equal to an empty label. With a key it goes
// through marked, the same function the tests hand to canHandle, so the two results can be
// compared directly.
CanHandleResult rated(qint64 priority, const QString &labelKey = {})
{
    CanHandleResult result{priority, std::nullopt};
    if (!labelKey.isEmpty())
        result.label = marked(labelKey);
    return result;
}

// The value is taken by copy because a coroutine keeps its parameters in its frame; a reference
// could outlive what it points to. There is nothing to wait for, so the task is finished as soon
// as it is called.
QCoro::Task<Items> readyItems(Items value)
{
    co_return value;
}

// Has the same return type as stuckClipboard, so that checkClipboardContentType can choose between
// the two in one conditional expression.
QCoro::Task<ClipboardItems> readyClipboard(ClipboardItems value)
{
    co_return value;
}

// A clipboard that answers only long after the feature stopped waiting for it. The count lets a
// test wait for the late answer, so that no read is still suspended when the test binary exits.
int s_stuckReadsAnswered = 0;

// The sleep goes through intervals::scaled, so the test's time scale shortens it too: at 0.01 the
// 60 s become 600 ms. The counter goes up only after the sleep, which makes it the sign that the
// suspended read has resumed.
QCoro::Task<ClipboardItems> stuckClipboard()
{
    co_await QCoro::sleepFor(intervals::scaled(60s));
    ++s_stuckReadsAnswered;
    co_return ClipboardItems{text(u"too late"_s)};
}

// nullopt stands for a canceled capture; a value that is present but empty is a separate case with
// its own row.
QCoro::Task<std::optional<QByteArray>> readyShot(std::optional<QByteArray> value)
{
    co_return value;
}

QCoro::Task<SearchEngineConfig> readyEngine(SearchEngineConfig value)
{
    co_return value;
}

QCoro::Task<bool> readyBool(bool value)
{
    co_return value;
}

// Lets the log tell a missing text from an empty one: nullopt gives "translate null", an empty
// string gives "translate " with nothing after it.
QString orNull(const std::optional<QString> &value)
{
    return value.value_or(u"null"_s);
}

// Fills every action with a fake that writes one line per call into `log`.
struct Recorder
{
    // The fields down to launchable are what the fakes answer with. A test sets them before
    // running a feature, and the lambdas read them at the time of the call, not when actions() is
    // called.
    bool loggedIn = true;
    // What the fake selection read returns. It is not the selection passed in ExecuteArgs, so a
    // row can tell whether a feature used its arguments or fetched for itself.
    Items selection;
    ClipboardItems clipboardNow;
    bool clipboardStuck = false;
    bool clipboardHistoryOn = true;
    ClipboardRecord latestCopied;
    std::optional<QByteArray> screenshot;
    std::optional<RecognitionCache> cache;
    SearchEngineConfig engine{SearchEngineType::custom, u"E"_s, u"https://s.example/?q=@(q)"_s};
    bool launchable = true;
    // Lines are only ever appended, so the log holds the calls of all runs made on this recorder,
    // in order.
    QStringList log;

    // The lambdas capture this, so the recorder must stay in place and outlive the callbacks built
    // from its actions. Each call makes a new set, but all sets write to the same log.
    features::FeatureActions actions()
    {
        features::FeatureActions a;
        a.goNamed = [this](const QString &route, const QMap<QString, QString> &parameters) {
            // A QMap is walked in key order, so the parameters appear sorted by name, however the
            // feature inserted them: imageBase64, then imageMime, then imageName. Without
            // parameters the line is just "go " and the route, and an empty value still shows as
            // "text=".
            QStringList line{u"go "_s + route};
            for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
                line << it.key() + u'=' + it.value();
            log << line.join(u' ');
        };
        a.switchWindowShowAndFocus = [this] {
            log << u"switch"_s;
        };
        a.windowShowAndFocus = [this] {
            log << u"show"_s;
        };
        a.runZephora = [this] {
            log << u"zephora"_s;
        };
        // Writes no line, so the expected lists don't have to mention the login check. Only its
        // effect, autoLogin, is visible.
        a.isLoggedIn = [this] {
            return loggedIn;
        };
        a.autoLogin = [this] {
            log << u"autoLogin"_s;
        };
        a.getScreenSelectedTextOrClipboardText = [this] {
            log << u"fetch"_s;
            return readyItems(selection);
        };
        a.checkClipboardContentType = [this] {
            log << u"readClipboard"_s;
            // The stuck variant resumes long after the caller has given up; the other one is
            // finished at once.
            return clipboardStuck ? stuckClipboard() : readyClipboard(clipboardNow);
        };
        a.latestClipboardContent = [this] {
            log << u"latest"_s;
            return latestCopied;
        };
        // Only the clipboard history's switch can be turned off here; other keys count as enabled.
        // Like the login check, the question is not logged.
        a.isFeatureEnabled = [this](FeatureKey key) {
            return key == FeatureKey::clipboardHistory ? clipboardHistoryOn : true;
        };
        a.takeScreenshot = [this] {
            log << u"screenshot"_s;
            return readyShot(screenshot);
        };
        a.handleTranslate = [this](std::optional<QString> value) {
            log << u"translate "_s + orNull(value);
        };
        a.handleImageTranslate = [this](QByteArray bytes) {
            // Test images are short ASCII strings, not real image data, so the bytes can be
            // printed as they are and show which image was chosen.
            log << u"translateImage "_s + QString::fromLatin1(bytes);
        };
        a.handlePolish = [this](const QString &value) {
            log << u"polish "_s + value;
        };
        a.handleExplain = [this](const QString &value) {
            log << u"explain "_s + value;
        };
        a.showPolishMainMode = [this](MainMode mode) {
            log << u"mode "_s + models::toString(mode);
        };
        // The version is the run number from ExecuteArgs. It is logged as "v=7", or "v=null" when
        // the feature passed none on, so the rows can check that it isn't lost on the way.
        a.recognizeWithImageCached = [this](QByteArray bytes, std::optional<qint64> version) {
            log << u"recognize "_s + QString::fromLatin1(bytes) + u" v="_s
                            + (version ? QString::number(*version) : u"null"_s);
        };
        a.generateQrCode = [this](const QString &value) {
            log << u"qrGenerate "_s + value;
        };
        a.recognizeQrCodeCached = [this](QByteArray bytes, std::optional<qint64> version) {
            log << u"qrRecognize "_s + QString::fromLatin1(bytes) + u" v="_s
                            + (version ? QString::number(*version) : u"null"_s);
        };
        // Answers with the same cache for whatever version is asked. The logged number is
        // therefore the only check that the right run was looked up.
        a.recognitionCache = [this](std::optional<qint64> version) {
            log << u"cache v="_s + (version ? QString::number(*version) : u"null"_s);
            return cache;
        };
        a.useCachedRecognition = [this](const QString &value) {
            log << u"cached "_s + value;
        };
        a.getQuickSearchEngine = [this] {
            log << u"engine"_s;
            return readyEngine(engine);
        };
        a.canLaunchUrl = [this](QUrl url) {
            // FullyEncoded keeps a space as %20 in the log, so the expected addresses show the
            // encoded form that is really opened.
            log << u"canLaunch "_s + url.toString(QUrl::FullyEncoded);
            return readyBool(launchable);
        };
        a.launchUrl = [this](QUrl url) {
            log << u"launch "_s + url.toString(QUrl::FullyEncoded);
            return readyBool(true);
        };
        return a;
    }

    // Makes new callbacks for one call and blocks until the coroutine ends, so the callbacks
    // outlive their task. It returns the whole log, so a second run on the same recorder would
    // also return the first run's lines. Tests that need several calls on one callbacks object
    // build it themselves.
    QStringList run(FeatureKey key, features::ExecuteArgs args = {})
    {
        features::FeatureCallbacks callbacks(actions(), marked);
        QCoro::waitFor(callbacks.execute(key, std::move(args)));
        return log;
    }
};

// The features expected to stop at the login check; signedOutStartsAutoLoginAndStops makes one row
// from each.
const QList<FeatureKey> kEngineFeatures = {
        FeatureKey::screenText, FeatureKey::clipboard,           FeatureKey::polish,
        FeatureKey::explain,    FeatureKey::screenshotTranslate, FeatureKey::imageTextRecognition};

QList<FeatureKey> allKeys()
{
    // Built from the indexes 0 to kCount - 1, so a new feature joins the tests that loop over all
    // keys without an edit here. fromIndex is dereferenced unchecked, so each index in that range
    // must name a feature.
    QList<FeatureKey> keys;
    for (int i = 0; i < feature_key::kCount; ++i)
        keys << *feature_key::fromIndex(i);
    return keys;
}

} // namespace

// The test tables keep their columns as metatypes, which these types need to be declared as. The
// macro must stand outside any namespace, so the lines come after the unnamed one closes.
Q_DECLARE_METATYPE(Items)
Q_DECLARE_METATYPE(ClipboardRecord)
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(FeatureKey)
Q_DECLARE_METATYPE(features::ExecuteArgs)

class TestFeatureCallbacks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and data row, also after a failed one. A
    // shortened time scale therefore can't leak into the next test.
    void cleanup() { intervals::setScale(1.0); }

    // Every row rates all fifteen features; the ones not listed must refuse without a label.
    void canHandleMatrix_data()
    {
        QTest::addColumn<Items>("screenTexts");
        QTest::addColumn<Items>("clipboard");
        QTest::addColumn<Expected>("expected");
        using K = FeatureKey;
        // No list at all, as opposed to items({}). The first two rows expect the same ratings for
        // both.
        const Items none;
        const QString encodedUrl = u"https://example.com/a%20b"_s;

        // The clipboard history takes no notice of the input: each row of this table expects it at
        // 3.
        QTest::newRow("nothing") << none << none << Expected{{K::clipboardHistory, rated(3)}};
        QTest::newRow("empty lists")
                << items({}) << items({}) << Expected{{K::clipboardHistory, rated(3)}};
        // A single image also changes the labels: the QR code tool offers to recognize and the
        // screenshot translation to translate an image. The other two image features keep their
        // usual name, so they have no label.
        QTest::newRow("one selected image")
                << items({image("png")}) << none
                << Expected{{K::qrCodeTool, rated(10, u"recognize_qr_code"_s)},
                            {K::screenshotTranslate, rated(10, u"image_translate"_s)},
                            {K::imageTextRecognition, rated(10)},
                            {K::imageCompress, rated(10)},
                            {K::clipboardHistory, rated(3)}};
        // Only compressing works on several images at once, so a second image removes the three
        // features that take exactly one.
        QTest::newRow("two selected images")
                << items({image("a"), image("b")}) << none
                << Expected{{K::imageCompress, rated(10)}, {K::clipboardHistory, rated(3)}};
        // The same image and the same features as in the selected case, but rated 20 instead of
        // 10, because it comes from the clipboard.
        QTest::newRow("one copied image")
                << none << items({image("png")})
                << Expected{{K::qrCodeTool, rated(20, u"recognize_qr_code"_s)},
                            {K::screenshotTranslate, rated(20, u"image_translate"_s)},
                            {K::imageTextRecognition, rated(20)},
                            {K::imageCompress, rated(20)},
                            {K::clipboardHistory, rated(3)}};
        // Text beside an image turns the input into text: none of the image features is expected,
        // though the list holds exactly one image.
        QTest::newRow("selected text and image")
                << items({text(u"hello world"_s), image("png")}) << none
                << Expected{{K::screenText, rated(10)},
                            {K::polish, rated(10)},
                            {K::explain, rated(10)},
                            {K::quickSearch, rated(10)},
                            {K::clipboardHistory, rated(3)}};
        // The escape %20 makes the URL tool offer decoding; the plain address in the next row gets
        // url_encode instead. The specialised tools are rated 40 for copied text and 30 for
        // selected text, the general ones 20 and 10. Polish refuses in both URL rows.
        QTest::newRow("copied encoded URL")
                << none << items({text(encodedUrl)})
                << Expected{{K::urlEncodeDecode, rated(40, u"url_decode"_s)},
                            {K::qrCodeTool, rated(40, u"generate_qr_code"_s)},
                            {K::clipboard, rated(20)},
                            {K::explain, rated(20)},
                            {K::quickSearch, rated(20)},
                            {K::clipboardHistory, rated(3)}};
        QTest::newRow("selected plain URL")
                << items({text(u"https://example.com/path"_s)}) << none
                << Expected{{K::urlEncodeDecode, rated(30, u"url_encode"_s)},
                            {K::qrCodeTool, rated(30, u"generate_qr_code"_s)},
                            {K::screenText, rated(10)},
                            {K::explain, rated(10)},
                            {K::quickSearch, rated(10)},
                            {K::clipboardHistory, rated(3)}};
        // The spaces around the braces must not hide the JSON. The formatter and the comparison
        // rise to 30, while the general text features stay at 10.
        QTest::newRow("selected JSON with spaces around")
                << items({text(u"  {\"a\": 1}  "_s)}) << none
                << Expected{{K::jsonFormatter, rated(30)},  {K::contentCompare, rated(30)},
                            {K::screenText, rated(10)},     {K::polish, rated(10)},
                            {K::explain, rated(10)},        {K::quickSearch, rated(10)},
                            {K::clipboardHistory, rated(3)}};
        // Valid JSON, but with no word in it to translate, polish or explain, so those three
        // refuse. The quick search still takes it.
        QTest::newRow("selected JSON without letters") << items({text(u"[1, 2]"_s)}) << none
                                                       << Expected{{K::jsonFormatter, rated(30)},
                                                                   {K::contentCompare, rated(30)},
                                                                   {K::quickSearch, rated(10)},
                                                                   {K::clipboardHistory, rated(3)}};
        // An empty selection list must not block the clipboard: the copied JSON is rated 40, as if
        // there were no selection list at all.
        QTest::newRow("copied JSON, nothing selected")
                << items({}) << items({text(u"{\"a\": 1}"_s)})
                << Expected{{K::jsonFormatter, rated(40)},  {K::contentCompare, rated(40)},
                            {K::clipboard, rated(20)},      {K::polish, rated(20)},
                            {K::explain, rated(20)},        {K::quickSearch, rated(20)},
                            {K::clipboardHistory, rated(3)}};
        // Two lines of code, not JSON: the comparison is offered at the general rating of 10, not
        // at the 30 it gets for JSON, and the formatter refuses.
        const QString code = u"def f(x):\n    return x + 1"_s;
        QTest::newRow("selected code")
                << items({text(code)}) << none
                << Expected{{K::contentCompare, rated(10)}, {K::screenText, rated(10)},
                            {K::polish, rated(10)},         {K::explain, rated(10)},
                            {K::quickSearch, rated(10)},    {K::clipboardHistory, rated(3)}};
        QTest::newRow("copied code")
                << none << items({text(code)})
                << Expected{{K::contentCompare, rated(20)}, {K::clipboard, rated(20)},
                            {K::polish, rated(20)},         {K::explain, rated(20)},
                            {K::quickSearch, rated(20)},    {K::clipboardHistory, rated(3)}};
        // A selection, even of digits only, rules out the clipboard translation.
        QTest::newRow("selected number, copied text")
                << items({text(u"42"_s)}) << items({text(u"hello world"_s)})
                << Expected{{K::polish, rated(20)},
                            {K::explain, rated(20)},
                            {K::quickSearch, rated(10)},
                            {K::clipboardHistory, rated(3)}};
        // The item exists but its text is empty, so the result must be the same as with nothing
        // selected.
        QTest::newRow("empty selected text")
                << items({text(QString())}) << none << Expected{{K::clipboardHistory, rated(3)}};
    }

    // Stops at the first feature that differs. The message is built by hand so that it names the
    // feature and shows both ratings and labels, since one row covers many features.
    void canHandleMatrix()
    {
        QFETCH(Items, screenTexts);
        QFETCH(Items, clipboard);
        QFETCH(Expected, expected);
        for (const FeatureKey key : allKeys()) {
            const CanHandleResult result = features::canHandle(key, screenTexts, clipboard, marked);
            // For a key that isn't listed, QMap::value returns a default CanHandleResult, and that
            // must equal what canHandle returns for a refusal. This is how a row checks the
            // features it doesn't mention.
            const CanHandleResult want = expected.value(key);
            if (result != want) {
                QFAIL(qPrintable(feature_key::name(key) + u": got "_s
                                 + QString::number(result.priority) + u' ' + orNull(result.label)
                                 + u", want "_s + QString::number(want.priority) + u' '
                                 + orNull(want.label)));
            }
        }
    }

    void keyUpDoesNothing_data()
    {
        QTest::addColumn<FeatureKey>("key");
        for (const FeatureKey key : allKeys())
            QTest::newRow(qPrintable(feature_key::name(key))) << key;
    }

    // The recorder and the arguments are filled with text, an image, a capture and a run number,
    // so a feature that went on despite the release would have something to work with and leave a
    // line in the log.
    void keyUpDoesNothing()
    {
        QFETCH(FeatureKey, key);
        Recorder recorder;
        recorder.selection = items({text(u"hello world"_s)});
        recorder.screenshot = QByteArray("shot");
        QCOMPARE(recorder.run(
                         key,
                         {items({text(u"x y"_s), image("i")}), std::nullopt, KeyType::keyUp, 1}),
                 QStringList());
    }

    // Three calls but two lines: the press toggles, the release does nothing, and the last call,
    // which carries no key type, toggles again. Toggling on the release as well would undo the
    // press.
    void showWindowTogglesOnceOnPressAndRelease()
    {
        Recorder recorder;
        features::FeatureCallbacks callbacks(recorder.actions(), marked);
        // The four fields are, in order, the selected items, the clipboard items, the key type and
        // the run number.
        QCoro::waitFor(callbacks.execute(FeatureKey::showWindow, {{}, {}, KeyType::keyDown, {}}));
        QCoro::waitFor(callbacks.execute(FeatureKey::showWindow, {{}, {}, KeyType::keyUp, {}}));
        QCoro::waitFor(callbacks.execute(FeatureKey::showWindow));
        QCOMPARE(recorder.log, QStringList({u"switch"_s, u"switch"_s}));
    }

    // The one-key action starts on the press only (the release is its own no-op above).
    void zephoraRunsOnPress()
    {
        // A press is required here: the "zephora from the menu" row further down passes no key
        // type and expects an empty log, unlike showWindow, which also acts without one.
        Recorder recorder;
        features::FeatureCallbacks callbacks(recorder.actions(), marked);
        QCoro::waitFor(callbacks.execute(FeatureKey::zephora, {{}, {}, KeyType::keyDown, {}}));
        QCoro::waitFor(callbacks.execute(FeatureKey::zephora, {{}, {}, KeyType::keyUp, {}}));
        QCOMPARE(recorder.log, QStringList({u"zephora"_s}));
    }

    void signedOutStartsAutoLoginAndStops_data()
    {
        QTest::addColumn<FeatureKey>("key");
        for (const FeatureKey key : kEngineFeatures)
            QTest::newRow(qPrintable(feature_key::name(key))) << key;
    }

    // Selection, clipboard, run number and capture are all supplied, so nothing but the login
    // check can stop the feature. A log with the single line autoLogin proves that the check comes
    // before any read, capture or page change.
    void signedOutStartsAutoLoginAndStops()
    {
        QFETCH(FeatureKey, key);
        Recorder recorder;
        recorder.loggedIn = false;
        recorder.screenshot = QByteArray("shot");
        QCOMPARE(recorder.run(key,
                              {items({text(u"hello world"_s), image("i")}),
                               items({text(u"copied text"_s)}), std::nullopt, 7}),
                 QStringList{u"autoLogin"_s});
    }

    // What each feature does with the given input; "fetch" marks a selection read.
    void executeOpensItsRoute_data()
    {
        // "fetched" is what a selection read would return, not what the feature is given. Where it
        // holds text but the expected list has no "fetch", the row proves that the feature didn't
        // read the selection.
        QTest::addColumn<FeatureKey>("key");
        QTest::addColumn<features::ExecuteArgs>("args");
        QTest::addColumn<Items>("fetched");
        QTest::addColumn<QStringList>("expected");
        using K = FeatureKey;
        using Args = features::ExecuteArgs;
        const Items none;
        const Items hello = items({text(u"hello world"_s)});

        // The page is opened first, then the text is handed over, and the window is shown last.
        // Other features use another order, and the rows fix the order for each.
        QTest::newRow("qr code: fetched text drawn")
                << K::qrCodeTool << Args{} << hello
                << QStringList{u"fetch"_s, u"go /qr-code"_s, u"qrGenerate hello world"_s,
                               u"show"_s};
        QTest::newRow("qr code: nothing fetched, page only")
                << K::qrCodeTool << Args{} << none
                << QStringList{u"fetch"_s, u"go /qr-code"_s, u"show"_s};
        // An image in the arguments counts as input, so no selection is fetched. The run number 7
        // must reach the recognition unchanged.
        QTest::newRow("qr code: selected image read with the run's cache")
                << K::qrCodeTool << Args{items({image("i")}), items({}), {}, 7} << none
                << QStringList{u"go /qr-code"_s, u"qrRecognize i v=7"_s, u"show"_s};
        // Kind goes before source: the copied text is drawn although the selection holds an image.
        // Between two texts, the selection would come first.
        QTest::newRow("qr code: text wins over an image, clipboard after selection")
                << K::qrCodeTool << Args{items({image("i")}), items({text(u"copied"_s)}), {}, {}}
                << none << QStringList{u"go /qr-code"_s, u"qrGenerate copied"_s, u"show"_s};
        QTest::newRow("url: selection text as parameter")
                << K::urlEncodeDecode << Args{items({image("i"), text(u"a b"_s)}), none, {}, {}}
                << none << QStringList{u"go /url-encode-decode text=a b"_s, u"show"_s};
        // With no text the parameter is left out altogether. The content comparison differs: it
        // passes "text=" with an empty value.
        QTest::newRow("url: nothing fetched, no parameter")
                << K::urlEncodeDecode << Args{} << none
                << QStringList{u"fetch"_s, u"go /url-encode-decode"_s, u"show"_s};
        // Two lists that are present but empty count as no input, so the selection is fetched just
        // as with no lists.
        QTest::newRow("url: empty lists fetch, fetched text used")
                << K::urlEncodeDecode << Args{items({}), items({}), {}, {}} << hello
                << QStringList{u"fetch"_s, u"go /url-encode-decode text=hello world"_s, u"show"_s};
        QTest::newRow("url: clipboard when selection has no text")
                << K::urlEncodeDecode
                << Args{items({image("i")}), items({text(u"c%20d"_s)}), {}, {}} << none
                << QStringList{u"go /url-encode-decode text=c%20d"_s, u"show"_s};
        // Without a key type the feature looks only at the selection it was given. It neither
        // falls back to the copied text nor fetches, though a fetch would have found "hello
        // world", and it opens the page with null.
        QTest::newRow("screen text: selection only, no fetch")
                << K::screenText << Args{none, items({text(u"copied"_s)}), {}, {}} << hello
                << QStringList{u"go /translate"_s, u"show"_s, u"translate null"_s};
        // Its hotkey hands over nothing: the selection is read, as for the other text features.
        QTest::newRow("screen text: the hotkey reads the selection")
                << K::screenText << Args{none, none, KeyType::keyDown, {}} << hello
                << QStringList{u"fetch"_s, u"go /translate"_s, u"show"_s,
                               u"translate hello world"_s};
        QTest::newRow("screen text: the hotkey with nothing selected")
                << K::screenText << Args{none, none, KeyType::keyDown, {}} << none
                << QStringList{u"fetch"_s, u"go /translate"_s, u"show"_s, u"translate null"_s};
        // The first item has empty text and is skipped, so "picked" is used and "later" ignored.
        // Since the arguments hold text, even the key press causes no fetch.
        QTest::newRow("screen text: first filled text")
                << K::screenText
                << Args{items({text(QString()), text(u"picked"_s), text(u"later"_s)}),
                        none,
                        KeyType::keyDown,
                        {}}
                << none << QStringList{u"go /translate"_s, u"show"_s, u"translate picked"_s};
        // Here the translation starts before the page is opened, the reverse of the screen text
        // rows. The selected "hello world" is ignored, and the image ahead of the copied text is
        // skipped.
        QTest::newRow("clipboard: copied text")
                << K::clipboard << Args{hello, items({image("i"), text(u"copied"_s)}), {}, 3}
                << none << QStringList{u"translate copied"_s, u"go /translate"_s, u"show"_s};
        QTest::newRow("polish: selection before clipboard")
                << K::polish << Args{items({text(u"sel text"_s)}), items({text(u"cp"_s)}), {}, {}}
                << none << QStringList{u"go /polish"_s, u"show"_s, u"polish sel text"_s};
        QTest::newRow("polish: clipboard when selection has no text")
                << K::polish << Args{items({image("i")}), items({text(u"cp text"_s)}), {}, {}}
                << none << QStringList{u"go /polish"_s, u"show"_s, u"polish cp text"_s};
        // Polish and explain don't fetch when they get nothing: the page opens in the matching
        // mode and waits for input, although a selection read would have returned text.
        QTest::newRow("polish: nothing, page on polishing")
                << K::polish << Args{} << hello
                << QStringList{u"go /polish"_s, u"show"_s, u"mode MainMode.polish"_s};
        QTest::newRow("explain: nothing, page on explaining")
                << K::explain << Args{} << hello
                << QStringList{u"go /polish"_s, u"show"_s, u"mode MainMode.explain"_s};
        QTest::newRow("explain: clipboard text")
                << K::explain << Args{none, items({text(u"word"_s)}), {}, {}} << none
                << QStringList{u"go /polish"_s, u"show"_s, u"explain word"_s};
        // A copied image is enough, so "screenshot" must not appear in the log.
        QTest::newRow("screenshot translate: copied image, no capture")
                << K::screenshotTranslate << Args{items({}), items({image("copied")}), {}, {}}
                << none << QStringList{u"go /translate"_s, u"show"_s, u"translateImage copied"_s};
        // The text item is passed over and the selected image beats the copied one. Recognition
        // starts before the page opens, and the run number goes along.
        QTest::newRow("image recognition: selected image with run number")
                << K::imageTextRecognition
                << Args{items({text(u"t"_s), image("sel")}), items({image("cp")}), {}, 9} << none
                << QStringList{u"recognize sel v=9"_s, u"go /image-text-recognition"_s, u"show"_s};
        // The fetched text appears in neither the route's parameters nor any other logged call.
        QTest::newRow("json formatter: fetch, page, window")
                << K::jsonFormatter << Args{} << hello
                << QStringList{u"fetch"_s, u"go /json-formatter"_s, u"show"_s};
        QTest::newRow("content compare: text parameter")
                << K::contentCompare << Args{none, items({text(u"left"_s)}), {}, {}} << none
                << QStringList{u"go /content-compare text=left"_s, u"show"_s};
        QTest::newRow("content compare: empty text parameter when nothing")
                << K::contentCompare << Args{} << none
                << QStringList{u"fetch"_s, u"go /content-compare text="_s, u"show"_s};
        QTest::newRow("image compress: no image")
                << K::imageCompress << Args{hello, none, {}, {}} << none
                << QStringList{u"go /image-compress"_s, u"show"_s};
        // cG5n is Base64 for the three bytes "png". The name is the last part of the file's path,
        // while the type is image/png even though the file ends in .jpg.
        QTest::newRow("image compress: one image with file name")
                << K::imageCompress
                << Args{items({text(u"t"_s), image("png", u"/tmp/pic.jpg"_s)}), none, {}, {}}
                << none
                << QStringList{u"go /image-compress imageBase64=cG5n imageMime=image/png "
                               u"imageName=pic.jpg"_s,
                               u"show"_s};
        // Without a file there is no name to take, so a fixed one is used. The empty selection
        // list lets the copied image through.
        QTest::newRow("image compress: one image without file, from the clipboard list")
                << K::imageCompress << Args{items({}), items({image("png")}), {}, {}} << none
                << QStringList{u"go /image-compress imageBase64=cG5n imageMime=image/png "
                               u"imageName=from_clipboard.png"_s,
                               u"show"_s};
        // An image item without bytes counts as no image, so the page opens without parameters.
        QTest::newRow("image compress: one image without bytes")
                << K::imageCompress << Args{items({image(QByteArray())}), none, {}, {}} << none
                << QStringList{u"go /image-compress"_s, u"show"_s};
        // Several images travel as one JSON list instead of three parameters. The name made up for
        // the image without a file uses its position counted from zero, so the second one becomes
        // image_1.png. The list is compared as text, so key order and the absence of spaces matter
        // too.
        QTest::newRow("image compress: three images, the second without file")
                << K::imageCompress
                << Args{none,
                        items({image("a", u"/x/one.png"_s), image("b"),
                               image("c", u"/y/three.png"_s)}),
                        {},
                        {}}
                << none
                << QStringList{
                           uR"(go /image-compress imageList=[{"name":"one.png","type":"image/png","data":"YQ=="},{"name":"image_1.png","type":"image/png","data":"Yg=="},{"name":"three.png","type":"image/png","data":"Yw=="}])"_s,
                           u"show"_s};
        QTest::newRow("clipboard history: page, window")
                << K::clipboardHistory << Args{hello, none, {}, {}} << none
                << QStringList{u"go /clipboard-history"_s, u"show"_s};
        // executeOpensItsRoute sets a template with two placeholders, and both must be filled. "a
        // b" becomes a%20b in each place.
        QTest::newRow("quick search: placeholder twice, space encoded")
                << K::quickSearch << Args{items({text(u"a b"_s)}), none, {}, {}} << none
                << QStringList{u"engine"_s, u"canLaunch https://s.example/?q=a%20b&r=a%20b"_s,
                               u"launch https://s.example/?q=a%20b&r=a%20b"_s};
        // The fetched item is an image, so there is no text to search for. The run ends before the
        // search engine is even asked for.
        QTest::newRow("quick search: nothing to search")
                << K::quickSearch << Args{} << items({image("i")}) << QStringList{u"fetch"_s};
        QTest::newRow("zephora from the menu: nothing")
                << K::zephora << Args{} << hello << QStringList();
    }

    // Each row gets a new recorder, so no log lines carry over between rows.
    void executeOpensItsRoute()
    {
        QFETCH(FeatureKey, key);
        QFETCH(features::ExecuteArgs, args);
        QFETCH(Items, fetched);
        QFETCH(QStringList, expected);
        Recorder recorder;
        recorder.selection = fetched;
        recorder.engine.urlTemplate = u"https://s.example/?q=@(q)&r=@(q)"_s;
        QCOMPARE(recorder.run(key, args), expected);
    }

    // Without copied text in the arguments: the clipboard history's latest contents while that
    // feature is on (it outlives the program that copied), else a read of the clipboard now.
    void clipboardTranslationWithoutCopiedText_data()
    {
        QTest::addColumn<bool>("historyOn");
        QTest::addColumn<ClipboardRecord>("latest");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("history holds text")
                << true << text(u"kept"_s)
                << QStringList{u"latest"_s, u"translate kept"_s, u"go /translate"_s, u"show"_s};
        // An image as the latest entry means there is no text to translate. The feature then goes
        // on with null and doesn't fall back to reading the clipboard.
        QTest::newRow("history holds an image")
                << true << image("i")
                << QStringList{u"latest"_s, u"translate null"_s, u"go /translate"_s, u"show"_s};
        QTest::newRow("history holds nothing")
                << true << ClipboardRecord()
                << QStringList{u"latest"_s, u"translate null"_s, u"go /translate"_s, u"show"_s};
        // The history still holds "kept", but with the feature off it must not be asked: "latest"
        // is missing from the log and the text comes from the direct read.
        QTest::newRow("history off") << false << text(u"kept"_s)
                                     << QStringList{u"readClipboard"_s, u"translate read now"_s,
                                                    u"go /translate"_s, u"show"_s};
    }
    void clipboardTranslationWithoutCopiedText()
    {
        QFETCH(bool, historyOn);
        QFETCH(ClipboardRecord, latest);
        QFETCH(QStringList, expected);
        Recorder recorder;
        recorder.clipboardHistoryOn = historyOn;
        recorder.latestCopied = latest;
        // The image stands first so that the direct read has to look for the first text, not just
        // take the first item.
        recorder.clipboardNow = {image("i"), text(u"read now"_s)};
        // The arguments do hold a copied image, which shows that a clipboard list without text
        // leads to the same search as no list.
        QCOMPARE(recorder.run(FeatureKey::clipboard, {items({}), items({image("i")}), {}, {}}),
                 expected);
    }

    void clipboardTranslationGivesUpOnAStuckClipboard()
    {
        intervals::setScale(0.01); // 600 ms limit → 6 ms, the stuck read answers after 600 ms
        // Must exist before the run, since it can only collect messages that are written while it
        // is there.
        MessageCapture capture;
        Recorder recorder;
        recorder.clipboardHistoryOn = false;
        recorder.clipboardStuck = true;
        // The counter is shared by the whole program, so the test compares with its value before
        // the run rather than with a fixed number.
        const int answeredBefore = s_stuckReadsAnswered;
        // The run comes back after the time limit, not after the read. Null is translated and the
        // page is still shown, so a blocked clipboard doesn't stop the feature.
        QCOMPARE(recorder.run(FeatureKey::clipboard),
                 QStringList(
                         {u"readClipboard"_s, u"translate null"_s, u"go /translate"_s, u"show"_s}));
        // The timeout must be reported exactly once.
        QCOMPARE(capture.startingWith(u"🟡 获取剪贴板内容超时"_s).size(), 1);
        // The late answer is dropped; wait for it so that its frame is not left behind.
        QTRY_COMPARE_WITH_TIMEOUT(s_stuckReadsAnswered, answeredBefore + 1,
                                  testsupport::kLoadedMachineWaitMs);
    }

    void screenshotFeaturesCaptureWithoutAnImage_data()
    {
        QTest::addColumn<FeatureKey>("key");
        QTest::addColumn<std::optional<QByteArray>>("shot");
        QTest::addColumn<QStringList>("expected");
        // A canceled capture leaves no trace but the attempt itself: no page is opened and the
        // window isn't shown.
        const QStringList canceled{u"screenshot"_s};
        QTest::newRow("translate")
                << FeatureKey::screenshotTranslate << std::optional<QByteArray>("shot")
                << QStringList{u"screenshot"_s, u"go /translate"_s, u"show"_s,
                               u"translateImage shot"_s};
        QTest::newRow("translate canceled")
                << FeatureKey::screenshotTranslate << std::optional<QByteArray>() << canceled;
        // The optional holds a value here, but an empty one. It must end the run just like
        // nullopt, so checking only for a value would not be enough.
        QTest::newRow("translate empty capture")
                << FeatureKey::screenshotTranslate << std::optional<QByteArray>("") << canceled;
        // The arguments carry no run number, so the recognition of the new capture is logged with
        // v=null.
        QTest::newRow("recognition")
                << FeatureKey::imageTextRecognition << std::optional<QByteArray>("shot")
                << QStringList{u"screenshot"_s, u"recognize shot v=null"_s,
                               u"go /image-text-recognition"_s, u"show"_s};
        QTest::newRow("recognition canceled")
                << FeatureKey::imageTextRecognition << std::optional<QByteArray>() << canceled;
    }

    void screenshotFeaturesCaptureWithoutAnImage()
    {
        QFETCH(FeatureKey, key);
        QFETCH(std::optional<QByteArray>, shot);
        QFETCH(QStringList, expected);
        Recorder recorder;
        recorder.screenshot = shot;
        // Text only, and an image item without bytes: neither is an image to use.
        QCOMPARE(recorder.run(key, {items({text(u"t"_s), image(QByteArray())}), none(), {}, {}}),
                 expected);
    }

    void imageTranslationReusesTheRunsRecognition_data()
    {
        QTest::addColumn<std::optional<qint64>>("version");
        QTest::addColumn<std::optional<bool>>("success");
        QTest::addColumn<QStringList>("expected");
        const QStringList translate{u"go /translate"_s, u"show"_s, u"translateImage img"_s};
        // The cached text is taken over before the page opens, which spares a second recognition.
        // The image itself is still sent for translation.
        QTest::newRow("cached success")
                << std::optional<qint64>(4) << std::optional<bool>(true)
                << QStringList{u"cache v=4"_s, u"cached found"_s} + translate;
        // The cache holds the text "found" in this row too, but it is marked as failed, so it is
        // looked up and then not used.
        QTest::newRow("cached failure") << std::optional<qint64>(4) << std::optional<bool>(false)
                                        << QStringList{u"cache v=4"_s} + translate;
        // Without a run number there is nothing to look up: the cache isn't asked, though the
        // recorder would return a successful one.
        QTest::newRow("no run number")
                << std::optional<qint64>() << std::optional<bool>(true) << translate;
    }

    void imageTranslationReusesTheRunsRecognition()
    {
        QFETCH(std::optional<qint64>, version);
        QFETCH(std::optional<bool>, success);
        QFETCH(QStringList, expected);
        Recorder recorder;
        RecognitionCache cache;
        cache.imageOcr = u"found"_s;
        cache.imageOcrSuccess = success;
        recorder.cache = cache;
        QCOMPARE(recorder.run(FeatureKey::screenshotTranslate,
                              {none(), items({image("img")}), {}, version}),
                 expected);
    }

    // When the system can't open the address, the run stops after canLaunch: no "launch" line
    // follows, and one message names the full address.
    void quickSearchReportsAnUnopenableUrl()
    {
        MessageCapture capture;
        Recorder recorder;
        recorder.launchable = false;
        QCOMPARE(recorder.run(FeatureKey::quickSearch, {items({text(u"q"_s)}), none(), {}, {}}),
                 QStringList({u"engine"_s, u"canLaunch https://s.example/?q=q"_s}));
        QCOMPARE(capture.startingWith(u"无法打开URL: https://s.example/?q=q"_s).size(), 1);
    }

    // Only web search addresses are opened, whatever the stored template says.
    void quickSearchOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("scheme"); // empty: opened
        QTest::newRow("https") << u"https://s.example/?q=@(q)"_s << QString();
        // The scheme must be matched whatever its case; QUrl turns it into lower case when it
        // parses the address.
        QTest::newRow("upper-case http") << u"HTTP://s.example/@(q)"_s << QString();
        QTest::newRow("file") << u"file:///home/user/@(q)"_s << u"file"_s;
        QTest::newRow("ftp") << u"ftp://s.example/@(q)"_s << u"ftp"_s;
        QTest::newRow("custom scheme") << u"tavolune-open:@(q)"_s << u"tavolune-open"_s;
        // The right scheme alone is not enough, as a web address also needs a host. The column
        // says "https" because the refusal message names the scheme it found.
        QTest::newRow("https without host") << u"https:///@(q)"_s << u"https"_s;
    }
    void quickSearchOpensOnlyWebAddresses()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, scheme);
        MessageCapture capture;
        Recorder recorder;
        recorder.engine.urlTemplate = urlTemplate;
        const QStringList log =
                recorder.run(FeatureKey::quickSearch, {items({text(u"../etc"_s)}), none(), {}, {}});
        if (scheme.isEmpty()) {
            // The three lines are engine, canLaunch and launch. Only the last is checked by its
            // start, since the address differs between the rows.
            QCOMPARE(log.size(), 3);
            QVERIFY2(log.last().startsWith(u"launch "_s), qPrintable(log.join(u'|')));
        } else {
            // The address is refused before the system is asked about it, so not even canLaunch is
            // logged.
            QCOMPARE(log, QStringList{u"engine"_s});
            QCOMPARE(
                    capture.startingWith(u"打开搜索URL失败: not a web address: "_s + scheme).size(),
                    1);
        }
    }

    void openShowsThePage_data()
    {
        QTest::addColumn<FeatureKey>("key");
        QTest::addColumn<bool>("hasOpen");
        QTest::addColumn<QStringList>("expected");
        using K = FeatureKey;
        // Opening a page means two calls: go to the route without parameters, then show the
        // window.
        const auto page = [](const QString &route) {
            return QStringList{u"go "_s + route, u"show"_s};
        };
        // Three groups: features that open a page, features that have an open action which logs
        // nothing here, and showWindow and zephora, which have none. A new feature must be added
        // by hand, as this table doesn't use allKeys().
        const QList<std::tuple<K, bool, QStringList>> rows = {
                {K::qrCodeTool, true, page(u"/qr-code"_s)},
                {K::urlEncodeDecode, true, page(u"/url-encode-decode"_s)},
                {K::screenshotTranslate, true, page(u"/translate"_s)},
                {K::imageTextRecognition, true, page(u"/image-text-recognition"_s)},
                {K::contentCompare, true, page(u"/content-compare"_s)},
                {K::imageCompress, true, page(u"/image-compress"_s)},
                {K::clipboardHistory, true, page(u"/clipboard-history"_s)},
                {K::screenText, true, {}},
                {K::clipboard, true, {}},
                {K::polish, true, {}},
                {K::explain, true, {}},
                {K::jsonFormatter, true, {}},
                {K::quickSearch, true, {}},
                {K::showWindow, false, {}},
                {K::zephora, false, {}},
        };
        for (const auto &[key, has, expected] : rows)
            QTest::newRow(qPrintable(feature_key::name(key))) << key << has << expected;
    }

    void openShowsThePage()
    {
        QFETCH(FeatureKey, key);
        QFETCH(bool, hasOpen);
        QFETCH(QStringList, expected);
        QCOMPARE(features::FeatureCallbacks::hasOpen(key), hasOpen);
        Recorder recorder;
        features::FeatureCallbacks callbacks(recorder.actions(), marked);
        // Called for the two features without an open action as well, where it must do nothing.
        // There is no task to wait for, so the log can be compared right away.
        callbacks.open(key);
        QCOMPARE(recorder.log, expected);
    }

private:
    // Short for "no list" in the test functions. The tables that declare a local constant of the
    // same name hide it.
    static Items none() { return std::nullopt; }
};
TAVOLUNE_TEST(TestFeatureCallbacks)

// The actions as the root binds them, over the real state holders.
class TestFeatureActionBindings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundActionsReachTheHolders()
    {
        // Declared first, so it is destroyed last: the holders below are built on its services,
        // database and clock. If it isn't ready, the test stops before any of them is made.
        PolishWorkspaceFixture f;
        QVERIFY(f.ready);
        RecognitionCacheManager caches(f.clock);
        UserInfoProvider user(f.services.apiClient(), f.settingDb);
        TranslateManagerProvider translate(f.services, f.engines, f.settings, f.settingDb,
                                           f.prompts);
        PolishManagerProvider polish(f.services, f.engines, f.settings, f.settingDb, f.prompts);
        ImageRecognitionProvider recognition(f.services, f.engines, f.settings, f.settingDb,
                                             f.prompts, caches, f.clock);
        auto desktop = std::make_shared<FakeClipboard>();
        // Copies the shared pointer, so the manager, the history and the test all work with the
        // same fake. Calling setEntries on it later changes what they read.
        const auto source = [desktop]() -> std::shared_ptr<Clipboard> {
            return desktop;
        };
        ClipboardManager clipboard(source);
        FeatureManager registry(f.settingDb, marked);
        QCoro::waitFor(registry.initFeatures());
        // The database getter returns null, so whatever the history remembers in this test is kept
        // in memory.
        ClipboardHistoryProvider history(
                clipboard, source, [] { return false; },
                []() -> ClipboardDatabase * { return nullptr; });
        // Neither the registry nor the history is passed in, yet the checks below expect the
        // actions to follow the switch of the one and the latest entry of the other.
        const features::FeatureActions actions = features::bindFeatureActions(
                user, translate, polish, recognition, caches, clipboard, f.settingDb, f.settings);

        // What the one-key action recognised in its capture counts as a successful recognition.
        actions.useCachedRecognition(u"cached text"_s);
        QCOMPARE(recognition.isSuccess(), std::optional<bool>(true));
        QCOMPARE(recognition.recognizedText(), std::optional<QString>(u"cached text"_s));

        // The clipboard translation asks the registry's switch and the history's memory.
        QVERIFY(actions.isFeatureEnabled(FeatureKey::clipboardHistory));
        registry.toggleFeatureEnabled(FeatureKey::clipboardHistory, false);
        QVERIFY(!actions.isFeatureEnabled(FeatureKey::clipboardHistory));
        // Nothing has been read yet, so the latest entry must be null. This shows that the value
        // found further down comes from the check of the clipboard in between.
        QVERIFY(!actions.latestClipboardContent());
        desktop->setEntries({FakeClipboard::Entry{u"copied"_s, {}, {}, false}});
        // The check must report true for the new entry. The feature's switch was turned off above,
        // and the entry is still remembered.
        QVERIFY(QCoro::waitFor(history.checkClipboard(false)));
        desktop->setEntries({}); // the copying program has gone
        // The fake is empty by now, so "copied" can only come from the history's memory and not
        // from a new read.
        const ClipboardRecord latest = actions.latestClipboardContent();
        QVERIFY(latest);
        QCOMPARE(latest->text, std::optional<QString>(u"copied"_s));
        // Waits for the save while the registry and the database still exist, since both go away
        // at the end of this function.
        QCoro::waitFor(registry.saveFeatureConfig());
    }
};
TAVOLUNE_TEST(TestFeatureActionBindings)

#include "tst_settings_feature_callbacks.moc"
