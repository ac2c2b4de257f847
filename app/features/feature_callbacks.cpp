/*
 * Rates how well each feature fits the selected and copied items, and runs the one that is chosen.
 * For a rating, canHandle tries a feature's rules in order and answers with the first that holds.
 * For a run, execute dispatches on the key; the feature's coroutine picks its input from the
 * arguments, may read the selection or take a screenshot if there is none, then navigates, shows
 * the window and starts the work through FeatureActions. Both paths use the same item predicates,
 * so they agree on what counts as filled text or an image. The actions must be filled in before
 * either a run or open.
 */
#include "features/feature_callbacks.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/with_timeout.h"
#include "desktop/helper.h"
#include "providers/polish_manager_provider.h"
#include "providers/translate_manager_provider.h"
#include "utils/local_html_jabridge.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace features {

namespace {

using Items = std::optional<ClipboardItems>;
using Predicate = bool (*)(const ClipboardContentType &);

// Longest wait for the direct clipboard read in clipboard(); a read that takes longer counts as
// empty.
constexpr std::chrono::milliseconds kClipboardReadLimit = 600ms;

bool isText(const ClipboardContentType &item)
{
    return item.contentType == ContentType::text;
}

bool isImage(const ClipboardContentType &item)
{
    return item.contentType == ContentType::image;
}

// Guarantees that item.text can be dereferenced, which the predicates built on it rely on. Only
// the length is checked, so a text of blanks passes.
bool isFilledText(const ClipboardContentType &item)
{
    return isText(item) && item.text && !item.text->isEmpty();
}

// An absent text is judged as an empty string, unlike isFilledUrl, which rejects it before the URL
// test.
bool isUrlText(const ClipboardContentType &item)
{
    return isText(item) && Helper::isUrl(item.text.value_or(QString()));
}

bool isFilledUrl(const ClipboardContentType &item)
{
    return isFilledText(item) && Helper::isUrl(*item.text);
}

// Narrower than isFilledUrl: whatever passes here passes there too, which fixes the order of their
// rules.
bool isEncodedUrl(const ClipboardContentType &item)
{
    return isFilledUrl(item) && Helper::isEncodedUrl(*item.text);
}

// Trimmed first, so white space around a copied JSON text does not affect the verdict.
bool isJsonText(const ClipboardContentType &item)
{
    return isText(item) && Helper::isJson(Helper::trimmed(item.text.value_or(QString())));
}

// Judges the text without its surrounding white space, whereas isCode takes it as it stands.
bool isTrimmedCode(const ClipboardContentType &item)
{
    return isText(item) && Helper::isCode(Helper::trimmed(item.text.value_or(QString())));
}

bool isCode(const ClipboardContentType &item)
{
    return isText(item) && Helper::isCode(item.text.value_or(QString()));
}

// The translation holder's own check has the last word, so a text it calls invalid never earns
// this feature a rating.
bool isTranslatable(const ClipboardContentType &item)
{
    return isFilledText(item) && TranslateManagerProvider::checkTranslateTextIsValid(*item.text);
}

bool isPolishable(const ClipboardContentType &item)
{
    return isFilledText(item) && PolishManagerProvider::checkPolishTextIsValid(*item.text);
}

bool isExplainable(const ClipboardContentType &item)
{
    return isFilledText(item) && PolishManagerProvider::checkExplainTextIsValid(*item.text);
}

// A test on an absent list never holds.
bool anyOf(const Items &items, Predicate test)
{
    // Null records are skipped, and an empty list gives false.
    return items && std::ranges::any_of(*items, [test](const ClipboardRecord &item) {
               return item && test(*item);
           });
}

// Exactly one item: an image next to a text, or two images, fails. The size test also has to come
// before first(), which needs a non-empty list.
bool isSingleImage(const Items &items)
{
    return items && items->size() == 1 && items->first() && isImage(*items->first());
}

bool allImages(const Items &items)
{
    // The emptiness test is needed because all_of holds for an empty list.
    return items && !items->isEmpty()
            && std::ranges::all_of(
                    *items, [](const ClipboardRecord &item) { return item && isImage(*item); });
}

// Looks at the size alone, so a list of nothing but null records still counts as having items.
bool hasItems(const Items &items)
{
    return items && !items->isEmpty();
}

// Null when the list is absent or nothing matches; textOf and imageBytesOf accept that null, so
// calls can be nested without a check.
ClipboardRecord firstOf(const Items &items, Predicate test)
{
    if (!items)
        return nullptr;
    for (const ClipboardRecord &item : *items) {
        if (item && test(*item))
            return item;
    }
    return nullptr;
}

// The first matching item of the selection, else of the clipboard.
ClipboardRecord firstOf(const ExecuteArgs &args, Predicate test)
{
    // The test decides, not the mere presence of a selection: with a text selected and an image
    // copied, a search for an image passes over the selection and returns the copied one.
    if (ClipboardRecord item = firstOf(args.screenTexts, test))
        return item;
    return firstOf(args.clipboard, test);
}

std::optional<QString> textOf(const ClipboardRecord &item)
{
    return item ? item->text : std::nullopt;
}

// No record, no bytes and empty bytes all become none, so callers have a single case to check.
std::optional<QByteArray> imageBytesOf(const ClipboardRecord &item)
{
    if (!item || !item->imageBytes || item->imageBytes->isEmpty())
        return std::nullopt;
    return item->imageBytes;
}

// The file name a page shows for an image, or `fallback` without a file reference.
QString imageName(const ClipboardContentType &item, const QString &fallback)
{
    // A reference that yields an empty name gets the fallback as well.
    const QString name = item.fileUri ? item.fileUri->fileName() : QString();
    return name.isEmpty() ? fallback : name;
}

// For log lines: the word null tells an absent text from an empty one.
QString printable(const std::optional<QString> &text)
{
    return text.value_or(u"null"_s);
}

// Exactly one of the two function pointers must be set, because canHandle calls listTest unchecked
// when test is null. Build rules with `some` or `whole`, which see to that.
struct Rule
{
    Predicate test = nullptr;
    bool (*listTest)(const Items &) = nullptr; // used when test is null
    bool onSelection = true;
    // With 0 a matching rule works as a veto: it ends the search before later rules can give a
    // rating.
    qint64 priority = 0;
    const char16_t *label = nullptr;
};

// The rule holds as soon as one item of the list passes.
constexpr Rule some(Predicate test, bool onSelection, qint64 priority,
                    const char16_t *label = nullptr)
{
    return Rule{test, nullptr, onSelection, priority, label};
}

// The test receives the list as it is, so it must cope with an absent one.
constexpr Rule whole(bool (*listTest)(const Items &), bool onSelection, qint64 priority,
                     const char16_t *label = nullptr)
{
    return Rule{nullptr, listTest, onSelection, priority, label};
}

// Values for Rule::onSelection: S tests the selection, C the clipboard.
constexpr bool S = true;
constexpr bool C = false;

// The tests of each feature in the order they are tried; the first that holds decides.
QList<Rule> rulesOf(FeatureKey key)
{
    using K = FeatureKey;
    switch (key) {
    // Without rules the rating is a default CanHandleResult. clipboardHistory does not get this
    // far, as canHandle answers for it beforehand.
    case K::showWindow:
    case K::zephora:
    case K::clipboardHistory:
        return {};
    case K::qrCodeTool:
        // Position outranks priority: one selected image together with a copied URL gives 10 and
        // the recognise label, and the 40 of the last rule is not reached.
        return {whole(isSingleImage, S, 10, u"recognize_qr_code"),
                some(isUrlText, S, 30, u"generate_qr_code"),
                whole(isSingleImage, C, 20, u"recognize_qr_code"),
                some(isUrlText, C, 40, u"generate_qr_code")};
    case K::urlEncodeDecode:
        // The encoded test has to precede the plain one for the same list. As an encoded URL is
        // also a filled URL, the other order would never offer decoding.
        return {some(isEncodedUrl, S, 30, u"url_decode"), some(isFilledUrl, S, 30, u"url_encode"),
                some(isEncodedUrl, C, 40, u"url_decode"), some(isFilledUrl, C, 40, u"url_encode")};
    case K::screenText:
        return {some(isTranslatable, S, 10)};
    case K::clipboard:
        // Anything selected rules the clipboard translation out.
        return {whole(hasItems, S, 0), some(isFilledText, C, 20)};
    case K::polish:
        return {some(isPolishable, S, 10), some(isPolishable, C, 20)};
    case K::explain:
        return {some(isExplainable, S, 10), some(isExplainable, C, 20)};
    case K::screenshotTranslate:
        return {whole(isSingleImage, S, 10, u"image_translate"),
                whole(isSingleImage, C, 20, u"image_translate")};
    case K::imageTextRecognition:
        return {whole(isSingleImage, S, 10), whole(isSingleImage, C, 20)};
    case K::jsonFormatter:
        return {some(isJsonText, S, 30), some(isJsonText, C, 40)};
    case K::contentCompare:
        // JSON is tried before code within each list, but the selection goes first as a whole:
        // selected code gives 10 even if the clipboard holds JSON worth 40.
        return {some(isJsonText, S, 30), some(isTrimmedCode, S, 10), some(isJsonText, C, 40),
                some(isCode, C, 20)};
    case K::imageCompress:
        // Unlike the features that need a single image, this one takes several, provided nothing
        // else is among them.
        return {whole(allImages, S, 10), whole(allImages, C, 20)};
    case K::quickSearch:
        return {some(isFilledText, S, 10), some(isFilledText, C, 20)};
    }
    return {};
}

} // namespace

