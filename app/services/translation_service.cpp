/*
 * Turns requests for translation, image recognition, learning mode, polishing and explanation into
 * streams of typed results. The requests that go through the ApiClient share one path: a method
 * fills a ServiceCallSetup and a read function, serviceStream() creates the stream and opens the
 * call, and the callbacks made by the read function turn text chunks into items. The two direct
 * Baidu calls use m_network instead and read one whole reply. On both paths openCall() puts a
 * cancel token into m_registry, so cancelCurrentRequest() reaches them, and the stream's cleanup
 * takes it out again. Failures mostly arrive as a result item with an error before the stream
 * finishes; image recognition ends a failed request through fail() instead.
 */
#include "services/translation_service.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/print.h"
#include "services/api_client.h"
#include "services/protocol/engine_requests.h"
#include "services/protocol/raw_content.h"
#include "services/protocol/stream_readers.h"
#include "services/protocol/streaming_json.h"
#include "services/record_lines.h"
#include "services/service_call.h"
#include "services/service_endpoints.h"
#include "services/service_stream.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using core::print;

namespace {

// Each direct call starts without cookies, as a fresh client would: nothing an answer sets is
// kept for a later call or another engine.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // The access manager passes the cookies of a reply here. Storing none leaves the base class's
    // jar empty, so its lookup for the next request finds nothing to send.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// How an engine is named in the diagnostic lines: its model.
QString engineLabel(const Engine &engine)
{
    // The model wins over customModel here, the reverse of modelCode(): an engine that has both is
    // logged under its modelName, while its customModel is what modelCode() returns.
    if (engine.model)
        return engine.model->modelName;
    return engine.customModel.value_or(engine.name);
}

// A custom model wins over the listed one. With neither, the result is a null string, so a search
// in it, such as the one for "qwen-mt", simply finds nothing.
QString modelCode(const Engine &engine)
{
    if (engine.customModel)
        return *engine.customModel;
    return engine.model ? engine.model->modelCode : QString();
}

// A JSON string is taken without its quotes. Any other value becomes its JSON text, so a reason
// sent as {"code":1} still reaches the user as words instead of being lost.
QString textOf(const Json &value)
{
    return value.is_string() ? json::toQString(value) : json::dump(value);
}

// What a Baidu answer whose list holds no translated text says.
QString noTranslation(const QString &interfaceName)
{
    return interfaceName + u"没有返回译文"_s;
}

// One item with text is enough: dst values "" and "a" together give true. An empty list gives
// false. Only the length counts, so a dst of a single space passes as a translation.
bool hasTranslation(const QList<TransResultItem> &items)
{
    return std::ranges::any_of(items,
                               [](const TransResultItem &item) { return !item.dst.isEmpty(); });
}

// A "trans_result" list: objects {"src", "dst"}, missing members read as the empty text.
Result<QList<TransResultItem>> transResultItems(const Json &list)
{
    QList<TransResultItem> items;
    for (const Json &item : list) {
        // One bad item rejects the whole list: [{"dst":"a"}, 5] gives the error and drops "a".
        // Callers therefore never show part of a translation as if it were all of it.
        if (!item.is_object())
            return fail(ErrorKind::Parse, u"trans_result holds an item that is not an object"_s);
        Result<TransResultItem> parsed = TransResultItem::fromJson(item);
        if (!parsed)
            return parsed.error();
        items.append(std::move(parsed).value());
    }
    return items;
}

} // namespace

namespace {

// A translation stream's request failed before its answer: one error result, "请登录" for 401.
void reportTranslationFailure(const Error &error, ResultStream<TranslationResult> &out,
                              const TranslationLineParser &results, const QString &label)
{
    // Only the item is sent here. Ending the stream is left to the finished handler in
    // serviceStream(), which finds call->failed set and calls out->finish().
    print(u"🔴 翻译流异常 (引擎: "_s + label + u"): "_s + error.message);
    if (error.httpStatus == 401)
        out.emitItem(results.error(u"请登录"_s));
    else
        out.emitItem(results.error(error.message.isEmpty() ? u"翻译服务错误"_s : error.message));
}

} // namespace

TranslationService::TranslationService(ApiClient &apiClient, QObject *parent)
    : QObject(parent)
    , m_client(apiClient)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The jar is a child of the manager and goes with it. It is set in the constructor, before a
    // request can go out, because the manager would otherwise use its default jar, which keeps
    // cookies in memory between calls.
    m_network->setCookieJar(new NoCookieJar(m_network.get()));
}

// Defined in this file, where QNetworkAccessManager is a complete type, as deleting it through a
// std::unique_ptr requires.
TranslationService::~TranslationService() = default;

// Puts a token into the same registry that openCall() uses, so cancelCurrentRequest() cancels it
// along with the tokens of running streams.
std::shared_ptr<CancelToken> TranslationService::createEngineToken(const QString &key)
{
    return m_registry.create(key);
}

// The key is the engine's id for translation, learning mode, polishing and explanation, but
// "image_recognition_" plus the image key for image recognition. A stream's key is registered when
// its request starts in openCall(), not when the stream object is created.
bool TranslationService::hasRequest(const QString &key) const
{
    return m_registry.find(key) != nullptr;
}

