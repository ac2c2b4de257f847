#include "core/clock.h"
#include "core/json.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "services/ai_translate_service.h"
#include "services/chat_answer_decoding.h"
#include "services/prompt_service.h"
#include "services/protocol/chat_stream_decoder.h"
#include "services/protocol/engine_requests.h"
#include "services/translation_service.h"
#include "support/message_capture.h"
#include "support/posted_probe.h"
#include "support/recorded_answers.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

using Reply = FakeService::Reply;

Q_DECLARE_METATYPE(FakeService::Reply)
Q_DECLARE_METATYPE(std::optional<Json>)

namespace {

constexpr int kPieceDelayMs = 30; // long enough for the client to read every piece on its own

template <typename T>
struct Collected
{
    QList<T> items;
    std::optional<Error> error;
    bool finished = false;
};

// Starts listening to a stream; what it delivers lands in the returned record.
template <typename T>
std::shared_ptr<Collected<T>> listen(ResultStream<T> &stream)
{
    auto collected = std::make_shared<Collected<T>>();
    stream.onItem([collected](const T &item) { collected->items.append(item); });
    QObject::connect(&stream, &EngineStream::failed,
                     [collected](const Error &error) { collected->error = error; });
    QObject::connect(&stream, &EngineStream::finished, [collected] { collected->finished = true; });
    return collected;
}

template <typename T>
Collected<T> waitForEnd(const std::shared_ptr<Collected<T>> &collected, int timeoutMs = 10000)
{
    if (!QTest::qWaitFor([collected] { return collected->finished; }, timeoutMs))
        qWarning("stream did not finish in time");
    return *collected;
}

// Listens to a stream until it finishes; the stream stays alive for the caller's later checks.
template <typename T>
Collected<T> collect(ResultStream<T> &stream)
{
    return waitForEnd(listen(stream));
}

Engine engine(const QString &id, const QString &type = u"ai"_s)
{
    Engine engine;
    engine.id = id;
    engine.name = u"Engine "_s + id;
    engine.type = type;
    return engine;
}

// The direct client's events as their JSON texts.
QStringList texts(const QList<Json> &events)
{
    QStringList out;
    for (const Json &event : events)
        out.append(json::dump(event));
    return out;
}

QStringList dsts(const QList<TranslationResult> &results)
{
    QStringList out;
    for (const TranslationResult &result : results) {
        if (result.errorCode)
            out.append(u"error "_s + QString::number(*result.errorCode) + u": "_s
                       + result.errorMsg.value_or(QString()));
        else
            out.append(result.transResults.isEmpty() ? u"<none>"_s
                                                     : result.transResults.first().dst);
    }
    return out;
}

// One answer of `size` characters of text in a single line: a server-sent event, or a chat
// completion sent whole without streaming.
QByteArray longAnswerBody(qsizetype size, bool streamed)
{
    const std::string text(size_t(size), 'x');
    if (!streamed)
        return json::dumpUtf8(
                Json{{"choices",
                      Json::array({{{"index", 0},
                                    {"message", {{"role", "assistant"}, {"content", text}}},
                                    {"finish_reason", "stop"}}})}});
    return "data: "
            + json::dumpUtf8(Json{{"choices",
                                   Json::array({{{"index", 0},
                                                 {"delta", {{"content", text}}},
                                                 {"finish_reason", "stop"}}})}})
            + "\n\ndata: [DONE]\n\n";
}

QList<QByteArray> pieces(const QStringList &texts)
{
    QList<QByteArray> out;
    for (const QString &text : texts)
        out.append(text.toUtf8());
    return out;
}

} // namespace

class TestServiceStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translationLines_data()
    {
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("customModel");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("reasoning"); // of every record that is not an error
        QTest::newRow("record split across writes")
                << QStringList{u"{\"content\":\"Hel"_s, u"lo\"}\n{\"content\":\" world\"}\n"_s}
                << QString() << QStringList{u"Hello"_s, u"Hello world"_s} << QString();
        QTest::newRow("two records in one write")
                << QStringList{u"{\"content\":\"a\"}\n{\"content\":\"b\"}\n"_s} << QString()
                << QStringList{u"a"_s, u"ab"_s} << QString();
        QTest::newRow("line feed written alone")
                << QStringList{u"{\"content\":\"a\"}"_s, u"\n"_s, u"{\"content\":\"b\"}"_s, u"\n"_s}
                << QString() << QStringList{u"a"_s, u"ab"_s} << QString();
        QTest::newRow("reasoning, nothing, content")
                << QStringList{u"{\"reasoning_content\":\"think\"}\n{\"x\":1}\n{\"content\":\"a\"}\n"_s}
                << QString() << QStringList{QString(), u"a"_s} << u"think"_s;
        QTest::newRow("plain line then a record")
                << QStringList{u"plain\n{\"content\":\"+x\"}\n"_s} << QString()
                << QStringList{u"plain"_s, u"plain+x"_s} << QString();
        QTest::newRow("error line, then more")
                << QStringList{u"{\"error\":\"boom\"}\n{\"content\":\"a\"}\n"_s} << QString()
                << QStringList{u"error -1: boom"_s, u"a"_s} << QString();
        QTest::newRow("last line without its line feed")
                << QStringList{u"{\"content\":\"a\"}\n{\"content\":\"b\"}"_s} << QString()
                << QStringList{u"a"_s} << QString();
        QTest::newRow("qwen-mt sends the whole text")
                << QStringList{u"{\"content\":\"你\"}\n"_s, u"{\"content\":\"你好\"}\n"_s}
                << u"qwen-mt-plus"_s << QStringList{u"你"_s, u"你好"_s} << QString();
    }
    void translationLines()
    {
        QFETCH(QStringList, written);
        QFETCH(QString, customModel);
        QFETCH(QStringList, results);
        QFETCH(QString, reasoning);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate"_s, Reply::stream(pieces(written), kPieceDelayMs));
        TranslationService service(f.client);
        Engine e = engine(u"e1"_s);
        if (!customModel.isEmpty())
            e.customModel = customModel;
        auto stream = service.translateWithEngineStream(
                e, testsupport::language(u"en"), u"src text"_s, testsupport::language(u"zh"));
        const Collected<TranslationResult> got = collect(*stream);
        QVERIFY(got.finished);
        QVERIFY(!got.error);
        QCOMPARE(dsts(got.items), results);
        for (const TranslationResult &result : got.items) {
            QCOMPARE(result.from, u"en"_s);
            QCOMPARE(result.to, u"zh"_s);
            if (!result.errorCode) {
                QVERIFY(result.isPartial);
                QCOMPARE(result.transResults.first().src, u"src text"_s);
                QCOMPARE(result.reasoningContent.value_or(QString()), reasoning);
            }
        }
        const Json body = *json::parse(f.service.lastRequest(u"/translate"_s)->body);
        QCOMPARE(
                json::dump(body),
                u"{\"text\":\"src text\",\"engineId\":\"e1\",\"stream\":true,\"from\":\"en\","_s
                        + u"\"fromFullName\":\"English\",\"to\":\"zh\",\"toFullName\":\"Chinese\"}"_s);
        QVERIFY(!service.hasRequest(u"e1"_s));
    }

    // A line that never ends: the stream stops at the readers' bound with the text so far and
    // the reason, however long the service goes on.
    void translationEndlessLineIsBounded()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        QList<QByteArray> written{"{\"content\":\"a\"}\n"};
        for (int i = 0; i < 10; ++i)
            written.append(QByteArray(1024 * 1024, 'x'));
        f.service.script(u"/translate"_s, Reply::stream(written));
        TranslationService service(f.client);
        auto stream = service.translateWithEngineStream(engine(u"e1"_s), {}, u"t"_s, {});
        const Collected<TranslationResult> got = collect(*stream);
        QVERIFY(got.finished);
        QCOMPARE(got.items.size(), 2);
        QCOMPARE(got.items[0].transResults.first().dst, u"a"_s);
        QCOMPARE(got.items[1].errorMsg,
                 std::optional<QString>(localizedText(u"answer_ended_oversized"_s)));
    }

    void translationFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << u"请登录"_s;
        QTest::newRow("500") << 500 << u"服务器响应错误: 500"_s;
    }
    void translationFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate"_s, Reply::json(Json{{"msg", "no"}}, status));
        TranslationService service(f.client);
        auto stream = service.translateWithEngineStream(engine(u"e1"_s), {}, u"t"_s, {});
        const Collected<TranslationResult> got = collect(*stream);
        QVERIFY(got.finished);
        QCOMPARE(got.items.size(), 1);
        QCOMPARE(got.items[0].errorCode, std::optional<int>(-1));
        QCOMPARE(got.items[0].errorMsg, std::optional<QString>(message));
        QVERIFY(got.items[0].transResults.isEmpty());
        QVERIFY(!got.items[0].isPartial);
        QCOMPARE(got.items[0].from, QString());
    }

    // The silence limit cancels its own request: the stream ends without an error result.
    void translationSilenceLimit()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        MessageCapture messages;
        Reply hang;
        hang.hang = true;
        f.service.script(u"/translate"_s, hang);
        TranslationService service(f.client);
        // 60 s of silence in 600 ms; the 30 s connect limit stays far above a loaded machine's.
        intervals::setScale(0.01);
        auto stream = service.translateWithEngineStream(engine(u"e1"_s), {}, u"t"_s, {});
        const Collected<TranslationResult> got = collect(*stream);
        intervals::setScale(1.0);
        QVERIFY(got.finished);
        QVERIFY(got.items.isEmpty());
        QVERIFY(messages.contains(u"🔴 翻译流心跳超时，60秒无数据接收 (引擎: Engine e1)"_s));
        QVERIFY(!service.hasRequest(u"e1"_s));
    }

    // A second request for an engine cancels the first silently; the first one's clean-up
    // leaves the second one's registry entry, so cancel-all still reaches it.
    void newRequestCancelsTheOldOne()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        MessageCapture messages;
        Reply hang;
        hang.hang = true;
        f.service.script(u"/translate"_s, hang);
        TranslationService service(f.client);
        auto first = service.translateWithEngineStream(engine(u"e1"_s), {}, u"one"_s, {});
        QTRY_COMPARE(f.service.hits(u"/translate"_s), 1);

        auto second = service.translateWithEngineStream(engine(u"e1"_s), {}, u"two"_s, {});
        const Collected<TranslationResult> firstGot = collect(*first);
        QVERIFY(firstGot.finished);
        QVERIFY(firstGot.items.isEmpty());
        QVERIFY(messages.contains(u"🟡 翻译请求被取消 (引擎: Engine e1)"_s));
        QTRY_COMPARE(f.service.hits(u"/translate"_s), 2);
        QVERIFY(service.hasRequest(u"e1"_s));

        const auto secondListened = listen(*second);
        service.cancelCurrentRequest();
        const Collected<TranslationResult> secondGot = waitForEnd(secondListened);
        QVERIFY(secondGot.finished);
        QVERIFY(secondGot.items.isEmpty());
        QVERIFY(!service.hasRequest(u"e1"_s));
        QCOMPARE(messages.count(u"🟡 已取消所有引擎的翻译请求"_s), 1);
    }

    // The streams through the service end alike: a whole answer with its chunk count, a
    // cancellation with its own line, and their clean-up last; a stream without such lines
    // prints none.
    void serviceStreamEndLines_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QStringList>("lines");
        const QString streamCleanup = u"🧹 流式请求清理完成"_s;
        const QString cancelAll = u"🟡 已取消所有引擎的翻译请求"_s;
        QTest::newRow("translation, answered")
                << u"/translate"_s << false
                << QStringList{streamCleanup,
                               u"✅ 翻译流正常结束 (引擎: Engine e1)，共处理 2 个chunks"_s,
                               u"🧹 翻译流清理完成 (引擎: Engine e1)"_s};
        QTest::newRow("translation, cancelled")
                << u"/translate"_s << true
                << QStringList{streamCleanup, u"🟡 翻译请求被取消 (引擎: Engine e1)"_s,
                               u"🧹 翻译流清理完成 (引擎: Engine e1)"_s, cancelAll};
        QTest::newRow("learning mode, answered")
                << u"/translate/learning-mode"_s << false
                << QStringList{streamCleanup,
                               u"✅ 学习模式翻译流正常结束 (引擎: Engine e1)，共处理 2 个chunks"_s,
                               u"🧹 学习模式翻译流清理完成 (引擎: Engine e1)"_s};
        QTest::newRow("learning mode, cancelled")
                << u"/translate/learning-mode"_s << true
                << QStringList{streamCleanup,
                               u"🟡 学习模式翻译请求被取消 (引擎: Engine e1)"_s,
                               u"🧹 学习模式翻译流清理完成 (引擎: Engine e1)"_s,
                               cancelAll};
        QTest::newRow("image recognition, answered")
                << u"/translate/img-translate-result"_s << false
                << QStringList{streamCleanup,
                               u"✅ 图片识别流正常结束 (key: k1)，共处理 2 个chunks"_s,
                               u"🧹 图片识别流清理完成 (key: k1)"_s};
        QTest::newRow("image recognition, cancelled")
                << u"/translate/img-translate-result"_s << true
                << QStringList{streamCleanup, u"🟡 图片识别请求被取消 (key: k1)"_s,
                               u"🧹 图片识别流清理完成 (key: k1)"_s, cancelAll};
        QTest::newRow("polish, answered")
                << u"/translate/polish"_s << false << QStringList{streamCleanup};
        QTest::newRow("polish, cancelled")
                << u"/translate/polish"_s << true << QStringList{streamCleanup, cancelAll};
    }
    void serviceStreamEndLines()
    {
        QFETCH(QString, path);
        QFETCH(bool, cancelled);
        QFETCH(QStringList, lines);
        ServiceFixture f;
        QVERIFY(f.ready());
        Reply reply = Reply::stream(pieces({u"{}\n"_s, u"{}\n"_s}), kPieceDelayMs);
        reply.hang = cancelled;
        f.service.script(path, reply);
        TranslationService service(f.client);
        MessageCapture messages;
        std::unique_ptr<EngineStream> stream;
        if (path == u"/translate"_s)
            stream = service.translateWithEngineStream(engine(u"e1"_s), {}, u"t"_s, {});
        else if (path == u"/translate/learning-mode"_s)
            stream = service.translateInLearningModeStream(engine(u"e1"_s), {}, u"t"_s, {});
        else if (path == u"/translate/img-translate-result"_s)
            stream = service.getImageRecognitionResult(engine(u"e1"_s), u"k1"_s);
        else
            stream = service.polishWithEngineStream(engine(u"e1"_s), 1, u"t"_s);
        bool finished = false;
        QObject::connect(stream.get(), &EngineStream::finished, [&finished] { finished = true; });
        if (cancelled) {
            QTRY_COMPARE(f.service.hits(path), 1);
            service.cancelCurrentRequest();
        }
        QTRY_VERIFY(finished);
        QStringList ends;
        for (const QString &line : messages.lines()) {
            if (line.startsWith(u"✅"_s) || line.startsWith(u"🟡"_s) || line.startsWith(u"🧹"_s))
                ends.append(line);
        }
        QCOMPARE(ends, lines);
    }

    void baiduThroughService()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        const QString one = u"{\"trans_result\":[{\"src\":\"a\",\"dst\":\"甲\"}]}"_s;
        const QString two =
                u"{\"trans_result\":[{\"src\":\"b}\",\"dst\":\"乙\"},{\"src\":\"c\"}]}"_s;
        f.service.script(u"/translate"_s,
                         Reply::stream(pieces({one + two.left(12), two.mid(12), u"not json"_s,
                                               u"{\"error\":\"quota\"}"_s, one}),
                                       kPieceDelayMs));
        TranslationService service(f.client);
        auto stream = service.translateWithBaiduStream(engine(u"b1"_s, u"baidu"_s),
                                                       testsupport::language(u"ja"), u"t"_s, {});
        const Collected<TranslationResult> got = collect(*stream);
        QVERIFY(got.finished);
        QCOMPARE(got.items.size(), 5);
        QCOMPARE(got.items[0].transResults, (QList<TransResultItem>{{u"a"_s, u"甲"_s}}));
        QCOMPARE(got.items[1].transResults,
                 (QList<TransResultItem>{{u"b}"_s, u"乙"_s}, {u"c"_s, QString()}}));
        QVERIFY(got.items[1].isPartial);
        QVERIFY(got.items[2].errorMsg->startsWith(u"翻译流JSON解析错误: "_s));
        QCOMPARE(got.items[3].errorMsg, std::optional<QString>(u"quota"_s));
        QCOMPARE(got.items[4].transResults.size(), 1);
        const Json body = *json::parse(f.service.lastRequest(u"/translate"_s)->body);
        QCOMPARE(json::dump(body["from"]), u"\"jp\""_s);
    }

    // An answer through the service that ends on a list without any translated text says so;
    // an empty list followed by a translation is only a step.
    void baiduThroughServiceEndsWithoutText_data()
    {
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QStringList>("results");
        const QString empty = u"{\"trans_result\":[]}"_s;
        const QString one = u"{\"trans_result\":[{\"src\":\"a\",\"dst\":\"甲\"}]}"_s;
        QTest::newRow("only an empty list")
                << QStringList{empty}
                << QStringList{u"<none>"_s, u"error -1: 百度翻译没有返回译文"_s};
        QTest::newRow("an empty list, then text")
                << QStringList{empty, one} << QStringList{u"<none>"_s, u"甲"_s};
        QTest::newRow("text, then an empty list")
                << QStringList{one, empty}
                << QStringList{u"甲"_s, u"<none>"_s, u"error -1: 百度翻译没有返回译文"_s};
    }
    void baiduThroughServiceEndsWithoutText()
    {
        QFETCH(QStringList, documents);
        QFETCH(QStringList, results);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate"_s, Reply::stream(pieces(documents), kPieceDelayMs));
        TranslationService service(f.client);
        auto stream = service.translateWithBaiduStream(engine(u"b1"_s, u"baidu"_s),
                                                       testsupport::language(u"en"), u"t"_s, {});
        const Collected<TranslationResult> got = collect(*stream);
        QVERIFY(got.finished);
        QCOMPARE(dsts(got.items), results);
    }

    void learningModeReplacesContent()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        const QString first = u"{\"partial\":true}"_s;
        const QString cut = u"{\"content\":\"{\\\"basic_translation\\\":\\\"ap\"}"_s;
        const QString whole =
                u"{\"content\":\"{\\\"basic_translation\\\":\\\"apple\\\",\\\"phonetic_us\\\":\\\"x\\\"}\"}"_s;
        const QString error = u"{\"error\":\"over\",\"error_code\":7,\"from\":\"en\"}"_s;
        f.service.script(u"/translate/learning-mode"_s,
                         Reply::stream(pieces({first + cut.left(9), cut.mid(9) + whole, u"[1]"_s,
                                               error, whole}),
                                       kPieceDelayMs));
        TranslationService service(f.client);
        auto stream =
                service.translateInLearningModeStream(engine(u"e1"_s), testsupport::language(u"en"),
                                                      u"apple"_s, testsupport::language(u"zh"));
        const Collected<LearningTranslationResult> got = collect(*stream);
        QVERIFY(got.finished);
        QCOMPARE(got.items.size(), 4);
        QCOMPARE(got.items[0].basicTranslation, QString()); // no content yet: all parts empty
        QCOMPARE(got.items[1].basicTranslation, u"ap"_s);
        QCOMPARE(got.items[2].basicTranslation, u"apple"_s); // replaced, not appended
        QCOMPARE(got.items[2].phoneticUs, u"x"_s);
        QVERIFY(got.items[2].isPartial);
        QCOMPARE(got.items[3].errorCode, std::optional<int>(7));
        QCOMPARE(got.items[3].errorMsg, std::optional<QString>(u"over"_s));
        QCOMPARE(got.items[3].from, u"en"_s);
        QCOMPARE(got.items[3].inputText, u"apple"_s);
        QVERIFY(!got.items[3].isPartial);
        QCOMPARE(json::dump(
                         *json::parse(f.service.lastRequest(u"/translate/learning-mode"_s)->body)),
                 u"{\"text\":\"apple\",\"from\":\"en\",\"to\":\"zh\",\"fromFullName\":\"\","_s
                         + u"\"toFullName\":\"\",\"engineId\":\"e1\",\"stream\":true}"_s);
    }

    void learningModeChunkLimit()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate/learning-mode"_s,
                         Reply::stream(pieces({u"{}"_s, u"{}"_s, u"{}"_s}), kPieceDelayMs));
        TranslationService service(f.client);
        service.setChunkLimits(TranslationService::kMaxImageChunks, 2);
        auto stream = service.translateInLearningModeStream(engine(u"e1"_s), {}, u"w"_s, {});
        const Collected<LearningTranslationResult> got = collect(*stream);
        QCOMPARE(got.items.size(), 3);
        QCOMPARE(got.items[2].errorMsg, std::optional<QString>(u"学习模式数据过多，已自动终止"_s));
        QCOMPARE(got.items[2].inputText, u"w"_s);
    }

    void explainReplacesContent()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(
                u"/translate/explain"_s,
                Reply::stream(
                        pieces({u"{\"x\":1}\n{\"content\":\"{\\\"explanation\\\":\\\"A"_s,
                                u"\"}\n{\"content\":\"{\\\"explanation\\\":\\\"AB\\\"}\"}\n"_s,
                                u"plain\n{\"error\":\"bad\"}\n{\"content\":\"{}\"}\n"_s}),
                        kPieceDelayMs));
        TranslationService service(f.client);
        auto stream = service.explainWithEngineStream(engine(u"e1"_s), u"t"_s);
        const Collected<ExplainResult> got = collect(*stream);
        QVERIFY(got.finished);
        QStringList explanations;
        for (const ExplainResult &result : got.items)
            explanations.append(result.errorCode ? u"error: "_s + *result.errorMsg
                                                 : result.explanation);
        QCOMPARE(explanations, (QStringList{u"A"_s, u"AB"_s, u"plain"_s, u"error: bad"_s}));
        QCOMPARE(got.items[3].errorCode, std::optional<int>(-1));
    }

    void polishMergesLines()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate/polish"_s,
                         Reply::stream(pieces({u"{\"text\":\"a\"}\n{\"content\":\"b\"}"_s,
                                               u"\nplain\n{\"text\":\"c\"}\n{\"error\":\"no\"}\n"_s,
                                               u"{\"text\":\"d\"}\n"_s}),
                                       kPieceDelayMs));
        TranslationService service(f.client);
        auto stream = service.polishWithEngineStream(engine(u"e1"_s), 2, u"t"_s);
        const Collected<PolishResult> got = collect(*stream);
        QStringList texts;
        for (const PolishResult &result : got.items)
            texts.append(result.errorCode ? u"error: "_s + *result.errorMsg : result.text);
        QCOMPARE(texts, (QStringList{u"a"_s, u"ab"_s, u"plain"_s, u"abc"_s, u"error: no"_s}));
        QCOMPARE(json::dump(*json::parse(f.service.lastRequest(u"/translate/polish"_s)->body)),
                 u"{\"text\":\"t\",\"engineId\":\"e1\",\"stream\":true,\"mode\":2}"_s);
    }

    void imageRecognitionChunks()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate/img-translate-result"_s,
                         Reply::stream(pieces({u" 第一"_s, u"  "_s, u"second "_s, u"third"_s}),
                                       kPieceDelayMs));
        TranslationService service(f.client);
        service.setChunkLimits(3, TranslationService::kMaxLearningChunks);
        auto stream = service.getImageRecognitionResult(engine(u"e1"_s), u"key1"_s);
        const Collected<ImageRecognitionResult> got = collect(*stream);
        QVERIFY(got.finished);
        QCOMPARE(got.items.size(), 4);
        QCOMPARE(got.items[0].text, u" 第一"_s); // as it came, untrimmed
        QCOMPARE(got.items[1].text, u"  "_s); // the gap between two words
        QCOMPARE(got.items[2].text, u"second "_s);
        QCOMPARE(got.items[3].errorMsg, std::optional<QString>(u"图片识别数据过多，已自动终止"_s));
        QVERIFY(!service.hasRequest(u"image_recognition_key1"_s));
    }

    void imageUploadAnswers_data()
    {
        QTest::addColumn<std::optional<Json>>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the service's default") << std::optional<Json>() << u"mine"_s;
        QTest::newRow("success, no key")
                << std::optional<Json>(Json{{"success", true}}) << u"mine"_s;
        QTest::newRow("success, null key")
                << std::optional<Json>(Json{{"success", true}, {"key", nullptr}}) << u"mine"_s;
        QTest::newRow("success member, own key")
                << std::optional<Json>(Json{{"success", false}, {"key", "theirs"}}) << u"theirs"_s;
        QTest::newRow("no success") << std::optional<Json>(Json{{"key", "theirs"}}) << u"mine"_s;
        QTest::newRow("not an object") << std::optional<Json>(Json("theirs")) << u"mine"_s;
    }
    void imageUploadAnswers()
    {
        QFETCH(std::optional<Json>, answer);
        QFETCH(QString, expected);
        ServiceFixture f;
        QVERIFY(f.ready());
        if (answer)
            f.service.setUploadAnswer(*answer);
        // Bytes that a careless form encoder would cut: a line break, a NUL, a boundary look-alike.
        static constexpr char kImage[] = "\x89PNG\r\n\x1a\n\0--boundary\r\n\r\nend";
        const QByteArray image(kImage, sizeof kImage - 1);
        TranslationService service(f.client);
        const Result<QString> key =
                QCoro::waitFor(service.uploadImageForTranslation(image, u"mine"_s));
        QVERIFY(key);
        QCOMPARE(*key, expected);
        QCOMPARE(f.service.uploadedImages().values(), QList<QByteArray>{image});
        QCOMPARE(f.notifier.loadingShows, 1);
        QCOMPARE(f.notifier.loadingDepth, 0);
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    void imageUploadFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused by the service")
                << Reply::json(Json{{"code", 1201}, {"msg", "图片过大"}}) << int(ErrorKind::Service)
                << u"图片过大"_s;
        QTest::newRow("HTTP 500") << Reply::text("oops", 500) << int(ErrorKind::HttpStatus)
                                  << u"服务器响应错误: 500"_s;
    }
    void imageUploadFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(int, kind);
        QFETCH(QString, toast);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate/img-translate"_s, reply);
        TranslationService service(f.client);
        const Result<QString> key =
                QCoro::waitFor(service.uploadImageForTranslation("img", u"mine"_s));
        QVERIFY(!key);
        QCOMPARE(int(key.error().kind), kind);
        QCOMPARE(f.notifier.toasts, QStringList{toast});
        QCOMPARE(f.notifier.loadingDepth, 0);
    }

    // Upload, then read what the service recognised under the key it gave.
    void imageRecognitionAfterUpload()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        TranslationService service(f.client);
        const Result<QString> key =
                QCoro::waitFor(service.uploadImageForTranslation("img", u"k1"_s));
        QVERIFY(key);
        auto stream = service.getImageRecognitionResult(engine(u"e1"_s), *key);
        const Collected<ImageRecognitionResult> got = collect(*stream);
        QVERIFY(!got.error);
        QStringList texts;
        for (const ImageRecognitionResult &result : got.items)
            texts.append(result.text);
        QCOMPARE(texts.join(QString()), u"识别的文字"_s);
        QCOMPARE(json::dump(*json::parse(
                         f.service.lastRequest(u"/translate/img-translate-result"_s)->body)),
                 u"{\"key\":\"k1\",\"stream\":true,\"engineId\":\"e1\"}"_s);
    }

    // A refused result stream ends with an error: the service's "error" text when it sends one.
    void imageRecognitionRefused_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("error member")
                << Reply::json(Json{{"error", "图片不存在"}}, 404) << u"图片不存在"_s;
        QTest::newRow("object without it")
                << Reply::json(Json{{"msg", "x"}}, 500) << u"服务器响应错误: 500"_s;
        QTest::newRow("not JSON") << Reply::text("bad gateway", 502) << u"服务器响应错误: 502"_s;
    }
    void imageRecognitionRefused()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate/img-translate-result"_s, reply);
        TranslationService service(f.client);
        auto stream = service.getImageRecognitionResult(engine(u"e1"_s), u"k1"_s);
        const Collected<ImageRecognitionResult> got = collect(*stream);
        QVERIFY(got.finished);
        QVERIFY(got.items.isEmpty());
        QVERIFY(got.error);
        QCOMPARE(got.error->message, message);
        QVERIFY(f.notifier.toasts.isEmpty());
        QVERIFY(!service.hasRequest(u"image_recognition_k1"_s));
    }

    // A read that ends a line of megabytes, or the end of a whole answer of megabytes, is
    // decoded aside: an event posted before it is handed over is handled before its events come,
    // and the reads after it wait their turn. Short reads before it are decoded at once.
    void longLineIsDecodedAside_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("one server-sent event") << true;
        QTest::newRow("a whole answer, not streamed") << false;
    }
    void longLineIsDecodedAside()
    {
        QFETCH(bool, streamed);
        constexpr qsizetype kSize = 2 * 1024 * 1024;
        const QByteArray body = longAnswerBody(kSize, streamed);
        // Up to the line's end, in network-sized reads; the rest ends the line and the answer.
        const qsizetype lineEnd = streamed ? body.indexOf('\n') : body.size();
        QObject owner;
        auto decoding = ChatAnswerDecoding::create(&owner, std::make_shared<ChatStreamDecoder>());
        QList<Json> events;
        bool ended = false;
        const auto take = [&](QList<Json> more) {
            events += more;
        };
        constexpr qsizetype kRead = 16 * 1024;
        for (qsizetype at = 0; at < lineEnd; at += kRead)
            decoding->feed(body.sliced(at, std::min(kRead, lineEnd - at)), take);
        QVERIFY(!decoding->isBusy());
        QVERIFY(events.isEmpty());

        bool handledFirst = false;
        QMetaObject::invokeMethod(
                &owner, [&] { handledFirst = events.isEmpty(); }, Qt::QueuedConnection);
        if (streamed)
            decoding->feed(body.sliced(lineEnd, 2), take); // the blank line ends the event
        decoding->feed(body.sliced(std::min(body.size(), lineEnd + 2)), take);
        decoding->end(QByteArray(), std::nullopt, [&](QList<Json> more) {
            events += more;
            ended = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        QVERIFY2(handledFirst, "the long line held the posted event up");
        QCOMPARE(events.size(), 2);
        QCOMPARE(json::string(events[0], "text").value_or(QString()).size(), kSize);
        QCOMPARE(json::dump(events[1]), json::dump(ChatStreamDecoder::completionEvent()));
    }

    // An owner gone while its long line is decoded hears nothing of it.
    void ownerGoneWhileALongLineIsDecoded()
    {
        const QByteArray body = longAnswerBody(2 * 1024 * 1024, true);
        auto owner = std::make_unique<QObject>();
        auto decoder = std::make_shared<ChatStreamDecoder>();
        const std::weak_ptr<ChatStreamDecoder> decoderLeft = decoder;
        bool delivered = false;
        {
            auto decoding = ChatAnswerDecoding::create(owner.get(), std::move(decoder));
            decoding->feed(body, [&](const QList<Json> &) { delivered = true; });
            QVERIFY(decoding->isBusy());
        }
        owner.reset();
        // The work lets go of the decoder once it has posted what it found; a posted event
        // comes after that.
        QTRY_VERIFY_WITH_TIMEOUT(decoderLeft.expired(), 60000);
        QObject later;
        QCOMPARE(testsupport::probeWhenHandled(&later, [&] { return delivered; }),
                 std::optional<bool>(false));
    }

    void chatCompletionSplitAnywhere()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        const QByteArray body =
                "data: {\"choices\":[{\"delta\":{\"content\":\"\\n\xe4\xbd\xa0\xe5\xa5\xbd\"}}]}\n"
                ": keep-alive\n"
                "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"r\"}}]}\r\n"
                "data: {\"type\":\"response.output_text.delta\",\"delta\":\" \xe4\xb8\x96\"}\n"
                "data: [DONE]\n";
        const int han = int(body.indexOf("\xe4\xbd\xa0"));
        const int cuts[] = {10, han + 1, han + 2, int(body.indexOf("keep")),
                            int(body.indexOf("[DO"))};
        QList<QByteArray> written;
        int start = 0;
        for (int cut : cuts) {
            written.append(body.mid(start, cut - start));
            start = cut;
        }
        written.append(body.mid(start));
        f.service.script(u"/chat"_s, Reply::stream(written, kPieceDelayMs));

        PromptService prompts;
        AiTranslateService service(prompts);
        Engine e = engine(u"a1"_s);
        e.customModel = u" m1 "_s;
        e.apiKey = u"key-1"_s;
        e.baseUrl = f.service.baseUrl().toString() + u"chat"_s;
        MessageCapture messages;
        auto stream = service.translateText(e, testsupport::language(u"en"), false,
                                            u"hello private words"_s, testsupport::language(u"zh"));
        const Collected<Json> got = collect(*stream);
        // The request is printed, but not the user's words.
        const QStringList printed = messages.startingWith(u"📤 API 请求: "_s);
        QCOMPARE(printed.size(), 1);
        QVERIFY2(printed.first().contains(u"\"model\":\"m1\""_s), qPrintable(printed.first()));
        QVERIFY2(!messages.contains(u"private"_s), qPrintable(messages.lines().join(u'\n')));
        QVERIFY(got.finished);
        QCOMPARE(texts(got.items),
                 (QStringList{u"{\"isPartial\":true,\"text\":\"你好\"}"_s,
                              u"{\"isPartial\":true,\"reasoningContent\":\"r\"}"_s,
                              u"{\"text\":\" 世\",\"isPartial\":true}"_s,
                              u"{\"text\":\"\",\"isPartial\":false,\"completed\":true}"_s}));
        const FakeService::Request request = *f.service.lastRequest(u"/chat"_s);
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer key-1"));
        QCOMPARE(request.headers.value("accept"), QByteArray("text/event-stream"));
        const Json sent = *json::parse(request.body);
        QCOMPARE(json::dump(sent["model"]), u"\"m1\""_s);
        QCOMPARE(json::dump(sent["temperature"]), u"0.3"_s);
        QCOMPARE(json::dump(sent["messages"][1]["role"]), u"\"user\""_s);
    }

    void chatCompletionEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("non-200 with its body")
                << u"401"_s
                << QStringList{u"{\"error\":\"API 错误 (401): denied\",\"errorCode\":\"-1\"}"_s};
        QTest::newRow("non-200 without a body: the status's words")
                << u"500"_s
                << QStringList{
                           u"{\"error\":\"API 错误 (500): Internal Server Error\",\"errorCode\":\"-1\"}"_s};
        QTest::newRow("cancelled: silent") << u"cancel"_s << QStringList{};
        QTest::newRow("superseded: silent") << u"supersede"_s << QStringList{};
        QTest::newRow("unreachable while current") << u"refused"_s << QStringList{u"-1"_s};
        QTest::newRow("no model")
                << u"no model"_s
                << QStringList{
                           u"{\"error\":\"引擎未配置模型名称\",\"errorCode\":\"MODEL_NOT_CONFIGURED\"}"_s};
    }
    void chatCompletionEnds()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, events);
        ServiceFixture f;
        QVERIFY(f.ready());
        Reply hang;
        hang.hang = true;
        f.service.script(u"/chat"_s,
                         how == u"401"_s           ? Reply::text("denied", 401, "text/plain")
                                 : how == u"500"_s ? Reply::text(QByteArray(), 500, "text/plain")
                                                   : hang);
        PromptService prompts;
        AiTranslateService service(prompts);
        Engine e = engine(u"a1"_s);
        if (how != u"no model"_s)
            e.customModel = u"m1"_s;
        e.baseUrl = how == u"refused"_s ? QString::fromLatin1(kRefusingBaseUrl) + u"chat"_s
                                        : f.service.baseUrl().toString() + u"chat"_s;
        auto stream = service.explain(e, u"text"_s);
        const auto listened = listen(*stream);
        if (how == u"cancel"_s || how == u"supersede"_s) {
            QTRY_COMPARE(f.service.hits(u"/chat"_s), 1);
            if (how == u"cancel"_s) {
                service.cancelCurrentRequest();
            } else {
                auto newer = service.explain(e, u"newer"_s);
                QTRY_COMPARE(f.service.hits(u"/chat"_s), 2);
            }
        }
        const Collected<Json> got = waitForEnd(listened);
        QVERIFY(got.finished);
        QStringList delivered = texts(got.items);
        if (how == u"refused"_s && got.items.size() == 1) {
            const Json &event = got.items[0];
            QVERIFY(!json::string(event, "error").value_or(QString()).isEmpty());
            delivered = {json::string(event, "errorCode").value_or(QString())};
        }
        QCOMPARE(delivered, events);
        if (how == u"401"_s) {
            const Json sent = *json::parse(f.service.lastRequest(u"/chat"_s)->body);
            QCOMPARE(json::dump(sent["response_format"]), u"{\"type\":\"json_object\"}"_s);
            QCOMPARE(json::dump(sent["max_tokens"]), u"3000"_s);
        }
    }

    // An answer the server has ended as complete stays complete when the connection breaks
    // after it; one that was never ended fails with the connection's error.
    void normalEndWinsOverALaterBreak_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("complete");
        QTest::newRow("finish reason stop, then a break")
                << recorded::normalEndWithoutDone("stop") << true;
        QTest::newRow("[DONE], then a break") << recorded::closedWithoutEnd() + "data: [DONE]\n\n"
                                              << true;
        QTest::newRow("no end before the break") << recorded::closedWithoutEnd() << false;
    }
    void normalEndWinsOverALaterBreak()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, complete);
        ServiceFixture f;
        QVERIFY(f.ready());
        Reply broken = Reply::stream({body});
        broken.closeMidBody = true;
        f.service.script(u"/chat"_s, broken);
        PromptService prompts;
        AiTranslateService service(prompts);
        Engine e = engine(u"a1"_s);
        e.customModel = u"m1"_s;
        e.baseUrl = f.service.baseUrl().toString() + u"chat"_s;
        auto stream = service.translateText(e, testsupport::language(u"en"), false, u"text"_s,
                                            testsupport::language(u"zh"));
        const Collected<Json> got = collect(*stream);
        QVERIFY(got.finished);
        QVERIFY2(got.items.size() == 2, qPrintable(texts(got.items).join(u'\n')));
        QCOMPARE(json::dump(got.items.first()), u"{\"isPartial\":true,\"text\":\"Bonjour\"}"_s);
        const Json &last = got.items.last();
        QCOMPARE(json::boolean(last, "completed").value_or(false), complete);
        QCOMPARE(last.contains("error"), !complete);
    }

    // Answers of real servers on every request of the direct client: an error inside the stream
    // ends it with the server's message and nothing after; "data:" without its blank and an
    // answer that is no stream are read.
    void directAnswersOfRealServers_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("delivered"); // event texts; polish: "text" or "error: …"
        const auto error = [](const char *message) {
            return json::dump(Json{{"error", message}, {"errorCode", "-1"}});
        };
        const QString done = u"{\"text\":\"\",\"isPartial\":false,\"completed\":true}"_s;
        QTest::newRow("translation, vLLM") << u"translate"_s << recorded::vllmErrorThenDone()
                                           << QStringList{error(recorded::kVllmMessage)};
        QTest::newRow("learning mode, OpenRouter")
                << u"learning"_s << recorded::openRouterErrorAfterText()
                << QStringList{u"{\"isPartial\":true,\"text\":\"你好\"}"_s,
                               error(recorded::kOpenRouterMessage)};
        QTest::newRow("explanation, Responses")
                << u"explain"_s << recorded::responsesFailed()
                << QStringList{u"{\"text\":\"Hi\",\"isPartial\":true}"_s,
                               error(recorded::kResponsesMessage)};
        QTest::newRow("image recognition, OpenAI")
                << u"image"_s << recorded::openAiErrorAfterText()
                << QStringList{u"{\"isPartial\":true,\"text\":\"The\"}"_s,
                               error(recorded::kOpenAiMessage)};
        QTest::newRow("polish, vLLM")
                << u"polish"_s << recorded::vllmErrorThenDone()
                << QStringList{u"error: "_s + QString::fromUtf8(recorded::kVllmMessage)};
        QTest::newRow("polish, OpenRouter")
                << u"polish"_s << recorded::openRouterErrorAfterText()
                << QStringList{u"你好"_s,
                               u"error: "_s + QString::fromUtf8(recorded::kOpenRouterMessage)};
        QTest::newRow("translation, data: without its blank")
                << u"translate"_s << recorded::dataWithoutBlank()
                << QStringList{u"{\"isPartial\":true,\"text\":\"你好\"}"_s,
                               u"{\"isPartial\":true,\"text\":\"，世界\"}"_s, done};
        QTest::newRow("translation, not streamed")
                << u"translate"_s << recorded::notStreamed()
                << QStringList{u"{\"isPartial\":true,\"text\":\"你好，世界\"}"_s, done};
        QTest::newRow("polish, not streamed") << u"polish"_s << recorded::notStreamed()
                                              << QStringList{u"你好，世界"_s, u"你好，世界"_s};
    }
    void directAnswersOfRealServers()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, delivered);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/chat"_s, Reply::replay(body));
        PromptService prompts;
        AiTranslateService service(prompts);
        Engine e = engine(u"a1"_s);
        e.customModel = u"m1"_s;
        e.baseUrl = f.service.baseUrl().toString() + u"chat"_s;
        QStringList got;
        bool finished = false;
        if (request == u"polish"_s) {
            auto stream = service.polish(e, u"correct"_s, u"text"_s);
            const Collected<PolishResult> polished = collect(*stream);
            finished = polished.finished;
            for (const PolishResult &result : polished.items)
                got.append(result.errorCode ? u"error: "_s + result.errorMsg.value_or(QString())
                                            : result.text);
        } else {
            const Language en = testsupport::language(u"en");
            const Language zh = testsupport::language(u"zh");
            auto stream = request == u"explain"_s ? service.explain(e, u"text"_s)
                    : request == u"image"_s
                    ? service.recognizeImageText(e, u"AAAA"_s)
                    : service.translateText(e, en, request == u"learning"_s, u"text"_s, zh);
            const Collected<Json> events = collect(*stream);
            finished = events.finished;
            got = texts(events.items);
        }
        QVERIFY(finished);
        QCOMPARE(got, delivered);
        QCOMPARE(f.service.hits(u"/chat"_s), 1);
    }

    // The listener lets go of a direct stream as soon as it ends, from inside the reply's own
    // signals (an answer that ends, a cancel that aborts): the reply must not go with the stream
    // while Qt still runs its code.
    void listenerDropsADirectStreamWhenItEnds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("chat completion, answered") << u"chat"_s << false;
        QTest::newRow("chat completion, cancelled") << u"chat"_s << true;
        QTest::newRow("Baidu, answered") << u"baidu"_s << false;
        QTest::newRow("Baidu, cancelled") << u"baidu"_s << true;
    }
    void listenerDropsADirectStreamWhenItEnds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, cancel);
        ServiceFixture f;
        QVERIFY(f.ready());
        Reply reply = kind == u"chat"_s
                ? Reply::stream({"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n",
                                 "data: [DONE]\n\n"})
                : Reply::json(Json{{"trans_result", Json::array({{{"src", "t"}, {"dst", "d"}}})}});
        reply.hang = cancel;
        f.service.script(u"/"_s + kind, reply);
        PromptService prompts;
        AiTranslateService chat(prompts);
        TranslationService service(f.client);
        Engine e = engine(u"d1"_s);
        e.customModel = u"m1"_s;
        e.apiKey = u"key"_s;
        e.appId = u"app"_s;
        e.secretKey = u"secret"_s;
        e.baseUrl = f.service.baseUrl().toString() + kind;
        std::unique_ptr<EngineStream> stream;
        bool ended = false;
        if (kind == u"chat"_s)
            stream = chat.explain(e, u"text"_s);
        else
            stream = service.translateWithBaiduDirectStream(e, {}, u"text"_s, {});
        QObject::connect(stream.get(), &EngineStream::finished, [&] {
            ended = true;
            stream.reset();
        });
        QTRY_COMPARE(f.service.hits(u"/"_s + kind), 1);
        if (cancel && kind == u"chat"_s)
            chat.cancelCurrentRequest();
        else if (cancel)
            service.cancelCurrentRequest();
        QTRY_VERIFY(ended);
        QVERIFY(!stream);
        QTest::qWait(20); // what the replies left for the event loop runs too
    }

    void baiduSignCheckedByTheFakeService_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        QTest::newRow("right secret")
                << QString(FakeService::kBaiduSecret) << u"[baidu] 你好 & +"_s;
        QTest::newRow("wrong secret") << u"other"_s << u"54001 Invalid Sign"_s;
    }
    void baiduSignCheckedByTheFakeService()
    {
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        ServiceFixture f;
        QVERIFY(f.ready());
        Engine e = engine(u"b1"_s, u"baidu"_s);
        e.appId = u"app"_s;
        e.secretKey = secret;
        e.baseUrl = f.service.baseUrl().toString() + u"baidu/general"_s;
        TranslationService service(f.client);
        auto stream = service.translateWithBaiduDirectStream(e, {}, u"你好 & +"_s,
                                                             testsupport::language(u"en"));
        const Collected<TranslationResult> got = collect(*stream);
        QCOMPARE(got.items.size(), 1);
        const TranslationResult &result = got.items[0];
        QCOMPARE(result.errorCode ? QString::number(*result.errorCode) + u' ' + *result.errorMsg
                                  : result.transResults.value(0).dst,
                 expected);
    }

    // The fake service's own answers, as the try-out program serves them.
    void fakeServiceDefaults()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        TranslationService service(f.client);
        auto translation = service.translateWithEngineStream(engine(u"e1"_s), {}, u"hi"_s, {});
        const Collected<TranslationResult> got = collect(*translation);
        QCOMPARE(dsts(got.items), (QStringList{QString(), u"[译] "_s, u"[译] hi"_s}));
        auto learning = service.translateInLearningModeStream(engine(u"e1"_s), {}, u"hi"_s, {});
        const Collected<LearningTranslationResult> studied = collect(*learning);
        QCOMPARE(studied.items.size(), 1); // the first half ends inside a key: no record yet
        QCOMPARE(studied.items.last().basicTranslation, u"[释] hi"_s);

        PromptService prompts;
        AiTranslateService direct(prompts);
        Engine e = engine(u"a1"_s);
        e.customModel = u"m1"_s;
        e.apiKey = u"k"_s;
        e.baseUrl = f.service.baseUrl().toString() + u"chat/completions"_s;
        auto chat = direct.explain(e, u"two words"_s);
        const Collected<Json> events = collect(*chat);
        QVERIFY(events.items.size() >= 3); // the fake writes a JSON explanation in pieces
        QString streamed;
        for (const Json &event : events.items)
            streamed += json::string(event, "text").value_or(QString());
        QVERIFY2(streamed.contains(u"two words"_s), qPrintable(streamed));
        QCOMPARE(json::dump(events.items.last()),
                 u"{\"text\":\"\",\"isPartial\":false,\"completed\":true}"_s);
    }

    void baiduDirect_data()
    {
        QTest::addColumn<bool>("ai");
        QTest::addColumn<Json>("engineFields");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("hits");
        const QByteArray ok = "{\"from\":\"en\",\"to\":\"zh\",\"trans_result\":[{\"src\":\"apple\","
                              "\"dst\":\"苹果\"}]}";
        const Json general{{"appId", "a1"}, {"secretKey", "s1"}, {"baseUrl", "PATH"}};
        const Json ai{{"appId", "a1"},
                      {"apiKey", "k1"},
                      {"baseUrl", "OTHER"},
                      {"company", {{"baseUrl", "PATH"}}}};
        QTest::newRow("general") << false << general << 200 << ok << u"en>zh 苹果"_s << 1;
        QTest::newRow("ai uses the company address")
                << true << ai << 200 << ok << u"en>zh 苹果"_s << 1;
        QTest::newRow("missing secret")
                << false << Json{{"appId", "a1"}, {"baseUrl", "PATH"}} << 200 << ok
                << u"error -1: 百度翻译配置错误：缺少 appId 或 secretKey"_s << 0;
        QTest::newRow("empty address, company ignored")
                << false
                << Json{{"appId", "a1"},
                        {"secretKey", "s1"},
                        {"baseUrl", ""},
                        {"company", {{"baseUrl", "PATH"}}}}
                << 200 << ok << u"error -1: 百度翻译配置错误：缺少 baseUrl"_s << 0;
        QTest::newRow("ai missing key")
                << true << Json{{"appId", "a1"}, {"baseUrl", "PATH"}} << 200 << ok
                << u"error -1: 百度AI翻译配置错误：缺少 appId 或 apiKey"_s << 0;
        QTest::newRow("status 204") << false << general << 204 << QByteArray()
                                    << u"error -1: 百度翻译请求失败: 204"_s << 1;
        QTest::newRow("status 500") << true << ai << 500 << QByteArray("{}")
                                    << u"error -1: 百度AI翻译请求失败: 500"_s << 1;
        QTest::newRow("baidu error without message")
                << false << general << 200 << QByteArray("{\"error_code\":\"54001\"}")
                << u"error 54001: 百度翻译服务错误"_s << 1;
        QTest::newRow("baidu error with message")
                << true << ai << 200
                << QByteArray("{\"error_code\":52003,\"error_msg\":\"UNAUTHORIZED\"}")
                << u"error 52003: UNAUTHORIZED"_s << 1;
        QTest::newRow("format error") << false << general << 200 << QByteArray("{\"x\":1}")
                                      << u"error -1: 百度翻译返回数据格式错误"_s << 1;
        // Baidu's table lists 52000 (and 0) as success; they come as number or text.
        QTest::newRow("success code 52000 as text beside the list")
                << false << general << 200
                << QByteArray("{\"error_code\":\"52000\",\"error_msg\":\"success\",") + ok.mid(1)
                << u"en>zh 苹果"_s << 1;
        QTest::newRow("success code 0 as a number")
                << true << ai << 200 << QByteArray("{\"error_code\":0,") + ok.mid(1)
                << u"en>zh 苹果"_s << 1;
        QTest::newRow("success code 0 as text")
                << true << ai << 200 << QByteArray("{\"error_code\":\"0\",") + ok.mid(1)
                << u"en>zh 苹果"_s << 1;
        QTest::newRow("success code without a list")
                << false << general << 200
                << QByteArray("{\"error_code\":52000,\"error_msg\":\"success\"}")
                << u"error -1: 百度翻译返回数据格式错误"_s << 1;
        QTest::newRow("refusal beside a list")
                << false << general << 200 << QByteArray("{\"error_code\":\"54003\",") + ok.mid(1)
                << u"error 54003: 百度翻译服务错误"_s << 1;
        // A list without any translated text says so instead of leaving a blank card.
        QTest::newRow("empty list")
                << false << general << 200
                << QByteArray("{\"from\":\"en\",\"to\":\"zh\",\"trans_result\":[]}")
                << u"error -1: 百度翻译没有返回译文"_s << 1;
        QTest::newRow("items without translated text")
                << true << ai << 200
                << QByteArray("{\"from\":\"en\",\"to\":\"zh\",\"trans_result\":[{\"src\":"
                              "\"apple\",\"dst\":\"\"}]}")
                << u"error -1: 百度AI翻译没有返回译文"_s << 1;
    }
    void baiduDirect()
    {
        QFETCH(bool, ai);
        QFETCH(Json, engineFields);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        QFETCH(int, hits);
        ServiceFixture f;
        QVERIFY(f.ready());
        const QString address = f.service.baseUrl().toString() + u"baidu"_s;
        QString fields = json::dump(engineFields);
        fields.replace(u"PATH"_s, address).replace(u"OTHER"_s, address + u"-other"_s);
        Json map = *json::parse(fields);
        map["id"] = "b1";
        map["name"] = "Baidu";
        if (map.contains("company"))
            map["company"]["companyType"] = ai ? "baiduai" : "baidu";
        const Result<Engine> e = Engine::fromJson(map);
        QVERIFY(e);
        f.service.script(u"/baidu"_s, Reply::text(answer, status, "application/json"));

        TranslationService service(f.client);
        const QString text = u"apple pie+&"_s;
        auto stream = ai ? service.translateWithBaiduAiDirectStream(
                              *e, testsupport::language(u"en"), text, {})
                         : service.translateWithBaiduDirectStream(*e, testsupport::language(u"en"),
                                                                  text, {});
        const Collected<TranslationResult> got = collect(*stream);
        QVERIFY(got.finished);
        QCOMPARE(got.items.size(), 1);
        const TranslationResult &result = got.items[0];
        const QString shown = result.errorCode
                ? QString(u"error "_s + QString::number(*result.errorCode) + u": "_s
                          + *result.errorMsg)
                : QString(result.from + u'>' + result.to + u' ' + result.transResults.first().dst);
        QCOMPARE(shown, expected);
        QVERIFY(!result.isPartial);
        QCOMPARE(f.service.hits(u"/baidu"_s), hits);
        QVERIFY(!service.hasRequest(u"b1"_s));
        if (hits == 0)
            return;

        const FakeService::Request request = *f.service.lastRequest(u"/baidu"_s);
        QCOMPARE(request.method, QByteArray("GET"));
        QUrlQuery query(request.query);
        const auto value = [&query](const char *key) {
            return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        };
        QCOMPARE(value("q"), text);
        QCOMPARE(value("from"), u"en"_s);
        QCOMPARE(value("to"), u"auto"_s);
        QCOMPARE(value("appid"), u"a1"_s);
        if (ai) {
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer k1"));
            QVERIFY(!query.hasQueryItem(u"sign"_s));
        } else {
            QVERIFY(!request.headers.contains("authorization"));
            QCOMPARE(value("sign"),
                     engine_requests::baiduSign(u"a1"_s, text, value("salt"), u"s1"_s));
        }
    }

    // A cookie one direct call is given is not sent back on the next, of either interface.
    void baiduDirectKeepsNoCookies_data()
    {
        QTest::addColumn<bool>("secondAi");
        QTest::newRow("general, then general") << false;
        QTest::newRow("general, then AI") << true;
    }
    void baiduDirectKeepsNoCookies()
    {
        QFETCH(bool, secondAi);
        ServiceFixture f;
        QVERIFY(f.ready());
        const QString address = f.service.baseUrl().toString() + u"baidu"_s;
        Json map{{"id", "b1"},        {"name", "Baidu"}, {"appId", "a1"},
                 {"secretKey", "s1"}, {"apiKey", "k1"},  {"baseUrl", address.toStdString()}};
        const Result<Engine> e = Engine::fromJson(map);
        QVERIFY(e);
        Reply answer = Reply::text("{\"from\":\"en\",\"to\":\"zh\",\"trans_result\":[{\"src\":"
                                   "\"a\",\"dst\":\"b\"}]}",
                                   200, "application/json");
        answer.headerLines = {"Set-Cookie: BAIDUID=abc; Path=/"};
        f.service.script(u"/baidu"_s, answer);

        TranslationService service(f.client);
        auto first = service.translateWithBaiduDirectStream(*e, testsupport::language(u"en"),
                                                            u"a"_s, {});
        QVERIFY(collect(*first).finished);
        auto second = secondAi
                ? service.translateWithBaiduAiDirectStream(*e, testsupport::language(u"en"), u"a"_s,
                                                           {})
                : service.translateWithBaiduDirectStream(*e, testsupport::language(u"en"), u"a"_s,
                                                         {});
        QVERIFY(collect(*second).finished);
        QCOMPARE(f.service.hits(u"/baidu"_s), 2);
        const FakeService::Request request = *f.service.lastRequest(u"/baidu"_s);
        QVERIFY2(!request.headers.contains("cookie"), request.headers.value("cookie").constData());
    }
};

TAVOLUNE_TEST(TestServiceStreams)
#include "tst_streams_services.moc"