// Returns the first rule that holds, not the highest priority, so reordering rulesOf changes
// ratings.
CanHandleResult canHandle(FeatureKey key, const Items &screenTexts, const Items &clipboard,
                          const Translate &translate)
{
    if (key == FeatureKey::clipboardHistory)
        return CanHandleResult{3, std::nullopt}; // the fallback for any content
    for (const Rule &rule : rulesOf(key)) {
        const Items &items = rule.onSelection ? screenTexts : clipboard;
        const bool holds = rule.test ? anyOf(items, rule.test) : rule.listTest(items);
        if (!holds)
            continue;
        CanHandleResult result{rule.priority, std::nullopt};
        // A veto gets no label, and its key is not looked up.
        if (rule.label && rule.priority > 0)
            result.label = translate(QString::fromUtf16(rule.label));
        return result;
    }
    return {};
}

// The latest object built becomes the shared instance, replacing an earlier one.
FeatureCallbacks::FeatureCallbacks(FeatureActions actions, Translate translate)
    : m_actions(std::move(actions))
    , m_translate(std::move(translate))
{
    s_instance = this;
}

// Clears the pointer only if it still refers to this object, so destroying an older one leaves a
// newer registration in place.
FeatureCallbacks::~FeatureCallbacks()
{
    if (s_instance == this)
        s_instance = nullptr;
}