// Cancels every token in the registry, whichever engine or image it belongs to, not just the
// latest one. The line is printed even when nothing was running.
void TranslationService::cancelCurrentRequest()
{
    m_registry.cancelAll(u"All requests cancelled by user"_s);
    print(u"🟡 已取消所有引擎的翻译请求"_s);
}

// A stream copies its limit when its request starts, so a change here leaves running streams as
// they are. The limit is the number of chunks still accepted: with 3, the fourth chunk stops the
// stream, and with 0 the first one does.
void TranslationService::setChunkLimits(int imageChunks, int learningChunks)
{
    m_maxImageChunks = imageChunks;
    m_maxLearningChunks = learningChunks;
}

QString TranslationService::completeStreamingJson(const QString &text)
{
    return streaming_json::completeStreamingJson(text);
}

std::optional<LearningTranslationResult>
TranslationService::extractLearningResultFromRawContent(const QString &rawContent)
{
    return raw_content::learningResult(rawContent);
}

// Ties three lifetimes together: the call is a child of the stream, its token is registered under
// the key, and the stream's cleanup undoes both. It has to run once per request, before anything
// reads call->token.
ServiceCall *TranslationService::openCall(EngineStream *stream, const QString &key,
                                          const QString &cleanupLine)
{
    auto *call = new ServiceCall(stream);
    call->token = m_registry.create(key);
    // The cleanup may run when the service or the call is already gone, so both are held weakly
    // and tested. The token is captured by value instead, which keeps it at hand for the release
    // even after the call has been destroyed.
    QPointer<TranslationService> self(this);
    QPointer<ServiceCall> weakCall(call);
    stream->setCleanup([self, weakCall, key, token = call->token, cleanupLine] {
        if (weakCall)
            weakCall->stop();
        // The token goes along with the key because a newer call for the same engine is registered
        // under the same key; the key alone could not tell the two apart.
        if (self)
            self->m_registry.release(key, token);
        if (!cleanupLine.isEmpty())
            print(cleanupLine);
    });
    return call;
}

// The caller owns the returned stream, and the function given to startLater works on a raw pointer
// to it, with the stream passed along as context. What differs between the kinds of request sits
// in the setup (body, limits, log lines) and in the callbacks that read() returns: chunk and
// failure, plus the optional rest and maxChunks with tooMany.
template <typename T>
TranslationService::Stream<T> TranslationService::serviceStream(ServiceCallSetup setup,
                                                                Reading<T> read)
{
    auto stream = std::make_unique<ResultStream<T>>();
    auto *out = stream.get();
    startLater(this, out, [this, out, setup = std::move(setup), read = std::move(read)] {
        ServiceCall *call = openCall(out, setup.key, setup.cleanupLine);
        call->endedLine = setup.endedLine;
        // Both limits are optional and are set before open(), so they are in place when the
        // request goes out. The silence limit is used only by translateWithEngineStream().
        if (setup.limit)
            call->limit(*setup.limit);
        if (setup.silenceLimit)
            call->silenceLimit(*setup.silenceLimit);
        call->open(m_client, setup.path, setup.body, setup.showToast);

        // read() runs once per request, so the parsers and buffers it creates belong to this call
        // alone. The connections below need call->stream(), so they have to stay after open().
        const ServiceCallReading reading = read(out, call);
        connect(call->stream(), &ServiceStream::item, out, [call, reading](const QString &chunk) {
            // Each chunk counts and restarts the silence limit before anything looks at its
            // content, so even a chunk that yields no item shows that the service is still
            // answering.
            ++call->chunks;
            call->resetSilence();
            // The chunk over the limit is not read: with a limit of 3, the fourth goes to
            // tooMany(), which only emits the error item, and call->end() then closes the stream.
            if (reading.maxChunks && call->chunks > *reading.maxChunks) {
                reading.tooMany(call->chunks);
                call->end();
                return;
            }
            reading.chunk(chunk);
        });
        connect(call->stream(), &ServiceStream::failed, out, [call, reading](const Error &error) {
            // Marks that failure() has reported the problem. The finished handler then skips
            // rest() and call->end(), which would treat the broken answer as a complete one.
            call->failed = true;
            reading.failure(error);
        });
        connect(call->stream(), &ServiceStream::finished, out,
                [out, call, reading, cancelledLine = setup.cancelledLine] {
                    // Cancellation is tested before failure, so a call that was cancelled and also
                    // failed prints the cancelled line. In both cases rest() is skipped and text
                    // still held by a reader is dropped.
                    if (call->token->isCancelled()) {
                        if (!cancelledLine.isEmpty())
                            print(cancelledLine);
                        out->finish();
                        return;
                    }
                    if (call->failed) {
                        out->finish();
                        return;
                    }
                    // rest() returns false when the reader has already ended the stream itself, so
                    // call->end() must not follow. A reader without rest() goes straight to the
                    // end.
                    if (reading.rest && !reading.rest())
                        return;
                    call->end();
                });
    });
    return stream;
}

