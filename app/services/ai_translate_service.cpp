/*
 * Turns translation, explanation, image recognition and polishing into streamed chat requests and
 * hands the answers back as result streams. Each of these four methods picks its prompt texts,
 * builds the messages and passes them to sendStreamRequest(), which chooses model and endpoint,
 * posts the request and feeds the reply to a decoder. One request per engine id is current at a
 * time; a number per engine and a global number tell later callbacks whether theirs still is. A
 * superseded or cancelled request finishes its stream silently, while a missing prompt, a missing
 * setting or an HTTP error gives an error item before the finish.
 */
#include "services/ai_translate_service.h"

#include "core/json.h"
#include "core/print.h"
#include "i18n/translation_lookup.h"
#include "services/chat_answer_decoding.h"
#include "services/prompt_service.h"
#include "services/protocol/chat_stream_decoder.h"
#include "services/protocol/engine_requests.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;
using core::print;

namespace {

Json errorEvent(const QString &message, const char *code)
{
    // The "error" key is what marks an event as a failure; the polish() sink tests for it to fill
    // its own result type.
    return Json{{"error", message.toStdString()}, {"errorCode", code}};
}

std::optional<QString> modelTemplate(const Engine &engine)
{
    // No model and a model without extra parameters both give an empty optional, so callers need
    // not tell them apart.
    return engine.model ? engine.model->extraParams : std::nullopt;
}

QString isoCode(const Language &language)
{
    return language.isoCode().toString();
}

// What the console shows in place of the user's words and pictures: their size.
QString sizeMarker(qsizetype bytes)
{
    return u'<' + QString::number(bytes) + u" bytes>"_s;
}

// The request as it is printed: every message keeps its role, its content gives only its size.
Json withoutContent(Json body)
{
    // body is a copy, so the request that is sent keeps its content. Anything without a messages
    // array comes back unchanged.
    if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
        for (Json &message : body["messages"]) {
            if (!message.is_object() || !message.contains("content"))
                continue;
            // A reference into the message, so the size has to be worked out before the assignment
            // below overwrites it. A string counts its UTF-8 bytes, so "你好" prints as <6 bytes>;
            // other content, such as the picture request's array, counts the length of its
            // serialized form.
            const Json &content = message["content"];
            const qsizetype bytes = content.is_string()
                    ? qsizetype(content.get_ref<const std::string &>().size())
                    : json::dumpUtf8(content).size();
            message["content"] = sizeMarker(bytes).toStdString();
        }
    }
    return body;
}

// An answer that ended without being complete says how, in the interface's language, naming
// the server's own reason where it gave one.
Json described(Json event)
{
    const std::optional<QString> ended = json::string(event, "ended");
    if (!ended)
        return event;
    const QString reason = json::string(event, "reason").value_or(QString());
    // Three cases share this key. Without a reason the plain text is looked up; an incomplete
    // answer with a reason uses a second key ending in "_reason"; other endings fill the reason
    // into the plain key's text.
    const QString key = u"answer_ended_"_s + *ended;
    if (reason.isEmpty())
        event["error"] = json::str(localizedText(key));
    else if (*ended == QLatin1StringView(ChatStreamDecoder::EndReason::kIncomplete))
        event["error"] = json::str(localizedTextWith(key + u"_reason"_s, {{u"reason"_s, reason}}));
    else
        event["error"] = json::str(localizedTextWith(key, {{u"reason"_s, reason}}));
    return event;
}

} // namespace