// Valid only between construction and destruction. The assertion disappears when Qt is built into
// a program with QT_NO_DEBUG, so callers have to ensure the object exists.
FeatureCallbacks &FeatureCallbacks::instance()
{
    Q_ASSERT_X(s_instance, "FeatureCallbacks", "created by the root");
    return *s_instance;
}

CanHandleResult FeatureCallbacks::canHandle(FeatureKey key, const Items &screenTexts,
                                            const Items &clipboard) const
{
    return features::canHandle(key, screenTexts, clipboard, m_translate);
}

// The arguments are taken by value, so the coroutine frame owns the lists while it is suspended.
// This object must outlive each started task, as the steps after a suspension still use m_actions.
QCoro::Task<> FeatureCallbacks::execute(FeatureKey key, ExecuteArgs args)
{
    // Hotkeys report the press and the release; only the press runs a feature.
    if (args.keyType == KeyType::keyUp)
        co_return;

    using K = FeatureKey;
    switch (key) {
    case K::showWindow:
        m_actions.switchWindowShowAndFocus();
        co_return;
    case K::zephora:
        // Only its own hotkey starts it: a menu row or the action itself must not re-enter it.
        if (args.keyType == KeyType::keyDown && m_actions.runZephora)
            m_actions.runZephora();
        co_return;
    case K::qrCodeTool:
        co_await qrCodeTool(std::move(args));
        co_return;
    case K::urlEncodeDecode:
        co_await urlEncodeDecode(std::move(args));
        co_return;
    case K::screenText:
        co_await screenText(std::move(args));
        co_return;
    case K::clipboard:
        co_await clipboard(std::move(args));
        co_return;
    // Both open the same page; the key is passed along to select the mode and the handler.
    case K::polish:
    case K::explain:
        co_await polishOrExplain(key, std::move(args));
        co_return;
    case K::screenshotTranslate:
        co_await screenshotTranslate(std::move(args));
        co_return;
    case K::imageTextRecognition:
        co_await imageTextRecognition(std::move(args));
        co_return;
    case K::jsonFormatter: {
        // The page takes its text from the bus once it is open.
        auto fetching = fetch(std::move(args));
        args = co_await std::move(fetching);
        const std::optional<QString> text = textOf(firstOf(args, isFilledText));
        showPage(u"/json-formatter"_s);
        // Published even without text, as an invalid QVariant, so subscribers hear of each run.
        localHtmlJabridge().publish(JabridgeEventType::pageUpdate,
                                    text ? QVariant(*text) : QVariant());
        co_return;
    }
    case K::contentCompare:
        co_await contentCompare(std::move(args));
        co_return;
    case K::imageCompress:
        co_await imageCompress(std::move(args));
        co_return;
    case K::clipboardHistory:
        showPage(u"/clipboard-history"_s);
        co_return;
    case K::quickSearch:
        co_await quickSearch(std::move(args));
        co_return;
    }
}