TranslationService::Stream<TranslationResult>
TranslationService::translateWithEngineStream(Engine engine, OptionalLanguage from, QString text,
                                              OptionalLanguage to)
{
    const QString label = engineLabel(engine);
    // The two limits work together: chunks keep restarting the silence limit through
    // resetSilence(), while nothing here restarts the overall one. An answer that trickles on
    // without a pause is therefore still stopped.
    ServiceCallSetup setup{
            .key = engine.id,
            .path = QString(endpoints::kTranslate),
            .body = engine_requests::translateBody(text, engine.id, engine.type == u"baidu"_s, from,
                                                   to),
            .limit = CallLimit{kTranslationLimit,
                               u"🔴 翻译请求超时，强制结束 (引擎: "_s + label + u")"_s,
                               u"Translation timeout after 3 minutes"_s},
            .silenceLimit =
                    CallLimit{kTranslationSilenceLimit,
                              u"🔴 翻译流心跳超时，60秒无数据接收 (引擎: "_s + label + u")"_s,
                              u"Translation heartbeat timeout"_s},
            .cleanupLine = u"🧹 翻译流清理完成 (引擎: "_s + label + u")"_s,
            .cancelledLine = u"🟡 翻译请求被取消 (引擎: "_s + label + u")"_s,
            .endedLine = u"✅ 翻译流正常结束 (引擎: "_s + label + u")"_s};
    // The function runs after this method has returned, so it captures copies of the engine, the
    // languages and the text instead of references.
    const auto read = [engine, from, text, to, label](ResultStream<TranslationResult> *out,
                                                      ServiceCall *) {
        // The parser is shared by the chunk and failure callbacks and keeps its state between
        // chunks. Its last argument depends on the model code, where a custom model comes first:
        // "qwen-mt-plus" gives true, and so does any other code containing "qwen-mt". The match is
        // case-sensitive.
        auto parser = std::make_shared<TranslationLineParser>(
                text, engine_requests::isoCodeOrEmpty(from), engine_requests::isoCodeOrEmpty(to),
                modelCode(engine).contains(u"qwen-mt"_s));
        auto lines = std::make_shared<NdjsonReader>();
        ServiceCallReading reading;
        reading.chunk = [out, parser, lines](const QString &chunk) {
            // Chunks do not follow line borders: one chunk may complete several lines or none, and
            // the reader keeps the unfinished part for the next. A line from which the parser gets
            // no result is passed over silently.
            for (const QString &line : lines->feed(chunk)) {
                if (std::optional<TranslationResult> result = parser->handleLine(line))
                    out->emitItem(*result);
            }
            // Tested after the loop, so results from lines completed in this chunk are handed out
            // before the error ends the stream.
            if (lines->overflowed()) {
                out->emitItem(parser->error(record_lines::oversized()));
                out->finish();
            }
        };
        reading.failure = [out, parser, label](const Error &error) {
            reportTranslationFailure(error, *out, *parser, label);
        };
        return reading;
    };
    return serviceStream<TranslationResult>(std::move(setup), read);
}

TranslationService::Stream<TranslationResult>
TranslationService::translateWithBaiduStream(Engine engine, OptionalLanguage from, QString text,
                                             OptionalLanguage to)
{
    const QString label = engineLabel(engine);
    // translateBody() gets true here whatever engine.type holds, while translateWithEngineStream()
    // derives that argument from the type. The setup has no limits, so serviceStream() sets
    // neither an overall nor a silence limit, and cancelling prints no cancelled line of its own.
    ServiceCallSetup setup{.key = engine.id,
                           .path = QString(endpoints::kTranslate),
                           .body = engine_requests::translateBody(text, engine.id, true, from, to),
                           .cleanupLine =
                                   u"🧹 翻译流清理完成 (引擎: "_s + label + u")"_s};
    const auto read = [from, text, to, label](ResultStream<TranslationResult> *out, ServiceCall *) {
        const TranslationLineParser results(text, engine_requests::isoCodeOrEmpty(from),
                                            engine_requests::isoCodeOrEmpty(to), false);
        // Whether the last result handed out is a list without any translated text.
        auto empty = std::make_shared<bool>(false);
        // Turns one JSON document into exactly one item. It does not end the stream, so documents
        // after a bad one are still read.
        const auto handle = [out, results, empty](const QString &document) {
            const std::optional<Json> value = json::parse(document);
            QString problem = u"not JSON"_s;
            *empty = false;
            if (value && value->is_object()) {
                // An error wins over a list in the same document:
                // {"error":"x","trans_result":[...]} gives only the error item. *empty is already
                // false by then, so rest() adds no second message about a missing translation.
                if (const Json *error = json::nonNull(*value, "error")) {
                    out->emitItem(results.error(textOf(*error)));
                    return;
                }
                // The reason gets more exact as the checks go deeper: an object without a list
                // keeps this text, while a list with a bad item takes the message from
                // transResultItems().
                problem = u"trans_result is not a list of objects"_s;
                const Json *list = json::nonNull(*value, "trans_result");
                if (list && list->is_array()) {
                    Result<QList<TransResultItem>> items = transResultItems(*list);
                    if (items) {
                        *empty = !hasTranslation(*items);
                        // A list without text is still passed on, since a later document may bring
                        // the translation; only the last one counts in rest(). The flag has to be
                        // set before this line, because the move takes the items away.
                        out->emitItem(results.partialItems(std::move(items).value()));
                        return;
                    }
                    problem = items.error().message;
                }
            }
            out->emitItem(results.error(u"翻译流JSON解析错误: "_s + problem));
        };
        auto documents = std::make_shared<JsonDocumentReader>();
        ServiceCallReading reading;
        reading.chunk = [out, results, documents, handle](const QString &chunk) {
            for (const QString &document : documents->feed(chunk))
                handle(document);
            // Documents completed by this chunk have been handled by now, so their items come
            // before the error for the oversized remainder.
            if (documents->overflowed()) {
                out->emitItem(results.error(record_lines::oversized()));
                out->finish();
            }
        };
        reading.failure = [out, results, label](const Error &error) {
            reportTranslationFailure(error, *out, results, label);
        };
        // A document cut off by the end of the answer is reported like any bad chunk; an answer
        // that ends on a list without any translated text says so.
        reading.rest = [out, results, documents, handle, empty] {
            // Must come before the test of *empty, because handle() sets the flag anew. When an
            // empty list is followed by a cut-off document, only the parse error is reported, not
            // the missing translation as well.
            if (const QString rest = documents->finish(); !rest.isEmpty())
                handle(rest);
            if (*empty)
                out->emitItem(results.error(noTranslation(u"百度翻译"_s)));
            return true;
        };
        return reading;
    };
    return serviceStream<TranslationResult>(std::move(setup), read);
}

