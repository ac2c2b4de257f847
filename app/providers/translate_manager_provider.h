#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "models/engine.h"
#include "models/language.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"
#include "providers/translate_roads.h"
#include "providers/translation_history_sink.h"
#include "services/engine_stream.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class EnginesProvider;
class PromptService;
class ServiceProvider;
class SettingDb;
class SettingProvider;

// Recognises the text in an image: reports each recognised text, then calls `done` once.
using ImageTextRecognizer = std::function<void(QByteArray image, std::function<void()> done,
                                               std::function<void(QString text)> recognised)>;

// The detection a caller with a run number reads back (the one-key action).
struct LanguageDetectingVersion
{
    int version = 0;
    std::optional<Language> sourceLanguage;
    std::optional<Language> targetLanguage;
};

// State holder behind the translate page: tidies the text, detects its language, picks plain or
// learning mode and streams every runnable engine's answer at once, one running request per
// engine. Each engine's run carries a number; output of a run that was cancelled or superseded
// changes nothing. Completed answers go to the history sink. One instance, created by the root
// of the interface and alive until exit (so `this` outlives every await); UI thread only.
class TranslateManagerProvider final : public QObject
{
    Q_OBJECT

public:
    using OptionalLanguage = std::optional<Language>;
    using TranslationResults = QMap<QString, std::optional<TranslationResult>>;
    using LearningResults = QMap<QString, std::optional<LearningTranslationResult>>;

    // A second translation within this time of the last accepted one is dropped; a call without
    // text is never the accepted one.
    static constexpr std::chrono::milliseconds kTranslateThrottle{1500};
    // How long a flow waits for the page to become active again.
    static constexpr std::chrono::milliseconds kPageActiveWait{500};
    static constexpr int kMaxLearningModeLength = 50;
    // The key of `translationResults` under which an image without text is reported.
    static constexpr QLatin1StringView kImageResultKey{"image"};
    static constexpr int kMaxLearningModeChineseCharacters = 4;

    TranslateManagerProvider(ServiceProvider &services, EnginesProvider &engines,
                             SettingProvider &settings, SettingDb &settingDb,
                             PromptService &prompts, TranslationHistorySink history = {},
                             ImageTextRecognizer recognizer = {}, Clock &clock = Clock::system(),
                             QObject *parent = nullptr);
    ~TranslateManagerProvider() override;

    static TranslateManagerProvider &instance(); // glue code only

    void setHistorySink(TranslationHistorySink history) { m_history = std::move(history); }
    void setImageRecognizer(ImageTextRecognizer recognizer)
    {
        m_recognizer = std::move(recognizer);
    }

    const OptionalLanguage &sourceLanguage() const { return m_sourceLanguage; }
    const OptionalLanguage &targetLanguage() const { return m_targetLanguage; }
    const OptionalLanguage &detectedSourceLanguage() const { return m_detectedSourceLanguage; }
    const OptionalLanguage &detectedTargetLanguage() const { return m_detectedTargetLanguage; }
    const std::optional<LanguageDetectingVersion> &languageDetectingVersion() const
    {
        return m_languageDetectingVersion;
    }
    const std::optional<TranslationResults> &translationResults() const
    {
        return m_translationResults;
    }
    const std::optional<LearningResults> &learningResults() const { return m_learningResults; }
    const QMap<QString, bool> &loadingStates() const { return m_loadingStates; }
    const QString &inputText() const { return m_inputText; }
    bool imageOrcDone() const { return m_imageOrcDone; }
    bool isRecognizingImage() const { return m_isRecognizingImage; }
    int translateVersion() const { return m_translateVersion; }
    qint64 lastUpdateTime() const { return m_lastUpdateTime; }
    bool enabled() const { return m_enabled; }
    bool switchEnabled() const { return m_switchEnabled; }
    bool isPageActive() const { return m_isPageActive; }
    // Whether the last decision chose learning mode.
    bool isLearningMode() const { return m_isLearningMode; }

    // The input field's edits: the text the page shows and acts on. No notification.
    void setInputText(const QString &text);
    void setSourceLanguage(OptionalLanguage language);
    void setTargetLanguage(OptionalLanguage language);
    void setImageOrcDone(bool done);