// True does not promise that open shows something: for keys such as screenText it returns without
// effect.
bool FeatureCallbacks::hasOpen(FeatureKey key)
{
    return key != FeatureKey::showWindow && key != FeatureKey::zephora;
}

// Navigates and shows the window, nothing more: no selection is read, no sign-in is checked and no
// work is started.
void FeatureCallbacks::open(FeatureKey key)
{
    using K = FeatureKey;
    QString route;
    switch (key) {
    case K::qrCodeTool:
        route = u"/qr-code"_s;
        break;
    case K::urlEncodeDecode:
        route = u"/url-encode-decode"_s;
        break;
    case K::screenshotTranslate:
        route = u"/translate"_s;
        break;
    case K::imageTextRecognition:
        route = u"/image-text-recognition"_s;
        break;
    case K::contentCompare:
        route = u"/content-compare"_s;
        break;
    case K::imageCompress:
        route = u"/image-compress"_s;
        break;
    case K::clipboardHistory:
        route = u"/clipboard-history"_s;
        break;
    default:
        // The other features open their page only with input, through execute.
        return;
    }
    showPage(route);
}

// A signed-out user gets a sign-in attempt in the background, but false is returned at once. The
// callers then end their run, and nothing here resumes it after the sign-in succeeds.
bool FeatureCallbacks::signedIn()
{
    if (m_actions.isLoggedIn())
        return true;
    m_actions.autoLogin();
    return false;
}