// The image and the key are taken by value because the coroutine still uses its parameters after
// the suspension, when references to the caller's objects might no longer hold. The result is the
// key under which the image is to be found from then on.
QCoro::Task<Result<QString>> TranslationService::uploadImageForTranslation(QByteArray image,
                                                                           QString key)
{
    MultipartForm form;
    form.addFile("file", image).addText("key", key);
    auto upload = m_client.post(QString(endpoints::kImageTranslate), std::move(form),
                                ApiClient::PostOptions{.showLoading = true, .showToast = true});
    const Result<Json> data = co_await std::move(upload);
    if (!data)
        co_return data.error();
    // The service may keep the image under a key of its own.
    if (data->is_object() && data->contains("success")) {
        // With key "a", the answer {"success":true,"key":"b"} gives "b". An answer without
        // "success", or without a readable "key", leaves the caller's own key in force.
        if (const std::optional<QString> kept = json::string(*data, "key"))
            co_return *kept;
    }
    co_return key;
}

TranslationService::Stream<ImageRecognitionResult>
TranslationService::getImageRecognitionResult(Engine engine, QString imageKey)
{
    // The prefix keeps image calls apart from calls keyed by an engine id, and the image key keeps
    // two images apart even when the same engine reads both.
    ServiceCallSetup setup{
            .key = u"image_recognition_"_s + imageKey,
            .path = QString(endpoints::kImageTranslateResult),
            .body = engine_requests::imageResultBody(imageKey, engine.id),
            .limit = CallLimit{kImageResultLimit,
                               u"🔴 图片识别请求超时，强制结束 (key: "_s + imageKey + u")"_s,
                               u"Image recognition timeout after 3 minutes"_s},
            .cleanupLine = u"🧹 图片识别流清理完成 (key: "_s + imageKey + u")"_s,
            .cancelledLine = u"🟡 图片识别请求被取消 (key: "_s + imageKey + u")"_s,
            .endedLine = u"✅ 图片识别流正常结束 (key: "_s + imageKey + u")"_s};
    const auto read = [this, imageKey](ResultStream<ImageRecognitionResult> *out,
                                       ServiceCall *call) {
        ServiceCallReading reading;
        reading.chunk = [out](const QString &chunk) {
            // A piece of white space alone is the gap between two words: it is passed on too.
            if (!chunk.isEmpty())
                out->emitItem(ImageRecognitionResult{.text = chunk, .isPartial = true});
        };
        reading.failure = [out, call](const Error &error) {
            print(u"🔴 图片识别流异常: "_s + error.message);
            // The service's own reason when its refusal says one.
            Error reported = error;
            // Only the message is replaced; the other fields of the error, such as its HTTP
            // status, stay. A body {"error":"quota"} gives the message "quota", an error object
            // gives its JSON text, and a body that is not a JSON object leaves the original
            // message.
            if (const std::optional<Json> body = json::parse(call->stream()->failureBody());
                body && body->is_object()) {
                if (const Json *reason = json::nonNull(*body, "error"))
                    reported.message = textOf(*reason);
            }
            // This ends the stream through fail(), where the other readers emit an error item. The
            // out->finish() that follows in serviceStream() is then a later end and changes
            // nothing.
            out->fail(reported);
        };
        reading.maxChunks = m_maxImageChunks;
        reading.tooMany = [out, imageKey](int chunks) {
            print(u"🔴 图片识别chunk数量过多 ("_s + QString::number(chunks) + u")，强制结束 (key: "_s
                  + imageKey + u")"_s);
            out->emitItem(ImageRecognitionResult{.errorCode = -1,
                                                 .errorMsg = u"图片识别数据过多，已自动终止"_s});
        };
        return reading;
    };
    return serviceStream<ImageRecognitionResult>(std::move(setup), read);
}