AiTranslateService::AiTranslateService(PromptService &prompts, QObject *parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_network(std::make_unique<QNetworkAccessManager>())
{}

AiTranslateService::~AiTranslateService()
{
    // Done while the maps and the network manager still exist, because abort() emits finished() at
    // once and its handlers call back into this object.
    cancelCurrentRequest();
}

void AiTranslateService::cancelCurrentRequest()
{
    print(u"🛑 取消所有客户端直连翻译请求"_s);
    // Emptied before the loop: aborting a reply can lead to a stream's cleanup, which removes
    // entries from m_activeClients, and the loop must not walk a map that changes under it.
    const auto clients = std::exchange(m_activeClients, {});
    m_engineVersions.clear();
    // Clearing the engine numbers makes them start at 1 again, so this one has to move on: a
    // request numbered 1 before the cancel would otherwise look the same as the next one numbered
    // 1. Both changes precede the aborts, so the handlers these trigger see an outdated request
    // and stay silent.
    ++m_globalVersion;
    for (const QPointer<QNetworkReply> &reply : clients) {
        if (reply)
            reply->abort();
    }
}

bool AiTranslateService::isCurrent(const QString &engineId, quint64 number,
                                   quint64 globalVersion) const
{
    // An engine without an entry gives 0, and requests are numbered from 1, so after a cancel no
    // old number matches by accident.
    return globalVersion == m_globalVersion && m_engineVersions.value(engineId) == number;
}

AiTranslateService::Stream<Json>
AiTranslateService::eventStream(std::function<void(ResultStream<Json> *)> start)
{
    auto stream = std::make_unique<ResultStream<Json>>();
    // The caller owns the stream. The start function holds only this raw pointer, which is why the
    // stream itself is passed to startLater() along with the service.
    auto *out = stream.get();
    startLater(this, out, [out, start = std::move(start)] { start(out); });
    return stream;
}

AiTranslateService::Stream<Json> AiTranslateService::translateText(Engine engine, Language from,
                                                                   bool isLearningMode,
                                                                   QString text, Language to)
{
    // Everything is captured by value, since the stored function must not depend on this call's
    // parameters.
    return eventStream([this, engine, from, isLearningMode, text, to](ResultStream<Json> *out) {
        const std::optional<Json> modelSettings =
                engine_requests::parseExtraParams(modelTemplate(engine), text, from, to);
        const PromptSet prompts = m_prompts.promptSet();
        const std::optional<Json> entry = prompts.translationEntry(isLearningMode, isoCode(from));
        // Failures up to here and just below end the stream before sendStreamRequest() is reached,
        // so they neither take a new number nor abort the engine's running request. A missing
        // entry and an entry without its texts carry different error codes.
        if (!entry) {
            out->emitItem(errorEvent(u"Prompt configuration not found"_s, "PROMPT_NOT_FOUND"));
            out->finish();
            return;
        }
        const std::optional<QString> system = PromptSet::text(*entry, "system");
        const std::optional<QString> user = PromptSet::text(*entry, "userTemplate");
        if (!system || !user) {
            const QString problem = u"prompt entry lacks its system text or user template"_s;
            print(u"❌ 翻译失败: "_s + problem);
            out->emitItem(errorEvent(problem, "TRANSLATE_ERROR"));
            out->finish();
            return;
        }
        // Languages are filled in first and the user's text last, so a language placeholder that
        // happens to occur in the text is left as it is.
        const QString systemPrompt = PromptSet::fillLanguages(*system, isoCode(from), isoCode(to));
        const QString userTemplate = PromptSet::fillLanguages(*user, isoCode(from), isoCode(to));
        const QString userPrompt = PromptSet::fillText(userTemplate, text);
        print(u"🟡 系统提示词: "_s + systemPrompt);
        // The same template is filled a second time with a size marker, so the console shows the
        // prompt without the user's words; a text of 5 bytes appears as <5 bytes>.
        print(u"🟡 用户提示词: "_s
              + PromptSet::fillText(userTemplate, sizeMarker(text.toUtf8().size())));
        const Json messages =
                Json::array({{{"role", "system"}, {"content", systemPrompt.toStdString()}},
                             {{"role", "user"}, {"content", userPrompt.toStdString()}}});
        // Outside learning mode this stays an empty object, and mergeOver() has only the model's
        // own parameters to add.
        Json settings = Json::object();
        if (isLearningMode)
            settings = Json{{"response_format", {{"type", "text"}}}, {"temperature", 0.6}};
        sendStreamRequest(out, engine, text, messages,
                          engine_requests::mergeOver(settings, modelSettings),
                          [out](const Json &event) { out->emitItem(event); });
    });
}

AiTranslateService::Stream<Json> AiTranslateService::explain(Engine engine, QString text)
{
    return eventStream([this, engine, text](ResultStream<Json> *out) {
        const std::optional<Json> modelSettings =
                engine_requests::parseExtraParams(modelTemplate(engine), text);
        const std::optional<Json> entry = m_prompts.promptSet().entry("explain");
        // Also empty when the entry itself is missing, so the check below covers both cases and
        // chooses the message by whether there is an entry.
        const std::optional<QString> system =
                entry ? PromptSet::text(*entry, "system") : std::nullopt;
        if (!entry || !system) {
            out->emitItem(errorEvent(entry ? u"Explain system prompt not found"_s
                                           : u"Explain prompt configuration not found"_s,
                                     "PROMPT_NOT_FOUND"));
            out->finish();
            return;
        }
        const std::optional<QString> user = PromptSet::text(*entry, "userTemplate");
        if (!user) {
            const QString problem = u"explain entry lacks its user template"_s;
            print(u"❌ 解释失败: "_s + problem);
            out->emitItem(errorEvent(problem, "EXPLAIN_ERROR"));
            out->finish();
            return;
        }
        const Json messages = Json::array(
                {{{"role", "system"}, {"content", system->toStdString()}},
                 {{"role", "user"}, {"content", PromptSet::fillText(*user, text).toStdString()}}});
        // Asks for a JSON object, so the explain prompt and this setting belong together: chat
        // endpoints commonly expect the prompt to ask for JSON as well. The answer is limited to
        // 3000 tokens.
        const Json settings{{"response_format", {{"type", "json_object"}}},
                            {"temperature", 0.6},
                            {"max_tokens", 3000}};
        sendStreamRequest(out, engine, text, messages,
                          engine_requests::mergeOver(settings, modelSettings),
                          [out](const Json &event) { out->emitItem(event); });
    });
}

AiTranslateService::Stream<Json> AiTranslateService::recognizeImageText(Engine engine,
                                                                        QString imageBase64)
{
    return eventStream([this, engine, imageBase64](ResultStream<Json> *out) {
        const std::optional<Json> entry = m_prompts.promptSet().entry("imageRecognition");
        if (!entry) {
            out->emitItem(errorEvent(u"Image recognition prompt configuration not found"_s,
                                     "PROMPT_NOT_FOUND"));
            out->finish();
            return;
        }
        const std::optional<QString> system = PromptSet::text(*entry, "system");
        const std::optional<QString> user = PromptSet::text(*entry, "userTemplate");
        if (!system || !user) {
            const QString problem = u"image recognition entry lacks its texts"_s;
            print(u"❌ 图片识别失败: "_s + problem);
            out->emitItem(errorEvent(problem, "IMAGE_RECOGNITION_ERROR"));
            out->finish();
            return;
        }
        // The data URL names JPEG whatever the image is; the endpoints take it as it is.
        const Json content =
                Json::array({{{"type", "text"}, {"text", user->toStdString()}},
                             {{"type", "image_url"},
                              {"image_url",
                               {{"url", "data:image/jpeg;base64," + imageBase64.toStdString()}}}}});
        // The user content is an array here, not a string; withoutContent() replaces it as a whole
        // by its size, so the picture data does not fill the console.
        const Json messages = Json::array({{{"role", "system"}, {"content", system->toStdString()}},
                                           {{"role", "user"}, {"content", content}}});
        // A picture request sends no settings and does not use the model's extra parameters. There
        // is no user text either, so the decoder is given an empty one.
        sendStreamRequest(out, engine, QString(), messages, std::nullopt,
                          [out](const Json &event) { out->emitItem(event); });
    });
}

AiTranslateService::Stream<PolishResult> AiTranslateService::polish(Engine engine, QString mode,
                                                                    QString text)
{
    // The item type differs from the other three, so this method sets up its stream itself instead
    // of using eventStream(). Each item carries the whole text so far, not just the newest piece.
    auto stream = std::make_unique<ResultStream<PolishResult>>();
    auto *out = stream.get();
    startLater(this, out, [this, out, engine, mode, text] {
        // Reports what goes wrong before anything is sent: one item with code -1, then the end of
        // the stream.
        const auto failure = [out](const QString &message) {
            out->emitItem(PolishResult{.errorCode = -1, .errorMsg = message});
            out->finish();
        };
        const std::optional<Json> modelSettings =
                engine_requests::parseExtraParams(modelTemplate(engine), text);
        const std::optional<Json> entry = m_prompts.promptSet().entry("polish");
        if (!entry) {
            failure(u"Polish prompt configuration not found"_s);
            return;
        }
        // The mode name is itself the key of the system text in the polish entry, so a new mode
        // needs a prompt text under exactly that name.
        const std::optional<QString> system = PromptSet::text(*entry, mode.toStdString());
        if (!system) {
            failure(u"Polish mode not found: "_s + mode);
            return;
        }
        const std::optional<QString> user = PromptSet::text(*entry, "userTemplate");
        if (!user) {
            const QString problem = u"polish entry lacks its user template"_s;
            print(u"❌ 润色失败: "_s + problem);
            failure(problem);
            return;
        }
        const Json messages = Json::array(
                {{{"role", "system"}, {"content", system->toStdString()}},
                 {{"role", "user"}, {"content", PromptSet::fillText(*user, text).toStdString()}}});
        // Shared because the sink is copied into several callbacks further down; a plain string
        // captured by value would give each copy a text of its own.
        auto polished = std::make_shared<QString>();
        sendStreamRequest(
                out, engine, text, messages, modelSettings, [out, polished](const Json &event) {
                    if (const std::optional<QString> error = json::string(event, "error")) {
                        // What was polished so far stays beside the reason.
                        out->emitItem(PolishResult{
                                .text = *polished, .errorCode = -1, .errorMsg = *error});
                        // Needed for an answer that ended incomplete: described() gives that event
                        // its error text only after deliver() has checked for one, so deliver()
                        // would not finish the stream for it.
                        out->finish();
                        return;
                    }
                    // An event without text adds nothing but still produces an item. Pieces "Hel"
                    // and "lo" give "Hello"; a replacement "Hi" after them gives "Hi".
                    const QString piece = json::string(event, "text").value_or(QString());
                    // A replacement gives the whole text: thinking was told apart late.
                    *polished = json::boolean(event, "replace").value_or(false) ? piece
                                                                                : *polished + piece;
                    // An event that does not say so counts as partial; only an explicit false
                    // marks the final text.
                    out->emitItem(PolishResult{
                            .text = *polished,
                            .isPartial = json::boolean(event, "isPartial").value_or(true)});
                });
    });
    return stream;
}

void AiTranslateService::sendStreamRequest(EngineStream *out, Engine engine, QString userText,
                                           Json messages, std::optional<Json> extraParams,
                                           EventSink sink)
{
    const QString id = engine.id;
    const quint64 globalVersion = m_globalVersion;
    // The first request of an engine gets 1, the next 2. The new number is stored before the
    // previous reply is aborted, so that reply's finished() handler finds itself outdated and ends
    // without an error item. This happens ahead of the model and endpoint checks, so a request
    // that fails those has still replaced the earlier one.
    const quint64 number = m_engineVersions.value(id) + 1;
    m_engineVersions.insert(id, number);
    if (const QPointer<QNetworkReply> previous = m_activeClients.take(id))
        previous->abort();

    // Ends the stream with a last item sent through the sink, so polish() receives it in its own
    // form too.
    const auto end = [out, sink](std::optional<Json> event = std::nullopt) {
        if (event)
            sink(*event);
        out->finish();
    };
    // A custom model name wins over the chosen model, and both are trimmed. A name of blanks
    // counts as unset, so "  " falls back to the model's code.
    const QString model = engine.customModel && !engine.customModel->trimmed().isEmpty()
            ? engine.customModel->trimmed()
            : (engine.model ? engine.model->modelCode.trimmed() : QString());
    if (model.isEmpty()) {
        print(u"❌ 引擎配置错误：模型名称为空"_s);
        end(errorEvent(u"引擎未配置模型名称"_s, "MODEL_NOT_CONFIGURED"));
        return;
    }
    // The engine's own address comes first, then its company's; an empty one counts as missing. It
    // is posted to exactly as given, with no path added, so it must be the full address of the
    // chat endpoint.
    QString endpoint = engine.baseUrl.value_or(QString());
    if (endpoint.isEmpty() && engine.company)
        endpoint = engine.company->baseUrl;
    if (endpoint.isEmpty()) {
        end(errorEvent(u"引擎未配置 API 地址"_s, "BASEURL_NOT_CONFIGURED"));
        return;
    }

    const Json body = engine_requests::chatCompletionBody(model, messages, extraParams);
    print(u"📤 API 请求: "_s + json::dump(withoutContent(body)));
    // Aborting the previous reply above runs its handlers at once, and a listener there may cancel
    // everything or start another request for this engine. In that case this one is already
    // outdated and nothing is posted.
    if (!isCurrent(id, number, globalVersion)) {
        print(u"⚠️ 引擎 "_s + id + u" 的请求已被取消"_s);
        out->finish();
        return;
    }

    QNetworkRequest request{QUrl(endpoint)};
    request.setRawHeader("Authorization", "Bearer " + engine.apiKey.value_or(QString()).toUtf8());
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    request.setRawHeader("Accept", "text/event-stream");
    QNetworkReply *reply = m_network->post(request, json::dumpUtf8(body));
    // Owned by the stream from here on, so a reply that has not been released by then goes when
    // the stream is destroyed.
    reply->setParent(out);
    // Registered so that the next request for this engine, or a cancel, can find and abort it.
    m_activeClients.insert(id, reply);

    QPointer<AiTranslateService> self(this);
    const QPointer<QNetworkReply> weakReply(reply);
    // The cleanup may outlive the service, hence the guarded pointer. The map entry is removed
    // only if it is still this reply: a newer request for the same engine may have put its own
    // there. The reply is released in either case.
    out->setCleanup([self, id, weakReply] {
        if (self && self->m_activeClients.value(id) == weakReply)
            self->m_activeClients.remove(id);
        releaseReply(weakReply.data());
    });
    // Compares the numbers captured at the start with the present ones; once the service is gone
    // the answer is false.
    const auto current = [self, id, number, globalVersion] {
        return self && self->isCurrent(id, number, globalVersion);
    };
    const auto status = [reply] {
        // Without an HTTP response the attribute is empty and this gives 0, which the finished()
        // handler treats as a connection failure, not as a status.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    auto decoder = std::make_shared<ChatStreamDecoder>();
    decoder->setUserText(userText);
    // Both handlers below hold this shared object, so the decoding state lasts from the first
    // chunk to the end of the reply.
    const std::shared_ptr<ChatAnswerDecoding> decoding = ChatAnswerDecoding::create(out, decoder);
    // Passes events on while the stream runs and the request is current; an error event ends it.
    // False once it has ended: its listener may have let go of it by then.
    const auto deliver = [out, sink, current](QList<Json> events) {
        // The sink can lead to the stream's deletion, so this guard is checked after each event
        // before out is used again.
        const QPointer<EngineStream> alive(out);
        if (!current()) {
            out->finish(); // superseded or cancelled while the answer was decoded: silent
            return false;
        }
        for (Json &event : events) {
            // Read before the event is moved away and before described() can add an error text. An
            // event that only tells how the answer ended is therefore not an error here, and the
            // events after it are still passed on.
            const bool error = event.contains("error");
            sink(described(std::move(event)));
            if (!alive || out->isFinished())
                return false;
            if (error) {
                out->finish();
                return false;
            }
        }
        return !out->isFinished();
    };
    // The stream is the context object of both connections, so they end with it and the handlers
    // never run with a dangling out.
    connect(reply, &QNetworkReply::readyRead, out,
            [out, reply, id, current, status, decoding, deliver] {
                if (status() != 200)
                    return; // an error body is read whole at the end
                if (!current()) {
                    print(u"⚠️ 引擎 "_s + id + u" 的流处理中断: 请求已被取消"_s);
                    out->finish();
                    return;
                }
                decoding->feed(reply->readAll(), deliver);
            });
    connect(reply, &QNetworkReply::finished, out,
            [out, reply, current, status, decoding, deliver, end] {
                if (!current()) {
                    out->finish(); // superseded or cancelled: silent
                    return;
                }
                const int code = status();
                // A status such as 401 is reported from its body and ends here. A 0 goes on to the
                // decoding, which is told below why the connection broke.
                if (code != 200 && code != 0) {
                    const QByteArray body = reply->readAll();
                    print(u"❌ API 错误 ("_s + QString::number(code) + u"): "_s
                          + QString::fromUtf8(body));
                    // The card shows the server's reason, bounded; the whole body is printed.
                    end(errorEvent(
                            ChatStreamDecoder::statusError(
                                    code,
                                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                            .toString(),
                                    body),
                            "-1"));
                    return;
                }
                // The connection failed or broke off while the request was current: that ends the
                // answer, unless the server had ended it already.
                std::optional<QString> brokenBy;
                // Qt sets an error for HTTP failures as well, but those have returned above; what
                // is left is a connection that failed or broke off, possibly after a 200 and part
                // of the answer.
                if (reply->error() != QNetworkReply::NoError)
                    brokenBy = reply->errorString();
                // Bytes still unread belong to the answer only after a 200, so otherwise an empty
                // array is passed. deliver() returns false once the stream has ended, which keeps
                // the callback from finishing it again.
                decoding->end(code == 200 ? reply->readAll() : QByteArray(), std::move(brokenBy),
                              [out, deliver](QList<Json> events) {
                                  if (deliver(std::move(events)))
                                      out->finish();
                              });
            });
}