QCoro::Task<ExecuteArgs> FeatureCallbacks::fetch(ExecuteArgs args)
{
    // One list with items is enough to skip the read, so input handed over by the caller is not
    // replaced.
    if (hasItems(args.screenTexts) || hasItems(args.clipboard))
        co_return args;
    auto reading = m_actions.getScreenSelectedTextOrClipboardText();
    const Items items = co_await std::move(reading);
    // The read does not say whether it found a selection or a recent copy, so its result goes into
    // both lists and either lookup finds it.
    args.screenTexts = items;
    args.clipboard = items;
    co_return args;
}

void FeatureCallbacks::goTo(const QString &route, const FeatureActions::RouteParameters &parameters)
{
    m_actions.goNamed(route, parameters);
}

void FeatureCallbacks::showPage(const QString &route,
                                const FeatureActions::RouteParameters &parameters)
{
    // The route first: the window shows with the page's own placement, never with the one of
    // the page it replaces.
    goTo(route, parameters);
    m_actions.windowShowAndFocus();
}

QCoro::Task<> FeatureCallbacks::openWithFetch(ExecuteArgs args, QString route)
{
    // The selection is read first, as for every page that takes input; the page's own holder
    // picks the input up once it is wired to it.
    auto fetching = fetch(std::move(args));
    co_await std::move(fetching);
    showPage(route);
}

QCoro::Task<> FeatureCallbacks::qrCodeTool(ExecuteArgs args)
{
    auto fetching = fetch(std::move(args));
    // `args` was moved into the read and comes back whole with its result; nothing may use it
    // between these two statements.
    args = co_await std::move(fetching);
    // Navigation and showing are separate steps here, so the QR work is started on the right page
    // before the window appears.
    goTo(u"/qr-code"_s);
    const std::optional<QString> text = textOf(firstOf(args, isText));
    const ClipboardRecord image = firstOf(args, isImage);
    // Text wins over an image. An empty text does not count: with an empty text and a copied
    // image, the image is read.
    if (text && !text->isEmpty())
        m_actions.generateQrCode(*text);
    else if (const std::optional<QByteArray> bytes = imageBytesOf(image))
        m_actions.recognizeQrCodeCached(*bytes, args.version);
    m_actions.windowShowAndFocus();
}

QCoro::Task<> FeatureCallbacks::urlEncodeDecode(ExecuteArgs args)
{
    auto fetching = fetch(std::move(args));
    args = co_await std::move(fetching);
    const std::optional<QString> text = textOf(firstOf(args, isFilledText));
    qDebug().noquote() << u"URL编码解码 text: "_s + printable(text);
    // Without a text the parameter is left out altogether instead of being passed empty.
    if (text && !text->isEmpty())
        showPage(u"/url-encode-decode"_s, {{u"text"_s, *text}});
    else
        showPage(u"/url-encode-decode"_s);
}

QCoro::Task<> FeatureCallbacks::screenText(ExecuteArgs args)
{
    if (!signedIn())
        co_return;
    // Its hotkey hands over no text: the selection is read here, as for the other features
    // that take what is selected. The menu-bar row opens the empty input.
    if (args.keyType == KeyType::keyDown && !hasItems(args.screenTexts)) {
        // If the arguments already carry clipboard items, nothing is read and they come back
        // unchanged.
        auto fetching = fetch(std::move(args));
        args = co_await std::move(fetching);
    }
    // Only the selection: the clipboard has its own feature.
    const std::optional<QString> text = textOf(firstOf(args.screenTexts, isFilledText));
    qDebug().noquote() << u"text: "_s + printable(text);
    showPage(u"/translate"_s);
    // An absent text is handed on too, so the action runs on each pass that gets past the sign-in
    // check.
    m_actions.handleTranslate(text);
}