TranslationService::Stream<LearningTranslationResult>
TranslationService::translateInLearningModeStream(Engine engine, OptionalLanguage from,
                                                  QString text, OptionalLanguage to)
{
    const QString label = engineLabel(engine);
    // Only an overall limit is set. A long pause between chunks does not end the call by itself,
    // as it would in translateWithEngineStream().
    ServiceCallSetup setup{
            .key = engine.id,
            .path = QString(endpoints::kLearningMode),
            .body = engine_requests::learningModeBody(text, from, to, engine.id),
            .limit = CallLimit{kLearningModeLimit,
                               u"🔴 学习模式翻译请求超时，强制结束 (引擎: "_s + engine.id + u")"_s,
                               u"Learning mode translation timeout after 8 minutes"_s},
            .cleanupLine = u"🧹 学习模式翻译流清理完成 (引擎: "_s + label + u")"_s,
            .cancelledLine = u"🟡 学习模式翻译请求被取消 (引擎: "_s + label + u")"_s,
            .endedLine = u"✅ 学习模式翻译流正常结束 (引擎: "_s + label + u")"_s};
    const auto read = [this, engine, from, text, to,
                       label](ResultStream<LearningTranslationResult> *out, ServiceCall *call) {
        const auto failure = [text](const QString &message) {
            return LearningTranslationResult{
                    .inputText = text, .errorCode = -1, .errorMsg = message};
        };
        // Shared by the chunk and rest callbacks, so what one chunk leaves unfinished is there for
        // the next chunk and for the end of the answer.
        struct State
        {
            JsonDocumentReader documents;
            // The latest content, replaced and not appended to: records with content "ab" and then
            // "abc" leave "abc". A record without content leaves it as it is.
            QString rawContent;
            LearningPartialReader partials;
        };
        auto state = std::make_shared<State>();
        // False when the document ends the stream.
        const auto handle = [out, call, text, label, state, failure](const QString &document) {
            const std::optional<Json> record = json::parse(document);
            // An unreadable document is logged and skipped, and true lets the stream go on.
            // Content replaces what came before, so a later record makes up for the lost one.
            if (!record || !record->is_object()) {
                print(u"🔴 学习模式翻译chunk解析失败，跳过: "_s
                      + (record ? u"not a JSON object"_s : u"not JSON"_s));
                print(u"🔴 问题chunk内容: "_s + document);
                return true;
            }
            const Json *error = json::nonNull(*record, "error");
            const Json *content = json::nonNull(*record, "content");
            // This check has to come before the error text is read below, because get_ref() throws
            // when the value is not a string. A record such as {"error":5} ends the stream with an
            // error item.
            if ((error && !error->is_string()) || (content && !content->is_string())) {
                const QString message = u"error or content is not text"_s;
                print(u"🔴 学习模式翻译流未预期异常 (引擎: "_s + label + u"): "_s + message);
                out->emitItem(failure(u"学习模式翻译异常: "_s + message));
                out->finish();
                return false;
            }
            // An empty error text counts as no error, so {"error":"","content":"x"} is read as
            // content. With a real error the content of the same record is ignored, and errorCode
            // is -1 unless the record gives a whole number in "error_code".
            if (error && !error->get_ref<const std::string &>().empty()) {
                const std::optional<qint64> code = json::integer(*record, "error_code");
                out->emitItem(LearningTranslationResult{
                        .from = json::string(*record, "from").value_or(QString()),
                        .to = json::string(*record, "to").value_or(QString()),
                        .inputText = json::string(*record, "input_text").value_or(text),
                        .basicTranslation =
                                json::string(*record, "basic_translation").value_or(QString()),
                        .errorCode = code ? int(*code) : -1,
                        .errorMsg = json::toQString(*error)});
                call->end();
                return false;
            }
            if (content)
                state->rawContent = json::toQString(*content);
            // Runs for each accepted record, even one without content, and may give nothing when
            // there is no new result to show.
            if (std::optional<LearningTranslationResult> result =
                        state->partials.update(state->rawContent)) {
                result->isPartial = true;
                out->emitItem(*result);
            }
            return true;
        };
        ServiceCallReading reading;
        reading.chunk = [out, state, handle, failure](const QString &chunk) {
            for (const QString &document : state->documents.feed(chunk)) {
                // False means that handle() has ended the stream. The return drops the remaining
                // documents of the chunk and also skips the overflow test, which would emit
                // another error after the end.
                if (!handle(document))
                    return;
            }
            if (state->documents.overflowed()) {
                out->emitItem(failure(record_lines::oversized()));
                out->finish();
            }
        };
        reading.failure = [out, label, failure](const Error &error) {
            print(u"🔴 学习模式翻译流异常 (引擎: "_s + label + u"): "_s + error.message);
            out->emitItem(failure(u"学习模式翻译失败: "_s
                                  + (error.message.isEmpty() ? u"网络错误"_s : error.message)));
        };
        reading.rest = [out, state, handle, label, text] {
            // A last document that ends the stream makes rest() return false, so serviceStream()
            // does not call call->end() a second time. Otherwise its content is in the state
            // before partials.finish() reads it.
            if (const QString rest = state->documents.finish(); !rest.isEmpty() && !handle(rest))
                return false;
            // The last content may have been left unread to bound the work per chunk.
            std::optional<LearningTranslationResult> result = state->partials.finish();
            // Asked only after finish(), which may still read the last content; asked earlier, it
            // could judge an older state of the answer. An unreadable answer takes precedence, so
            // a result is emitted only when the whole could be read.
            if (!state->partials.answerReadable()) {
                print(u"🔴 学习模式翻译结果不是预期的 JSON (引擎: "_s + label + u")"_s);
                out->emitItem(raw_content::unreadableLearningAnswer(state->rawContent, text));
            } else if (result) {
                result->isPartial = true;
                out->emitItem(*result);
            }
            return true;
        };
        reading.maxChunks = m_maxLearningChunks;
        reading.tooMany = [out, id = engine.id, from, to, text](int chunks) {
            print(u"🔴 学习模式翻译chunk数量过多 ("_s + QString::number(chunks)
                  + u")，强制结束 (引擎: "_s + id + u")"_s);
            out->emitItem(LearningTranslationResult{.from = engine_requests::isoCodeOrEmpty(from),
                                                    .to = engine_requests::isoCodeOrEmpty(to),
                                                    .inputText = text,
                                                    .errorCode = -1,
                                                    .errorMsg = u"学习模式数据过多，已自动终止"_s});
        };
        return reading;
    };
    return serviceStream<LearningTranslationResult>(std::move(setup), read);
}

