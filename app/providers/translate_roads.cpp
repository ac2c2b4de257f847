/*
 * Opens one engine's answer to one request and hands each decoded result to the caller's callback.
 * The client direct setting, together with the engine's vendor type for plain translation, decides
 * between the chat client, a direct Baidu call and the server. Streams from the translation
 * service already carry typed results, so the callback is attached to them as it is. The chat
 * client's streams carry JSON events, which a reader shared by the stream's handlers turns into
 * results. The caller owns the returned stream and must expect null when none could be opened.
 */
#include "providers/translate_roads.h"

#include "core/print.h"
#include "models/language_data.h"
#include "providers/setting_provider.h"
#include "services/engine_stream.h"
#include "services/protocol/chat_results.h"
#include "services/service_provider.h"
#include "services/translation_service.h"

using namespace Qt::StringLiterals;
using core::print;

namespace {

// An engine without a company counts as "ai", so in direct mode its plain translation goes to the
// chat client.
QString vendorType(const Engine &engine)
{
    return engine.company ? engine.company->companyType : u"ai"_s;
}

// Empty when no language is set, which lets the reader tell a chosen language from a detected or
// default one.
QString isoCodeOf(const std::optional<Language> &language)
{
    return language ? language->isoCode().toString() : QString();
}

// The chat-completion client needs languages: the chosen one, else the detected one, else the
// first of the language list.
Language chatSource(const TranslateRoads::Request &request)
{
    // The arguments of `value_or` are evaluated even when a language was chosen, so the language
    // list must never be empty.
    return request.source.value_or(
            request.detectedSource.value_or(LanguageData::languages().front()));
}

Language chatTarget(const TranslateRoads::Request &request)
{
    return request.target.value_or(
            request.detectedTarget.value_or(LanguageData::languages().front()));
}

// The service and Baidu's interfaces take none for automatic.
std::optional<Language> streamSource(const TranslateRoads::Request &request)
{
    return request.source ? request.source : request.detectedSource;
}

std::optional<Language> streamTarget(const TranslateRoads::Request &request)
{
    return request.target ? request.target : request.detectedTarget;
}

} // namespace

TranslateRoads::TranslateRoads(ServiceProvider &services, SettingProvider &settings,
                               PromptService &prompts)
    : m_services(services)
    , m_settings(settings)
    , m_direct(prompts)
{}

// A custom model wins unless it is blank: " Qwen-MT-Plus " gives "qwen-mt-plus", while "  " falls
// through to the engine's own model. Lower case makes the name check in `openPlain` ignore case.
// Without either model the result is empty.
QString TranslateRoads::chatModel(const Engine &engine)
{
    if (engine.customModel && !engine.customModel->trimmed().isEmpty())
        return engine.customModel->trimmed().toLower();
    return engine.model ? engine.model->modelCode.trimmed().toLower() : QString();
}

// Reaches only requests made through the chat client; streams opened by the translation service
// are not touched here.
void TranslateRoads::cancelDirect()
{
    m_direct.cancelCurrentRequest();
}

std::unique_ptr<EngineStream> TranslateRoads::openPlain(const Request &request,
                                                        Deliver<TranslationResult> deliver)
{
    const Engine &engine = request.engine;
    const QString &text = request.text;
    const QString type = vendorType(engine);
    // Read anew for each request, so a changed setting applies from the next one on.
    const bool direct = m_settings.useClientDirectMode();
    if (direct && type == u"ai"_s) {
        print(u"🚀 使用客户端直连模式 - AI翻译"_s);
        const Language from = chatSource(request);
        const Language to = chatTarget(request);
        auto events = m_direct.translateText(engine, from, false, text, to);
        if (!events)
            return nullptr;
        // One reader serves all events of the stream, and the handler's copy of the pointer keeps
        // it alive after this method returns. It gets the codes actually sent as well as the
        // chosen ones, which are empty if the user left them open.
        auto reader = std::make_shared<ChatTranslationReader>(
                text,
                ChatTranslationReader::Languages{from.isoCode().toString(), to.isoCode().toString(),
                                                 isoCodeOf(request.source),
                                                 isoCodeOf(request.target)},
                chatModel(engine).contains(u"qwen-mt"_s));
        // An event from which the reader gets no result delivers nothing.
        events->onItem([reader, deliver = std::move(deliver)](const Json &event) {
            if (std::optional<TranslationResult> result = reader->read(event))
                deliver(*result);
        });
        return events;
    }

    TranslationService &service = m_services.translationService();
    const std::optional<Language> from = streamSource(request);
    const std::optional<Language> to = streamTarget(request);
    std::unique_ptr<ResultStream<TranslationResult>> results;
    // Direct mode with type "ai" has already returned, so only other vendors arrive here. A direct
    // type that is neither "baidu" nor "baiduai" falls back to the same server call as an ordinary
    // engine.
    if (direct && type == u"baidu"_s) {
        print(u"🚀 使用客户端直连模式 - 百度翻译"_s);
        results = service.translateWithBaiduDirectStream(engine, from, text, to);
    } else if (direct && type == u"baiduai"_s) {
        print(u"🚀 使用客户端直连模式 - 百度AI翻译"_s);
        results = service.translateWithBaiduAiDirectStream(engine, from, text, to);
    } else if (direct) {
        print(u"🌐 未知引擎类型 "_s + type + u"，降级到服务器端"_s);
        results = service.translateWithEngineStream(engine, from, text, to);
    } else if (type == u"baidu"_s || type == u"baiduai"_s) {
        print(u"🌐 使用服务器端翻译 - "_s + type);
        results = service.translateWithBaiduStream(engine, from, text, to);
    } else {
        print(u"🌐 使用服务器端翻译 - "_s + type);
        results = service.translateWithEngineStream(engine, from, text, to);
    }
    // A null stream is passed on as it is, without attaching the callback.
    if (results)
        results->onItem(std::move(deliver));
    return results;
}

std::unique_ptr<EngineStream>
TranslateRoads::openLearning(const Request &request, Deliver<LearningTranslationResult> deliver)
{
    // The vendor type plays no part in learning mode: with direct mode on, a Baidu engine goes to
    // the chat client too.
    const Engine &engine = request.engine;
    if (!m_settings.useClientDirectMode()) {
        print(u"🌐 使用服务器端学习模式翻译"_s);
        auto results = m_services.translationService().translateInLearningModeStream(
                engine, streamSource(request), request.text, streamTarget(request));
        if (results)
            results->onItem(std::move(deliver));
        return results;
    }
    print(u"🚀 使用客户端直连模式 - 学习模式"_s);
    auto events = m_direct.translateText(engine, chatSource(request), true, request.text,
                                         chatTarget(request));
    if (!events)
        return nullptr;
    auto reader = std::make_shared<ChatLearningReader>(request.text);
    // `deliver` is copied here, not moved, because the handler for the end of the stream needs it
    // as well.
    events->onItem([reader, deliver](const Json &event) {
        if (std::optional<LearningTranslationResult> result = reader->read(event))
            deliver(*result);
    });
    // Connected before any caller's: the last study reaches the caller before the end does.
    QObject::connect(events.get(), &EngineStream::finished, events.get(), [reader, deliver] {
        // The reader may still hold a study that no single event released; if it has none, the
        // stream ends without a further delivery.
        if (std::optional<LearningTranslationResult> last = reader->finish())
            deliver(*last);
    });
    return events;
}