QCoro::Task<> FeatureCallbacks::clipboard(ExecuteArgs args)
{
    if (!signedIn())
        co_return;
    // Three sources, tried in this order: the list handed over, the latest history record when the
    // history feature is on, and otherwise a direct read. The last two exclude each other, so an
    // enabled history without a text does not lead to a direct read.
    std::optional<QString> text = textOf(firstOf(args.clipboard, isFilledText));
    if (!text && m_actions.isFeatureEnabled(FeatureKey::clipboardHistory)) {
        // The history keeps what was copied even after the copying program has gone and taken
        // the X11 clipboard with it.
        text = textOf(m_actions.latestClipboardContent());
    } else if (!text) {
        auto reading = core::withTimeout(m_actions.checkClipboardContentType(),
                                         intervals::limit(kClipboardReadLimit));
        // An empty optional means the limit ran out, while a read that finished without contents
        // gives an empty list. Both end with no text.
        std::optional<ClipboardItems> read = co_await std::move(reading);
        if (!read) {
            qDebug().noquote() << u"🟡 获取剪贴板内容超时"_s;
            read.emplace();
        }
        text = textOf(firstOf(read, isFilledText));
    }
    // Called before navigation, the reverse of screenText; the action returns without waiting for
    // the translation, so the page is not held up.
    m_actions.handleTranslate(text);
    showPage(u"/translate"_s);
}

QCoro::Task<> FeatureCallbacks::polishOrExplain(FeatureKey key, ExecuteArgs args)
{
    if (!signedIn())
        co_return;
    // Uses only what was handed over and reads nothing itself. A run without lists therefore takes
    // the branch that just switches the mode.
    const std::optional<QString> text = textOf(firstOf(args, isFilledText));
    showPage(u"/polish"_s);
    if (!text) {
        // Nothing to work on: the page still opens on the feature asked for.
        m_actions.showPolishMainMode(key == FeatureKey::explain ? MainMode::Explain
                                                                : MainMode::Polish);
        co_return;
    }
    if (key == FeatureKey::explain)
        m_actions.handleExplain(*text);
    else
        m_actions.handlePolish(*text);
}

QCoro::Task<> FeatureCallbacks::screenshotTranslate(ExecuteArgs args)
{
    if (!signedIn())
        co_return;
    // A supplied image with bytes is used directly; the region capture starts only when there is
    // none.
    std::optional<QByteArray> image = imageBytesOf(firstOf(args, isImage));
    if (image) {
        // The one-key action may already have recognised this capture's text.
        if (args.version) {
            const std::optional<RecognitionCache> cache = m_actions.recognitionCache(args.version);
            // Both the success mark and a text are required. A failed or unfinished recognition is
            // ignored, and the image goes on to the translation in any case.
            if (cache && cache->imageOcrSuccess == true && cache->imageOcr)
                m_actions.useCachedRecognition(*cache->imageOcr);
        }
    } else {
        auto capturing = m_actions.takeScreenshot();
        image = co_await std::move(capturing);
        if (!image || image->isEmpty())
            co_return; // canceled or not allowed: nothing to show
    }
    // Comes after the capture, since opening the page earlier would put the application's own
    // window on the screen being captured.
    showPage(u"/translate"_s);
    m_actions.handleImageTranslate(*image);
}

QCoro::Task<> FeatureCallbacks::imageTextRecognition(ExecuteArgs args)
{
    if (!signedIn())
        co_return;
    std::optional<QByteArray> image = imageBytesOf(firstOf(args, isImage));
    if (!image) {
        auto capturing = m_actions.takeScreenshot();
        image = co_await std::move(capturing);
        if (!image || image->isEmpty())
            co_return;
    }
    // The version travels with the image, leaving the cache lookup to the recogniser, whereas
    // screenshotTranslate looks into the cache itself.
    m_actions.recognizeWithImageCached(*image, args.version);
    showPage(u"/image-text-recognition"_s);
}

QCoro::Task<> FeatureCallbacks::contentCompare(ExecuteArgs args)
{
    auto fetching = fetch(std::move(args));
    args = co_await std::move(fetching);
    const std::optional<QString> text = textOf(firstOf(args, isFilledText));
    // The parameter is always present, with an empty string standing for no text.
    showPage(u"/content-compare"_s, {{u"text"_s, text.value_or(QString())}});
}