TranslationService::Stream<PolishResult>
TranslationService::polishWithEngineStream(Engine engine, int mode, QString text)
{
    // No log lines are set, so serviceStream() and openCall() print nothing when this call is
    // cancelled or cleaned up. The failure toast is left to the client through showToast.
    ServiceCallSetup setup{
            .key = engine.id,
            .path = QString(endpoints::kPolish),
            .body = engine_requests::polishBody(text, engine.id, mode),
            .showToast = true,
            .limit = CallLimit{kPolishLimit, QString(), u"Polish timeout after 3 minutes"_s}};
    const auto read = [](ResultStream<PolishResult> *out, ServiceCall *) {
        // What the records so far add up to. Each new record is read on top of it, so it has to
        // outlive a single chunk and is shared through a pointer.
        struct Merged
        {
            PolishResult previous;
            bool hasPrevious = false;
        };
        auto merged = std::make_shared<Merged>();
        const auto handleRecord = [out, merged](const Json &record) {
            // The first record gets a null pointer, not the default-constructed result, so that it
            // is read on its own and not as a change to an empty answer.
            Result<PolishResult> next = PolishResult::fromDynamic(
                    record, merged->hasPrevious ? &merged->previous : nullptr);
            // A record that cannot be read leaves the previous result untouched, so the next good
            // one is still merged onto the last good state.
            if (!next)
                return false;
            merged->previous = std::move(next).value();
            merged->hasPrevious = true;
            // The mark goes on a copy. The result kept for the next merge stays as fromDynamic()
            // returned it.
            PolishResult partial = merged->previous;
            partial.isPartial = true;
            out->emitItem(partial);
            return true;
        };
        // A line that is no record is not kept for the next merge.
        return record_lines::read<PolishResult>(
                out, u"润色服务错误"_s, handleRecord,
                [](const QString &line) { return PolishResult{.text = line, .isPartial = true}; });
    };
    return serviceStream<PolishResult>(std::move(setup), read);
}

TranslationService::Stream<ExplainResult> TranslationService::explainWithEngineStream(Engine engine,
                                                                                      QString text)
{
    ServiceCallSetup setup{
            .key = engine.id,
            .path = QString(endpoints::kExplain),
            .body = engine_requests::explainBody(text, engine.id),
            .showToast = true,
            .limit = CallLimit{kExplainLimit, QString(), u"Explain timeout after 3 minutes"_s}};
    const auto read = [](ResultStream<ExplainResult> *out, ServiceCall *) {
        auto rawContent = std::make_shared<QString>();
        const auto handleRecord = [out, rawContent](const Json &record) {
            const Json *content = json::nonNull(record, "content");
            if (content && !content->is_string())
                return false;
            // The content is replaced, not appended to. A record without content keeps the earlier
            // text, and the explanation read from that text is emitted again.
            if (content)
                *rawContent = json::toQString(*content);
            // Content that does not read as an explanation yet emits nothing, but the record still
            // counts as handled and true is returned. Only content of the wrong type is turned
            // down.
            if (std::optional<ExplainResult> result = raw_content::explainResult(*rawContent)) {
                result->isPartial = true;
                out->emitItem(*result);
            }
            return true;
        };
        ServiceCallReading reading = record_lines::read<ExplainResult>(
                out, u"解释服务错误"_s, handleRecord, [](const QString &line) {
                    return ExplainResult{.explanation = line, .isPartial = true};
                });
        // An answer whose content never read as an explanation fails with what it said.
        reading.rest = [out, rawContent] {
            // Empty content means that no record carried text, for example when the answer came as
            // plain lines through the fallback above; there is nothing to report then.
            // isExplanation() decides, and not merely whether explainResult() gave a value.
            if (!rawContent->isEmpty()
                && !raw_content::isExplanation(raw_content::explainResult(*rawContent)))
                out->emitItem(raw_content::unreadableExplanation(*rawContent));
            return true;
        };
        return reading;
    };
    return serviceStream<ExplainResult>(std::move(setup), read);
}

