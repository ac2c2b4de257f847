#pragma once

#include "models/engine.h"
#include "models/explain_result.h"
#include "models/main_mode.h"
#include "models/polish_mode.h"
#include "models/polish_result.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AiTranslateService;
class EngineStream;
class EnginesProvider;
class PromptService;
class ServiceProvider;
class SettingDb;
class SettingProvider;

// Where finished answers go: the polish history. The root wires them; either may stay empty.
struct PolishHistoryHandOver
{
    std::function<QCoro::Task<>(QString engineId, QString engineName, int mode, QString modelName,
                                QString originalText, QString polishedText)>
            addPolishResult;
    std::function<QCoro::Task<>(std::optional<QString> context,
                                std::optional<QString> detailedAnalysis, QString engineId,
                                QString engineName, QString explanation,
                                std::optional<QStringList> keyPoints, QString modelName,
                                QString originalText, std::optional<QString> phonetic)>
            addExplainResult;
};

// State holder of the polish page: polishes a text in the chosen style, or explains it, with every
// enabled polish engine at once (directly at the engine while the service's direct mode is on,
// otherwise through the service), keeps each engine's growing answer with its running and end
// flags, hands finished answers to the history, and keeps the page's per-engine switches and
// display modes. changed() on every change; resultChanged(engineId) besides it when only that
// engine's entries changed. One instance, created by the root and alive until exit (so `this`
// outlives every await); UI thread only.
class PolishManagerProvider final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxExplainLength = 200; // UTF-16 code units of the trimmed text
    // A longer text is refused with a toast that stays this long.
    static constexpr std::chrono::milliseconds kTooLongToastDuration{3000};
    static inline const QString kModeShown = QStringLiteral("1");

    // Starts loadLocalSettings without waiting for it.
    PolishManagerProvider(ServiceProvider &services, EnginesProvider &engines,
                          SettingProvider &settings, SettingDb &settingDb, PromptService &prompts,
                          QObject *parent = nullptr);
    ~PolishManagerProvider() override;

    static PolishManagerProvider &instance(); // glue code only

    void setHistoryHandOver(PolishHistoryHandOver handOver) { m_history = std::move(handOver); }

    bool isPageActive() const { return m_pageActive; }
    const QString &inputText() const { return m_inputText; }
    MainMode mainMode() const { return m_mainMode; }
    PolishMode polishMode() const { return m_polishMode; }
    const QMap<QString, std::optional<PolishResult>> &polishResults() const
    {
        return m_polishResults;
    }
    const QMap<QString, std::optional<ExplainResult>> &explainResults() const
    {
        return m_explainResults;
    }
    const QMap<QString, bool> &loadingStates() const { return m_loading; }
    const QMap<QString, bool> &completedStates() const { return m_completed; }
    const QMap<QString, bool> &engineStates() const { return m_engineStates; }
    const QMap<QString, QString> &collapsedStates() const { return m_collapsedStates; }
    // Grows with every full run (all engines); a single engine's run leaves it.
    int runCounter() const { return m_runCounter; }

    // Both return once every stream has been started; the answers arrive later.
    void handlePolish(const QString &text, const std::optional<Engine> &engine = std::nullopt);
    void handleExplain(const QString &text);

    static bool checkPolishTextIsValid(const QString &text);
    static bool checkExplainTextIsValid(const QString &text);

    QList<Engine> enabledPolishEngines() const;
    // The engine's record as the engines holder has it now (edits keep the id); none once gone.
    std::optional<Engine> currentEngine(const QString &engineId) const;
    QList<Engine> enabledPolishEnginesWithCollapsedStates() const;

    void setMainMode(MainMode mode);
    void setPolishMode(PolishMode mode);
    // The page's edits; no notification.
    void setInputText(const QString &text);
    void resetResults(const std::optional<Engine> &engine = std::nullopt);
    void onPageActivated() { m_pageActive = true; }
    // The page went out of sight: stop every running request; later answers are not taken.
    void cancelAndReset();
    QCoro::Task<> loadLocalSettings();
    void updateLocalPolishEngineState(const Engine &engine, bool enabled);
    void updateLocalPolishEngineCollapsedState(const Engine &engine, const QString &mode);

    // The direct client's explanation events turned into results: `text` is what has come so far.
    // Gives the result to deliver, if any; `endStream` is set when the stream ends with it.
    static std::optional<ExplainResult>
    convertAiStreamToExplainResult(const Json &event, QString &text, bool &endStream);
    // The explanation object inside raw, possibly unfinished, JSON text.
    static std::optional<Json> extractExplainResultFromRawContent(const QString &raw);

Q_SIGNALS:
    void changed();
    void resultChanged(const QString &engineId);

private:
    void notify(const QString &engineId);
    void cancelRunning();
    static bool hasLetter(const QString &text);
    void startPolish(const Engine &engine);
    void startExplain(const Engine &engine);
    // Makes the stream the engine's current one; the one it replaces ends without a word.
    void keepStream(const QString &engineId, std::unique_ptr<EngineStream> stream);
    void dropStream(const QString &engineId, EngineStream *stream);
    void takePolish(const QString &engineId, const PolishResult &result);
    void takeExplain(const QString &engineId, const ExplainResult &result);
    void failPolish(const Engine &engine, const QString &message);
    void failExplain(const Engine &engine, const QString &message);
    void endPolish(const Engine &engine, EngineStream *stream);
    void endExplain(const Engine &engine, EngineStream *stream);

    ServiceProvider &m_services;
    EnginesProvider &m_engines;
    SettingProvider &m_settings;
    SettingDb &m_settingDb;
    std::unique_ptr<AiTranslateService> m_ai;
    PolishHistoryHandOver m_history;
    std::map<QString, std::unique_ptr<EngineStream>> m_streams;

    bool m_pageActive = true;
    QString m_inputText;
    MainMode m_mainMode = MainMode::Polish;
    PolishMode m_polishMode = PolishMode::Correct;
    QMap<QString, std::optional<PolishResult>> m_polishResults;
    QMap<QString, std::optional<ExplainResult>> m_explainResults;
    QMap<QString, bool> m_loading;
    QMap<QString, bool> m_completed;
    QMap<QString, bool> m_engineStates;
    QMap<QString, QString> m_collapsedStates;
    int m_runCounter = 0;
    static inline PolishManagerProvider *s_instance = nullptr;
};