QCoro::Task<> FeatureCallbacks::imageCompress(ExecuteArgs args)
{
    auto fetching = fetch(std::move(args));
    args = co_await std::move(fetching);
    // An empty selection does not hide copied images: the rating looked at the clipboard too.
    const Items &source = hasItems(args.screenTexts) ? args.screenTexts : args.clipboard;
    QList<ClipboardRecord> images;
    if (source) {
        for (const ClipboardRecord &item : *source) {
            // Other kinds of items are left out without notice, so a mixed selection still yields
            // its images.
            if (item && isImage(*item))
                images.append(item);
        }
    }
    const QString route = u"/image-compress"_s;
    // Counts images before looking at their bytes. Two images of which one has no bytes therefore
    // take the list form with one entry, not this one.
    if (images.size() == 1) {
        const std::optional<QByteArray> bytes = imageBytesOf(images.first());
        if (!bytes) {
            showPage(route);
            co_return;
        }
        // Route parameters are strings, so the binary data travels as base64 text.
        showPage(route,
                 {{u"imageBase64"_s, QString::fromLatin1(bytes->toBase64())},
                  {u"imageMime"_s, u"image/png"_s},
                  {u"imageName"_s, imageName(*images.first(), u"from_clipboard.png"_s)}});
        co_return;
    }

    Json list = Json::array();
    // The index counts skipped images as well: of three unnamed images with the second lacking
    // bytes, the entries are image_0.png and image_2.png.
    for (qsizetype i = 0; i < images.size(); ++i) {
        // The page cannot show an image without bytes; the others keep their positions' names.
        const std::optional<QByteArray> bytes = imageBytesOf(images[i]);
        if (!bytes)
            continue;
        Json entry = Json::object();
        entry["name"] =
                json::str(imageName(*images[i], u"image_"_s + QString::number(i) + u".png"_s));
        entry["type"] = "image/png";
        entry["data"] = bytes->toBase64().toStdString();
        list.push_back(std::move(entry));
    }
    // Reached with an empty list both when there was no image at all and when none of several had
    // bytes; the page then opens without input.
    if (list.empty())
        showPage(route);
    else
        showPage(route, {{u"imageList"_s, json::dump(list)}});
}

// Shows no page of its own: the result opens through the desktop's URL launcher. Each failure on
// the way ends the run with at most a log line.
QCoro::Task<> FeatureCallbacks::quickSearch(ExecuteArgs args)
{
    auto fetching = fetch(std::move(args));
    args = co_await std::move(fetching);
    const std::optional<QString> text = textOf(firstOf(args, isFilledText));
    if (!text || text->isEmpty())
        co_return;
    auto loading = m_actions.getQuickSearchEngine();
    const SearchEngineConfig engine = co_await std::move(loading);
    const QString address = engine.buildUrl(*text);
    // StrictMode marks a malformed address as invalid, where the default TolerantMode would
    // quietly correct some mistakes.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        qDebug().noquote() << u"打开搜索URL失败: "_s + url.errorString();
        co_return;
    }
    // A template stored by hand (or before templates were checked) may name any scheme.
    if (!SearchEngineConfig::isWebAddress(address)) {
        qDebug().noquote() << u"打开搜索URL失败: not a web address: "_s + url.scheme();
        co_return;
    }
    // Asked only after both address checks, so an invalid URL or one with another scheme does not
    // reach the launcher.
    auto asking = m_actions.canLaunchUrl(url);
    if (!co_await std::move(asking)) {
        qDebug().noquote() << u"无法打开URL: "_s + address;
        co_return;
    }
    auto launching = m_actions.launchUrl(url);
    if (!co_await std::move(launching))
        qDebug().noquote() << u"打开搜索URL失败: "_s + address;
}

} // namespace features