namespace {

// The texts in which Baidu's two interfaces differ.
struct BaiduTexts
{
    QString name; // "百度翻译" / "百度AI翻译"
    QString credentialsError;
    QString timeoutReason;
};

// Each credentials error names the keys that startBaiduDirect() requires for that interface: appId
// with apiKey for the AI one, appId with secretKey for the general one. The two places have to
// change together.
BaiduTexts baiduTexts(bool ai)
{
    if (ai)
        return {u"百度AI翻译"_s, u"百度AI翻译配置错误：缺少 appId 或 apiKey"_s,
                u"Baidu AI translation timeout after 3 minutes"_s};
    return {u"百度翻译"_s, u"百度翻译配置错误：缺少 appId 或 secretKey"_s,
            u"Baidu translation timeout after 3 minutes"_s};
}

// Where the request goes: only a missing address falls back to the other one.
std::optional<QString> baiduAddress(const Engine &engine, bool ai)
{
    // The AI interface prefers the company's address, the general one the engine's own. An address
    // that is present but empty counts as found: with an empty first choice and a filled second
    // one the result is empty, and startBaiduDirect() reports a missing baseUrl.
    const std::optional<QString> company =
            engine.company ? std::optional<QString>(engine.company->baseUrl) : std::nullopt;
    if (ai)
        return company ? company : engine.baseUrl;
    return engine.baseUrl ? engine.baseUrl : company;
}

// Accepts the code as a number or as text: 54003 and "54003" give the same value. Text that is no
// whole number, a fraction such as 1.5, true or an object give nothing.
std::optional<int> baiduErrorCode(const Json &value)
{
    if (value.is_number_integer())
        return value.get<int>();
    if (value.is_string()) {
        bool ok = false;
        const int code = json::toQString(value).toInt(&ok);
        if (ok)
            return code;
    }
    return std::nullopt;
}

// Baidu's code table counts 52000 ("success") and 0 as no error; some answers carry one beside
// their "trans_result".
bool isBaiduSuccess(const Json &code)
{
    // A code that cannot be read equals neither number, so it counts as an error and not as
    // success.
    const std::optional<int> value = baiduErrorCode(code);
    return value == 0 || value == 52000;
}

} // namespace

TranslationService::Stream<TranslationResult>
TranslationService::translateWithBaiduDirectStream(Engine engine, OptionalLanguage from,
                                                   QString text, OptionalLanguage to)
{
    return baiduDirectStream(std::move(engine), std::move(from), std::move(text), std::move(to),
                             BaiduInterface::General);
}

TranslationService::Stream<TranslationResult>
TranslationService::translateWithBaiduAiDirectStream(Engine engine, OptionalLanguage from,
                                                     QString text, OptionalLanguage to)
{
    return baiduDirectStream(std::move(engine), std::move(from), std::move(text), std::move(to),
                             BaiduInterface::Ai);
}

TranslationService::Stream<TranslationResult>
TranslationService::baiduDirectStream(Engine engine, OptionalLanguage from, QString text,
                                      OptionalLanguage to, BaiduInterface kind)
{
    auto stream = std::make_unique<ResultStream<TranslationResult>>();
    auto *out = stream.get();
    // The engine, the languages and the text are captured by value, because this method has
    // returned its stream by the time the caller can listen to it. The raw pointer is the stream
    // the caller owns.
    startLater(this, out, [this, out, engine, from, text, to, kind] {
        startBaiduDirect(out, engine, from, text, to, kind);
    });
    return stream;
}