    // Returns once the streams have been started, not when they end.
    QCoro::Task<> handleTranslate(QString text, std::optional<Engine> engine = std::nullopt,
                                  bool isImageTranslate = false);
    void handleImageTranslate(QByteArray image);
    QCoro::Task<> detectLanguageMacOS(QString text, std::optional<int> version = std::nullopt);
    void resetState(const std::optional<Engine> &engine = std::nullopt);
    void onPageActivated();
    void cancelAndResetOnPageLeave();
    void setLearningModeSwitchEnabled(bool enabled);

    static bool checkTranslateTextIsValid(const QString &text);
    // Splits camel-case identifiers into words: "getUserInfo" becomes "get User Info".
    static QString tidyText(const QString &text);
    // Whether the (tidied) text goes to learning mode, for one engine or for all.
    bool shouldUseLearningMode(const QString &text, const std::optional<Engine> &engine) const;
    // The detector's weights for a text, by its scripts.
    static QHash<QString, double> languageHints(const QString &text);

Q_SIGNALS:
    void changed();
    // One engine's result, learning result or loading flag changed.
    void outputChanged(const QString &engineId);

private:
    struct EngineRun
    {
        quint64 number = 0;
        std::unique_ptr<EngineStream> stream;
    };

    QCoro::Task<> loadLearningModeSettings();
    void saveLearningModeSettings();
    // Stops every request of this manager; their runs deliver nothing more.
    void cancelAll();
    // Ends the engine's run: its stream stops and delivers nothing more.
    void stopRun(const QString &engineId);
    // A new run for the engine, replacing (and stopping) the one it had.
    quint64 beginRun(const QString &engineId);
    void keepStream(const QString &engineId, quint64 run, std::unique_ptr<EngineStream> stream);
    void endRun(const QString &engineId, quint64 run);
    bool isCurrent(const QString &engineId, quint64 run) const;
    QCoro::Task<bool> waitForActivePage(QString waitingLine, QString givingUpLine);

    QCoro::Task<> startPlain(QString text, QList<Engine> engines);
    void startPlainEngine(const QString &text, const Engine &engine);
    QCoro::Task<> startLearning(QString text, QList<Engine> engines);
    void startLearningEngine(const QString &text, const Engine &engine);

    void onResult(const QString &engineId, quint64 run, const TranslationResult &result);
    void onError(const QString &engineId, quint64 run, const QString &message);
    void onEnd(const Engine &engine, quint64 run, const QString &text);
    void onLearningResult(const QString &engineId, quint64 run,
                          const LearningTranslationResult &result);
    void onLearningError(const QString &engineId, quint64 run, const QString &message,
                         const QString &text);
    void onLearningEnd(const Engine &engine, quint64 run, const QString &text);

    void setLoading(const QString &engineId, bool loading);
    void storeResult(const QString &engineId, std::optional<TranslationResult> result);
    void storeLearningResult(const QString &engineId, LearningTranslationResult result);
    void touch(const QString &engineId); // lastUpdateTime = now, notify
    void notify(const QString &engineId);

    QString sourceName() const;
    QString targetName() const;
    TranslateRoads::Request roadRequest(const Engine &engine, const QString &text) const;
    static TranslationResult errorResult(const QString &message);

    EnginesProvider &m_engines;
    SettingDb &m_settingDb;
    TranslationHistorySink m_history;
    ImageTextRecognizer m_recognizer;
    Clock &m_clock;
    TranslateRoads m_roads;

    OptionalLanguage m_sourceLanguage;
    OptionalLanguage m_targetLanguage;
    OptionalLanguage m_detectedSourceLanguage;
    OptionalLanguage m_detectedTargetLanguage;
    std::optional<LanguageDetectingVersion> m_languageDetectingVersion;
    std::optional<TranslationResults> m_translationResults;
    std::optional<LearningResults> m_learningResults;
    QMap<QString, bool> m_loadingStates;
    QString m_inputText;
    bool m_imageOrcDone = false;
    bool m_isRecognizingImage = false;
    int m_translateVersion = 0;
    qint64 m_lastUpdateTime = 0;
    bool m_enabled = false;
    bool m_switchEnabled = true;
    bool m_isPageActive = true;
    bool m_isLearningMode = false;
    std::optional<QDateTime> m_lastTranslateTime;

    std::unordered_map<QString, EngineRun> m_runs;
    quint64 m_lastRun = 0;
    quint64 m_imageRun = 0;

    static inline TranslateManagerProvider *s_instance = nullptr;
};
