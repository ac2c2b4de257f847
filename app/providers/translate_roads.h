#pragma once

#include "models/engine.h"
#include "models/language.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"
#include "services/ai_translate_service.h"

#include <functional>
#include <memory>
#include <optional>

class EngineStream;
class PromptService;
class ServiceProvider;
class SettingProvider;

// The road one engine's request takes, and how its answer comes back as results: while the
// service's direct mode is on, "ai" engines (and every engine in learning mode) ask the engine
// itself through the chat-completion client and Baidu engines ask Baidu's own interfaces; all
// others, and everything while direct mode is off, go through the service's streams. Owns the
// translate manager's own chat-completion client. Lives as long as the manager; UI thread only.
class TranslateRoads
{
public:
    // One engine's request: what to translate and the languages it goes out with.
    struct Request
    {
        Engine engine;
        QString text;
        std::optional<Language> source; // chosen by the user; none is automatic
        std::optional<Language> target;
        std::optional<Language> detectedSource;
        std::optional<Language> detectedTarget;
    };

    template <typename T>
    using Deliver = std::function<void(const T &)>;

    TranslateRoads(ServiceProvider &services, SettingProvider &settings, PromptService &prompts);

    // A plain translation: each result goes to `deliver`; none when no stream could be set up.
    std::unique_ptr<EngineStream> openPlain(const Request &request,
                                            Deliver<TranslationResult> deliver);
    // A learning-mode study. The direct road delivers once more when its stream finishes (what
    // was left unread, or the failure of an answer that is no study): listeners of `finished`
    // connected after this call hear the stream end after that.
    std::unique_ptr<EngineStream> openLearning(const Request &request,
                                               Deliver<LearningTranslationResult> deliver);
    // Stops the direct client's requests (the service's are the caller's to cancel).
    void cancelDirect();

    // The model the chat-completion client asks for, as the engine names it (trimmed, lower case).
    static QString chatModel(const Engine &engine);

private:
    ServiceProvider &m_services;
    SettingProvider &m_settings;
    AiTranslateService m_direct;
};