void TranslationService::startBaiduDirect(ResultStream<TranslationResult> *out, Engine engine,
                                          OptionalLanguage from, QString text, OptionalLanguage to,
                                          BaiduInterface kind)
{
    const bool ai = kind == BaiduInterface::Ai;
    const BaiduTexts texts = baiduTexts(ai);
    const QString label = engineLabel(engine);
    // Builds every error item of the direct call with the requested languages. The code stays -1
    // unless Baidu sent one of its own.
    const auto error = [from, to](const QString &message, int code = -1) {
        return TranslationResult{.from = engine_requests::isoCodeOrEmpty(from),
                                 .to = engine_requests::isoCodeOrEmpty(to),
                                 .errorCode = code,
                                 .errorMsg = message};
    };

    // Configuration errors send nothing and register nothing.
    const QString cleanupLine = u"🧹 "_s + texts.name + u"清理完成 (引擎: "_s + label + u")"_s;
    // Set before the checks, so that a configuration error also ends with the cleanup line. Once a
    // request exists, openCall() sets a cleanup with the same line that also stops the call and
    // releases its token.
    out->setCleanup([cleanupLine] { print(cleanupLine); });
    // The code below dereferences appId and the interface's key without asking again, so this
    // check has to stay ahead of it. It tests only that the values are present; an empty one
    // passes.
    if (!engine.appId || !(ai ? engine.apiKey : engine.secretKey)) {
        out->emitItem(error(texts.credentialsError));
        out->finish();
        return;
    }
    const std::optional<QString> address = baiduAddress(engine, ai);
    if (!address || address->isEmpty()) {
        out->emitItem(error(texts.name + u"配置错误：缺少 baseUrl"_s));
        out->finish();
        return;
    }

    // The general interface takes the current time in milliseconds and the secretKey into its URL.
    // The AI interface gets neither there; its apiKey travels in the Authorization header set
    // below.
    const QUrl url = ai ? engine_requests::baiduAiUrl(*address, text, from, to, *engine.appId)
                        : engine_requests::baiduGeneralUrl(*address, text, from, to, *engine.appId,
                                                           QString::number(Clock::system().nowMs()),
                                                           *engine.secretKey);
    // Prints the bare address and not the URL, which is built from the user's text and the
    // credentials as well.
    print(u"🚀 客户端直连"_s + texts.name + u": "_s + *address);

    QNetworkRequest request(url);
    if (ai)
        request.setRawHeader("Authorization", "Bearer " + engine.apiKey->toUtf8());
    QNetworkReply *reply = m_network->get(request);
    // Qt leaves deleting a reply to its user. As a child of the stream it is deleted along with
    // it, whichever way the stream ends.
    reply->setParent(out);
    ServiceCall *call = openCall(out, engine.id, cleanupLine);
    call->watchReply(reply);
    call->limit({kBaiduLimit,
                 u"🔴 "_s + texts.name + u"请求超时，强制结束 (引擎: "_s + label + u")"_s,
                 texts.timeoutReason});
    // Held by the handler itself, so it can test for cancellation without reaching through the
    // call object.
    const std::shared_ptr<CancelToken> token = call->token;

    connect(reply, &QNetworkReply::finished, out,
            [out, reply, token, label, texts, error, from, to] {
                // Has to be the first test: a reply that is aborted also emits finished, and
                // without this check a cancelled request would show up as a connection error.
                if (token->isCancelled()) {
                    print(u"🟡 "_s + texts.name + u"请求被取消 (引擎: "_s + label + u")"_s);
                    out->finish();
                    return;
                }
                // The attribute is missing when no HTTP answer arrived, and an invalid QVariant
                // converts to 0. Status 0 therefore stands for a failed connection.
                const int status =
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QByteArray body = reply->readAll();
                if (status == 0) {
                    // No answer at all (refused, unreachable, broken): the connection's own words.
                    const QString message = reply->errorString().isEmpty()
                            ? texts.name + u"服务错误"_s
                            : reply->errorString();
                    print(u"🔴 "_s + texts.name + u"异常 (引擎: "_s + label + u"): "_s + message);
                    out->emitItem(error(message));
                    out->finish();
                    return;
                }
                // Anything but a 200 with a body is an error for the user, yet only a status
                // outside 200 to 299 is logged: 500 prints a line and emits the item, while 204 or
                // an empty 200 only emits the item.
                if (status != 200 || body.isEmpty()) {
                    const QString message = texts.name + u"请求失败: "_s + QString::number(status);
                    if (status < 200 || status > 299) // the client counts these as failures
                        print(u"🔴 "_s + texts.name + u"异常 (引擎: "_s + label + u"): "_s
                              + message);
                    out->emitItem(error(message));
                    out->finish();
                    return;
                }
                const std::optional<Json> answer = json::parse(body);
                if (!answer || !answer->is_object()) {
                    const QString problem = answer ? u"not a JSON object"_s : u"not JSON"_s;
                    print(u"🔴 "_s + texts.name + u"未预期异常 (引擎: "_s + label + u"): "_s
                          + problem);
                    out->emitItem(error(texts.name + u"服务异常: "_s + problem));
                    out->finish();
                    return;
                }
                // The code 52000 or "0" beside a list falls through to the translation. Any other
                // code ends the stream: "54003" arrives as errorCode 54003, and a code that is no
                // number as -1, with Baidu's error_msg when there is one.
                if (const Json *code = json::nonNull(*answer, "error_code");
                    code && !isBaiduSuccess(*code)) {
                    out->emitItem(error(
                            json::string(*answer, "error_msg").value_or(texts.name + u"服务错误"_s),
                            baiduErrorCode(*code).value_or(-1)));
                    out->finish();
                    return;
                }
                const Json *list = json::nonNull(*answer, "trans_result");
                // Reached only when no error code stood in the way, so an object with neither an
                // error nor a list is reported as badly formed instead of as an empty translation.
                if (!list || !list->is_array()) {
                    out->emitItem(error(texts.name + u"返回数据格式错误"_s));
                    out->finish();
                    return;
                }
                // The languages named in the answer win over the requested ones, which serve only
                // when the answer leaves them out.
                TranslationResult result{
                        .from = json::string(*answer, "from")
                                        .value_or(engine_requests::isoCodeOrEmpty(from)),
                        .to = json::string(*answer, "to")
                                      .value_or(engine_requests::isoCodeOrEmpty(to)),
                };
                Result<QList<TransResultItem>> items = transResultItems(*list);
                if (!items) {
                    print(u"🔴 "_s + texts.name + u"未预期异常 (引擎: "_s + label + u"): "_s
                          + items.error().message);
                    out->emitItem(error(texts.name + u"服务异常: "_s + items.error().message));
                    out->finish();
                    return;
                }
                result.transResults = std::move(items).value();
                // The reply is the whole answer, so a list without text is an error at once.
                // translateWithBaiduStream() has to wait for the end of its stream before it can
                // say the same.
                if (!hasTranslation(result.transResults)) {
                    // A list without any translated text would leave a card without a word.
                    print(u"🔴 "_s + texts.name + u"异常 (引擎: "_s + label + u"): "_s
                          + noTranslation(texts.name));
                    out->emitItem(error(noTranslation(texts.name)));
                    out->finish();
                    return;
                }
                // One item carries the complete translation, and the stream ends right after it.
                // Each earlier branch returns after its own finish(), so a listener gets at most
                // one item from a direct call.
                out->emitItem(result);
                out->finish();
            });
}
