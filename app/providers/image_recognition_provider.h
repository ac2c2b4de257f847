#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "models/engine.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class EnginesProvider;
class PromptService;
class RecognitionCacheManager;
class ServiceProvider;
class SettingDb;
class SettingProvider;

// State of the recognition of text in images: by the system's own recognition, or by the engine
// chosen in the settings (directly at the engine while the service's direct mode is on, otherwise
// uploaded to the service, which streams the text back). Serves the image recognition page, and
// runs recognitions without a page for other features. Text arrives in pieces; every text callback
// gets all the text recognised so far. One instance, created by the root and alive until exit (so
// `this` outlives every await); UI thread only.
class ImageRecognitionProvider final : public QObject
{
    Q_OBJECT

public:
    using EndCallback = std::function<void()>;
    using TextCallback = std::function<void(const QString &text)>;
    using FailureCallback = std::function<void(const QString &message)>;
    // The file picker of the interface: the chosen file's path, none when cancelled.
    using ImagePicker = std::function<QCoro::Task<Result<std::optional<QString>>>()>;

    ImageRecognitionProvider(ServiceProvider &services, EnginesProvider &engines,
                             SettingProvider &settings, SettingDb &settingDb,
                             PromptService &prompts, RecognitionCacheManager &caches,
                             Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ImageRecognitionProvider() override;

    static ImageRecognitionProvider &instance(); // glue code only
    // The one the root made, or none (pages built without it show no engine line).
    static ImageRecognitionProvider *instanceIfAny() { return s_instance; }

    const std::optional<QString> &recognizedText() const { return m_recognizedText; }
    const std::optional<bool> &isSuccess() const { return m_success; }
    bool isRecognizing() const { return m_recognizing; }
    const std::optional<QByteArray> &imageBytes() const { return m_imageBytes; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool isCompleted() const { return m_completed; }
    const std::optional<Engine> &selectedImageRecognitionEngine() const { return m_selected; }

    QCoro::Task<> loadSelectedImageRecognitionEngine();
    // None chooses the system's own recognition, and forgets the stored engine, so that the
    // choice lasts past the next start.
    void setSelectedImageRecognitionEngine(std::optional<Engine> engine);
    void saveSelectedImageRecognitionEngine();
    void setRecognizedText(const QString &text);
    // A recognition finished elsewhere (the one-key action's cache of its capture): its text,
    // as a successful recognition.
    void useCachedRecognition(const QString &text);
    void clearAll(bool refresh = true);

    QCoro::Task<> recognizeWithImage(QByteArray image);
    QCoro::Task<> recognizeWithImageCached(QByteArray image, std::optional<qint64> run);
    QCoro::Task<std::optional<QString>> recognizeImageTextWithLocal(QByteArray image);
    // Completes once the engine's stream has been started (or failed to start).
    QCoro::Task<> recognizeImageTextWithEngine(QByteArray image, EndCallback onEnd,
                                               FailureCallback onFailure, TextCallback onText);
    // Fails, before recognising, when the image cannot be kept in the temporary folder.
    QCoro::Task<Result<void>> recognizeWithImageNoUI(QByteArray image, EndCallback onEnd,
                                                     TextCallback onText);
    QCoro::Task<> startOCRWithScreenShot();

    void setImagePicker(ImagePicker picker) { m_picker = std::move(picker); }
    QCoro::Task<> pickImage();

Q_SIGNALS:
    void changed();

private:
    struct EngineRun;

    QCoro::Task<> finishScreenshotRecognition(QByteArray image);
    // Ends one engine run: the flags, the end callback once, and the run let go.
    void endRun(quint64 id);

    ServiceProvider &m_services;
    EnginesProvider &m_engines;
    SettingProvider &m_settings;
    SettingDb &m_settingDb;
    PromptService &m_prompts;
    RecognitionCacheManager &m_caches;
    Clock &m_clock;
    ImagePicker m_picker;
    QHash<quint64, std::shared_ptr<EngineRun>> m_runs;
    quint64 m_lastRun = 0;

    std::optional<QString> m_recognizedText;
    std::optional<bool> m_success;
    bool m_recognizing = false;
    std::optional<QByteArray> m_imageBytes;
    std::optional<QString> m_errorMessage;
    bool m_completed = false;
    std::optional<Engine> m_selected;
    static inline ImageRecognitionProvider *s_instance = nullptr;
};
