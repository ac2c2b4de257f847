#pragma once

#include "core/result.h"
#include "models/engine.h"
#include "models/explain_result.h"
#include "models/image_recognition_result.h"
#include "models/language.h"
#include "models/learning_translation_result.h"
#include "models/polish_result.h"
#include "models/translation_result.h"
#include "services/engine_stream.h"

#include <QObject>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class QNetworkAccessManager;
class ServiceCall;
struct ServiceCallReading;
struct ServiceCallSetup;

// The engine streams that go through the application's service (translation, Baidu engines,
// learning mode, polish, explanation, image recognition) and the direct calls of Baidu's two
// interfaces. Each request registers a cancel token under its key (the engine id, or
// "image_recognition_" and the image key), so a new request for an engine cancels the one
// running for it in any operation of the same instance. Streams start on the next turn of the
// event loop, so the caller connects first. The shared instance lives until exit; image
// recognition makes its own for one run. UI thread only.
class TranslationService final : public QObject
{
    Q_OBJECT

public:
    using OptionalLanguage = std::optional<Language>;
    template <typename T>
    using Stream = std::unique_ptr<ResultStream<T>>;

    static constexpr std::chrono::milliseconds kTranslationLimit = std::chrono::seconds(180);
    static constexpr std::chrono::milliseconds kTranslationSilenceLimit = std::chrono::seconds(60);
    static constexpr std::chrono::milliseconds kLearningModeLimit = std::chrono::seconds(480);
    static constexpr std::chrono::milliseconds kPolishLimit = std::chrono::seconds(180);
    static constexpr std::chrono::milliseconds kExplainLimit = std::chrono::seconds(180);
    static constexpr std::chrono::milliseconds kImageResultLimit = std::chrono::seconds(180);
    static constexpr std::chrono::milliseconds kBaiduLimit = std::chrono::seconds(180);
    static constexpr int kMaxImageChunks = 3000;
    static constexpr int kMaxLearningChunks = 5000;

    explicit TranslationService(ApiClient &apiClient, QObject *parent = nullptr);
    ~TranslationService() override;

    // Registers a new token under the key, cancelling the live one it replaces.
    std::shared_ptr<CancelToken> createEngineToken(const QString &key);
    bool hasRequest(const QString &key) const;
    // Cancels every request of this instance.
    void cancelCurrentRequest();

    Stream<TranslationResult> translateWithEngineStream(Engine engine, OptionalLanguage from,
                                                        QString text, OptionalLanguage to);
    Stream<TranslationResult> translateWithBaiduStream(Engine engine, OptionalLanguage from,
                                                       QString text, OptionalLanguage to);
    // Uploads an image for recognition under the caller's key; gives the key the service keeps it
    // under. Shows the loading indicator, and a toast on failure; every failure is passed on.
    QCoro::Task<Result<QString>> uploadImageForTranslation(QByteArray image, QString key);
    Stream<ImageRecognitionResult> getImageRecognitionResult(Engine engine, QString imageKey);

    Stream<LearningTranslationResult> translateInLearningModeStream(Engine engine,
                                                                    OptionalLanguage from,
                                                                    QString text,
                                                                    OptionalLanguage to);
    Stream<PolishResult> polishWithEngineStream(Engine engine, int mode, QString text);
    Stream<ExplainResult> explainWithEngineStream(Engine engine, QString text);

    Stream<TranslationResult> translateWithBaiduDirectStream(Engine engine, OptionalLanguage from,
                                                             QString text, OptionalLanguage to);
    Stream<TranslationResult> translateWithBaiduAiDirectStream(Engine engine, OptionalLanguage from,
                                                               QString text, OptionalLanguage to);

    static QString completeStreamingJson(const QString &text);
    static std::optional<LearningTranslationResult>
    extractLearningResultFromRawContent(const QString &rawContent);

    // Tests only: lower chunk limits.
    void setChunkLimits(int imageChunks, int learningChunks);

private:
    enum class BaiduInterface {
        General,
        Ai
    };

    // How a stream reads its answer, made once its call is open.
    template <typename T>
    using Reading = std::function<ServiceCallReading(ResultStream<T> *out, ServiceCall *call)>;

    ServiceCall *openCall(EngineStream *stream, const QString &key, const QString &cleanupLine);
    // A stream through the service: on the next turn of the loop its call opens as the setup says
    // and its answer is read as `read` says.
    template <typename T>
    Stream<T> serviceStream(ServiceCallSetup setup, Reading<T> read);
    Stream<TranslationResult> baiduDirectStream(Engine engine, OptionalLanguage from, QString text,
                                                OptionalLanguage to, BaiduInterface kind);
    void startBaiduDirect(ResultStream<TranslationResult> *stream, Engine engine,
                          OptionalLanguage from, QString text, OptionalLanguage to,
                          BaiduInterface kind);

    ApiClient &m_client;
    CancelRegistry m_registry;
    std::unique_ptr<QNetworkAccessManager>
            m_network; // Baidu's interfaces, none of the service's headers
    int m_maxImageChunks = kMaxImageChunks;
    int m_maxLearningChunks = kMaxLearningChunks;
};
