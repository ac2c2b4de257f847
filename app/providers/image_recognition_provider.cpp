/*
 * Reads the text out of pictures, with the system's own recognition when no engine is selected,
 * otherwise with the engine, called directly or through the server after an upload. Results land
 * in shared state fields announced by changed(). An engine recognition is an EngineRun kept in
 * m_runs under its number: stream handlers feed it text, and endRun closes it once, however many
 * end signals arrive. Most tasks use members after an await without a test, which relies on the
 * holder living until exit.
 */
#include "providers/image_recognition_provider.h"

#include "core/app_paths.h"
#include "core/detach.h"
#include "core/json.h"
#include "core/notifier.h"
#include "core/print.h"
#include "db/setting_db.h"
#include "desktop/helper.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "services/ai_translate_service.h"
#include "services/service_provider.h"
#include "services/translation_service.h"
#include "utils/picture_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;
using core::print;

namespace {

const QString kLocalFailure = u"图片识别失败"_s;

} // namespace

// One engine recognition: its own clients (a new request never cancels a running one), its
// stream, the text so far and whether its end was reported. The stream goes first.
struct ImageRecognitionProvider::EngineRun
{
    std::unique_ptr<AiTranslateService> ai;
    std::unique_ptr<TranslationService> service;
    // Members are destroyed in reverse order of declaration, so the stream has to stay below the
    // two clients to go before them.
    std::unique_ptr<EngineStream> stream;
    QString text;
    // Needed besides the removal from m_runs: during onEnd the run is still in the map, and a
    // nested endRun must find it finished.
    bool ended = false;
    EndCallback onEnd;
    FailureCallback onFailure;
    TextCallback onText;

    // Passes the message on and nothing more; ending the run is left to endRun.
    void fail(const QString &message) const
    {
        if (onFailure)
            onFailure(message);
    }
    // The callback gets the whole text so far, not the piece: "Hel" and "lo" arrive as "Hel" and
    // "Hello". A replacing "Hi" after that arrives as "Hi".
    void received(const QString &piece, bool replaces = false)
    {
        text = replaces ? piece : text + piece;
        if (onText)
            onText(text);
    }
};

ImageRecognitionProvider::ImageRecognitionProvider(ServiceProvider &services,
                                                   EnginesProvider &engines,
                                                   SettingProvider &settings, SettingDb &settingDb,
                                                   PromptService &prompts,
                                                   RecognitionCacheManager &caches, Clock &clock,
                                                   QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_engines(engines)
    , m_settings(settings)
    , m_settingDb(settingDb)
    , m_prompts(prompts)
    , m_caches(caches)
    , m_clock(clock)
{
    s_instance = this;
    // Every new engine list is matched against the stored choice again.
    connect(&m_engines, &EnginesProvider::enginesFetched, this,
            [this] { core::detach(loadSelectedImageRecognitionEngine()); });
}

ImageRecognitionProvider::~ImageRecognitionProvider()
{
    // The streams' item handlers use this object, so the runs go while its members still exist.
    m_runs.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

ImageRecognitionProvider &ImageRecognitionProvider::instance()
{
    Q_ASSERT_X(s_instance, "ImageRecognitionProvider", "created by the root");
    return *s_instance;
}

QCoro::Task<> ImageRecognitionProvider::loadSelectedImageRecognitionEngine()
{
    // `this` outlives the await: the holder lives until exit.
    auto reading = m_settingDb.getSelectedImageRecognitionEngine();
    const std::optional<Engine> stored = co_await std::move(reading);
    m_selected.reset();
    if (stored) {
        // A stored engine that the present list lacks leaves no selection, which means the
        // system's recognition. The stored choice is not erased, so a later list that holds the
        // engine selects it again.
        for (const Engine &engine : m_engines.availableEnginesWithImageRecognition()) {
            if (engine.id == stored->id) {
                m_selected = engine; // the listed one: it carries the credentials
                break;
            }
        }
    }
    Q_EMIT changed();
}

void ImageRecognitionProvider::setSelectedImageRecognitionEngine(std::optional<Engine> engine)
{
    m_selected = std::move(engine);
    saveSelectedImageRecognitionEngine();
    Q_EMIT changed();
}

void ImageRecognitionProvider::saveSelectedImageRecognitionEngine()
{
    if (m_selected) {
        core::detach(m_settingDb.saveSelectedImageRecognitionEngine(*m_selected));
        return;
    }
    // The system's own recognition: with the old engine still stored, it would come back at the
    // next load.
    core::detach(m_settingDb.forget(setting_keys::kSelectedImageRecognitionEngine));
}

void ImageRecognitionProvider::setRecognizedText(const QString &text)
{
    m_recognizedText = text;
    Q_EMIT changed();
}

void ImageRecognitionProvider::useCachedRecognition(const QString &text)
{
    m_recognizedText = text;
    m_success = true;
    Q_EMIT changed();
}

// Leaves m_success, m_recognizing and the runs alone, so a recognition under way can still fill
// the fields afterwards. With refresh false the caller has to announce the change.
void ImageRecognitionProvider::clearAll(bool refresh)
{
    m_recognizedText.reset();
    m_errorMessage.reset();
    m_imageBytes.reset();
    if (refresh)
        Q_EMIT changed();
}

QCoro::Task<> ImageRecognitionProvider::recognizeWithImage(QByteArray image)
{
    m_recognizing = true;
    m_success.reset();
    m_imageBytes = image;
    Q_EMIT changed();

    if (!m_selected) {
        auto recognising = recognizeImageTextWithLocal(image);
        const std::optional<QString> text = co_await std::move(recognising);
        // Overwrites the failure text that recognizeImageTextWithLocal put here: after a failure
        // the text is unset and the reason remains in m_errorMessage.
        m_recognizedText = text;
        m_success = text && !text->isEmpty();
        Q_EMIT changed();
        co_return;
    }
    const auto onFailure = [this](const QString &message) {
        m_success = false;
        m_errorMessage = message;
        Q_EMIT changed();
    };
    // Receives the accumulated text. An empty one withdraws the success but leaves the last
    // readable text in place.
    const auto onText = [this](const QString &text) {
        m_success = !text.isEmpty();
        if (!text.isEmpty())
            m_recognizedText = text;
        Q_EMIT changed();
    };
    // The await ends once the stream is set up, not when the text is complete; the result arrives
    // later through the two callbacks. No end callback is needed, as endRun resets the flags.
    auto starting = recognizeImageTextWithEngine(std::move(image), {}, onFailure, onText);
    co_await std::move(starting);
}

QCoro::Task<> ImageRecognitionProvider::recognizeWithImageCached(QByteArray image,
                                                                 std::optional<qint64> run)
{
    // An entry is used only if its imageOcrSuccess tests true; without one the picture is
    // recognised afresh.
    if (const std::optional<RecognitionCache> cache = m_caches.getCache(run);
        cache && cache->imageOcrSuccess) {
        m_recognizing = false;
        m_success = cache->imageOcrSuccess;
        m_recognizedText = cache->imageOcr;
        m_imageBytes = image;
        Q_EMIT changed();
        co_return;
    }
    auto recognising = recognizeWithImage(std::move(image));
    co_await std::move(recognising);
}

QCoro::Task<std::optional<QString>>
ImageRecognitionProvider::recognizeImageTextWithLocal(QByteArray image)
{
    m_recognizing = true;
    m_completed = false;
    m_errorMessage.reset();
    m_recognizedText.reset();
    Q_EMIT changed();

    auto recognising = Helper::ocrImage(std::move(image));
    const Result<std::optional<QString>> answer = co_await std::move(recognising);
    m_recognizing = false;
    // A helper error and an answer without text both become no text and count as failure. An empty
    // string is still an answer: it sets no error message, though callers do not count it as a
    // success.
    std::optional<QString> text = answer ? *answer : std::nullopt;
    if (!text) {
        m_errorMessage = kLocalFailure;
        m_recognizedText = kLocalFailure;
    }
    print(u"isRecognizing: finally"_s);
    m_completed = true;
    Q_EMIT changed();
    co_return text;
}

void ImageRecognitionProvider::endRun(quint64 id)
{
    const std::shared_ptr<EngineRun> run = m_runs.value(id);
    // Several signals may end one run, such as a completed event and then finished. After the
    // first, the number is no longer in the map and the call does nothing.
    if (!run || run->ended)
        return;
    run->ended = true;
    m_recognizing = false;
    m_completed = true;
    Q_EMIT changed();
    // Called after the flags are reset and announced, so the callback sees the finished state.
    if (run->onEnd)
        run->onEnd();
    m_runs.remove(id);
    // The stream may be inside its own signal: it goes on the next turn of the loop.
    QMetaObject::invokeMethod(
            this, [keep = run] { Q_UNUSED(keep) }, Qt::QueuedConnection);
}

QCoro::Task<> ImageRecognitionProvider::recognizeImageTextWithEngine(QByteArray image,
                                                                     EndCallback onEnd,
                                                                     FailureCallback onFailure,
                                                                     TextCallback onText)
{
    m_recognizing = true;
    m_completed = false;
    m_errorMessage.reset();
    m_recognizedText.reset();
    Q_EMIT changed();

    const quint64 id = ++m_lastRun;
    auto run = std::make_shared<EngineRun>();
    run->onEnd = std::move(onEnd);
    run->onFailure = std::move(onFailure);
    run->onText = std::move(onText);
    // Entered before the start, so that endRun finds the run even when it fails to start.
    m_runs.insert(id, run);

    // The selection may change while the upload runs: this run keeps the engine it began with.
    const std::optional<Engine> engine = m_selected;
    std::optional<QString> startFailure;
    if (!engine) {
        startFailure = u"未选择图片识别引擎"_s;
    } else if (m_settings.useClientDirectMode()) {
        print(u"🚀 使用客户端直连模式 - 图片识别"_s);
        run->ai = std::make_unique<AiTranslateService>(m_prompts);
        std::unique_ptr<ResultStream<Json>> stream =
                run->ai->recognizeImageText(*engine, QString::fromLatin1(image.toBase64()));
        ResultStream<Json> *raw = stream.get();
        // The handlers get a plain pointer: a shared one would make the run own its stream and the
        // stream its run, and neither would be freed. The pointer holds because the run outlives
        // its stream.
        EngineRun *state = run.get();
        raw->onItem([this, id, state](const Json &event) {
            // A malformed event is reported but does not end the run, so later events can still
            // add text.
            if (!event.is_object()) {
                const QString failure = u"the event is not an object"_s;
                print(u"❌ 解析图片识别响应失败: "_s + failure);
                state->fail(u"解析响应失败: "_s + failure);
                return;
            }
            if (const Json *error = json::nonNull(event, "error")) {
                const QString message =
                        error->is_string() ? json::toQString(*error) : json::dump(*error);
                state->fail(message);
                m_errorMessage = message;
                endRun(id);
                return;
            }
            // A replacement gives the whole text: thinking was told apart late.
            const bool replaces = json::boolean(event, "replace").value_or(false);
            // Empty pieces are skipped unless they replace, since an empty replacement clears the
            // text.
            if (const std::optional<QString> piece = json::string(event, "text");
                piece && (!piece->isEmpty() || replaces))
                state->received(*piece, replaces);
            // Checked after the text, so a last piece that also ends the run is not lost. {"text":
            // "a"} goes on, because a missing isPartial counts as true; {"text": "a", "isPartial":
            // false} adds "a" and ends.
            if (json::boolean(event, "completed").value_or(false)
                || !json::boolean(event, "isPartial").value_or(true)) {
                print(u"isRecognizing: onDone (客户端模式)"_s);
                endRun(id);
            }
        });
        connect(raw, &EngineStream::failed, this, [this, id, state](const Error &error) {
            // Callback and error message come before endRun, so its changed() and onEnd find the
            // reason in place.
            state->fail(error.message);
            m_errorMessage = error.message;
            endRun(id);
        });
        connect(raw, &EngineStream::finished, this, [this, id] {
            // After a completed event the run is already gone; the test just keeps the log from
            // naming a second end.
            if (m_runs.contains(id))
                print(u"isRecognizing: stream done (客户端模式)"_s);
            endRun(id);
        });
        run->stream = std::move(stream);
    } else {
        print(u"🌐 使用服务器端图片识别"_s);
        run->service = std::make_unique<TranslationService>(m_services.apiClient());
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto uploading = run->service->uploadImageForTranslation(std::move(image), key);
        const Result<QString> kept = co_await std::move(uploading);
        if (!kept) {
            startFailure = u"图片上传失败"_s;
        } else {
            std::unique_ptr<ResultStream<ImageRecognitionResult>> stream =
                    run->service->getImageRecognitionResult(*engine, *kept);
            ResultStream<ImageRecognitionResult> *raw = stream.get();
            EngineRun *state = run.get();
            // A result with an error code goes to the failure callback and leaves the run open;
            // its text is not added.
            raw->onItem([state](const ImageRecognitionResult &result) {
                // Pieces add up; one that carries only white space keeps the words apart.
                if (result.errorCode)
                    state->fail(result.errorMsg.value_or(QString()));
                else
                    state->received(result.text);
            });
            connect(raw, &EngineStream::failed, this,
                    [state](const Error &error) { state->fail(error.message); });
            connect(raw, &EngineStream::finished, this, [this, id] {
                print(u"isRecognizing: onDone"_s);
                endRun(id);
            });
            run->stream = std::move(stream);
        }
    }

    // Both ways of failing to start meet here, so the failure is reported once, before endRun
    // removes the run. The message also stands in for the recognised text.
    if (startFailure) {
        run->fail(*startFailure);
        m_errorMessage = startFailure;
        m_recognizedText = startFailure;
        endRun(id);
    }
    print(u"isRecognizing: finally"_s);
    Q_EMIT changed();
}

// The returned result covers writing the file alone; a failed recognition still returns success
// and shows in the state fields. With an engine the task ends while the stream may still be
// running, so callers have to wait for onEnd. m_success is not touched.
QCoro::Task<Result<void>> ImageRecognitionProvider::recognizeWithImageNoUI(QByteArray image,
                                                                           EndCallback onEnd,
                                                                           TextCallback onText)
{
    // Kept for the start-up clean-up, which removes such files after an hour.
    const QString path =
            QDir(app_paths::temporaryDirectory())
                    .filePath(u"screenshot_"_s + QString::number(m_clock.nowMs()) + u".png"_s);
    QFile file(path);
    // A short write counts as failure too: if 4096 of 5000 bytes are written, the counts differ
    // and no recognition starts.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        co_return fail(ErrorKind::Storage, file.errorString());
    file.close();
    Q_EMIT changed();

    if (!m_selected) {
        auto recognising = recognizeImageTextWithLocal(std::move(image));
        const std::optional<QString> text = co_await std::move(recognising);
        // After a failure the callback gets an empty text, while m_recognizedText holds the
        // failure message. The text comes before the end, as with an engine.
        if (onText)
            onText(text.value_or(QString()));
        if (onEnd)
            onEnd();
        Q_EMIT changed();
        co_return {};
    }
    const auto onFailure = [this](const QString &message) {
        m_recognizedText = message;
        Q_EMIT changed();
    };
    auto starting = recognizeImageTextWithEngine(std::move(image), std::move(onEnd), onFailure,
                                                 std::move(onText));
    co_await std::move(starting);
    co_return {};
}

QCoro::Task<> ImageRecognitionProvider::startOCRWithScreenShot()
{
    auto capturing = Helper::takeScreenshot(m_settings);
    const std::optional<QByteArray> capture = co_await std::move(capturing);
    if (!capture)
        co_return;
    m_imageBytes = *capture;
    Q_EMIT changed();
    // Detached, so this task ends once the picture is taken. The system's recognition is used here
    // even when an engine is selected.
    core::detach(finishScreenshotRecognition(*capture)); // this object lives until exit
}

QCoro::Task<> ImageRecognitionProvider::finishScreenshotRecognition(QByteArray image)
{
    auto recognising = recognizeImageTextWithLocal(std::move(image));
    const std::optional<QString> text = co_await std::move(recognising);
    m_recognizedText = text;
    m_success = text && !text->isEmpty();
    Q_EMIT changed();
}

QCoro::Task<> ImageRecognitionProvider::pickImage()
{
    if (!m_picker)
        co_return;
    auto picking = m_picker();
    const Result<std::optional<QString>> picked = co_await std::move(picking);
    QString failure;
    if (!picked) {
        failure = u"选择图片失败: "_s + picked.error().message;
    } else if (*picked) {
        // The read takes turns of the loop: the holder may be gone when it is done (at exit).
        const QPointer<ImageRecognitionProvider> self(this);
        auto reading = picture_file::read(**picked);
        picture_file::Picture picture = co_await std::move(reading);
        if (!self)
            co_return;
        // Both texts empty means the picture was read. It is only kept and announced; recognition
        // is not started here.
        if (picture.refusal.isEmpty() && picture.error.isEmpty()) {
            m_imageBytes = std::move(picture.bytes);
            Q_EMIT changed();
            co_return;
        }
        // A refusal is shown as it stands, a read error behind a general prefix. The earlier
        // picture stays in either case.
        failure =
                !picture.refusal.isEmpty() ? picture.refusal : u"选择图片失败: "_s + picture.error;
    } else {
        co_return; // cancelled
    }
    if (Notifier *notifier = Notifier::current())
        notifier->showToast(failure);
}
