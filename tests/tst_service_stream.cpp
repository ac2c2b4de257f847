#include "core/clock.h"
#include "services/api_client.h"
#include "services/engine_stream.h"
#include "services/service_stream.h"
#include "support/message_capture.h"
#include "support/scripted_chunk_source.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Reply = FakeService::Reply;

namespace {

// What one stream said until it finished.
struct Listener
{
    explicit Listener(ServiceStream &stream)
        : items(&stream, &ServiceStream::item)
        , failed(&stream, &ServiceStream::failed)
        , finished(&stream, &ServiceStream::finished)
    {}

    QStringList texts() const
    {
        QStringList all;
        for (const QList<QVariant> &arguments : items)
            all.append(arguments.first().toString());
        return all;
    }

    QSignalSpy items;
    QSignalSpy failed;
    QSignalSpy finished;
};

// A stream of either kind, ended through its own calls. Counts what it said and, for an engine
// stream, its clean-ups; `dropOnFailed` makes the listener of `failed` destroy it.
struct EitherStream
{
    EitherStream(bool engine, bool dropOnFailed)
    {
        if (engine) {
            auto *stream = new EngineStream;
            object.reset(stream);
            stream->setCleanup([this] { ++engineCleanups; });
            watch(stream, dropOnFailed);
            finish = [stream] {
                stream->finish();
            };
            fail = [stream](const Error &error) {
                stream->fail(error);
            };
            quiet = [stream] {
                stream->stop();
            };
        } else {
            auto *stream = new ServiceStream;
            object.reset(stream);
            watch(stream, dropOnFailed);
            finish = [stream] {
                stream->end();
            };
            fail = [stream](const Error &error) {
                stream->failBeforeBody(error);
            };
            quiet = [stream] {
                stream->cancel(u"user"_s);
            };
        }
    }

    template <typename Stream>
    void watch(Stream *stream, bool dropOnFailed)
    {
        failed = std::make_unique<QSignalSpy>(stream, &Stream::failed);
        finished = std::make_unique<QSignalSpy>(stream, &Stream::finished);
        if (dropOnFailed)
            QObject::connect(stream, &Stream::failed, stream, [this] { object.reset(); });
    }

    std::unique_ptr<QSignalSpy> failed;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QObject> object;
    std::function<void()> finish;
    std::function<void(const Error &)> fail;
    // An engine stream's listener stops listening; a service stream's caller cancels it.
    std::function<void()> quiet;
    int engineCleanups = 0;
};

} // namespace

class TestServiceStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { intervals::setScale(1.0); }

    void chunkLimit_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("delivered");
        QTest::newRow("5000 chunks") << 5000 << 5000;
        QTest::newRow("5001 chunks") << 5001 << 5000;
    }
    void chunkLimit()
    {
        QFETCH(int, sent);
        QFETCH(int, delivered);
        ServiceStream stream;
        Listener listener(stream);
        MessageCapture capture;
        stream.readBody(std::make_unique<ScriptedChunkSource>(QList<QByteArray>(sent, "x")));
        QCOMPARE(listener.finished.count(), 1);
        QCOMPARE(listener.items.count(), delivered);
        QCOMPARE(listener.failed.count(), 0);
        QCOMPARE(capture.contains(u"🔴 流式请求chunk数量过多 (5001)，强制结束防止内存泄漏"_s),
                 sent > 5000);
        QCOMPARE(capture.count(u"🧹 流式请求清理完成"_s), 1);
    }

    void utf8AcrossChunks_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("split three-byte character") << QList<QByteArray>{"a\xe4\xb8",
                                                                         "\xad"
                                                                         "b"}
                                                    << QStringList{u"a"_s, u"中b"_s};
        QTest::newRow("lead byte alone")
                << QList<QByteArray>{"\xf0", "\x9f\x98", "\x80!"} << QStringList{u"😀!"_s};
        QTest::newRow("malformed byte") << QList<QByteArray>{"a\xff"
                                                             "b"}
                                        << QStringList{u"a\uFFFDb"_s};
        QTest::newRow("cut off at the end")
                << QList<QByteArray>{"ok", "\xe4\xb8"} << QStringList{u"ok"_s, u"\uFFFD"_s};
    }
    void utf8AcrossChunks()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, texts);
        ServiceStream stream;
        Listener listener(stream);
        stream.readBody(std::make_unique<ScriptedChunkSource>(chunks));
        QCOMPARE(listener.texts(), texts);
        QCOMPARE(listener.finished.count(), 1);
    }

    void listenerThatLeavesStopsTheSource()
    {
        auto stream = std::make_unique<ServiceStream>();
        auto source = std::make_unique<ScriptedChunkSource>(QList<QByteArray>(10, "x"));
        ScriptedChunkSource *raw = source.get();
        QPointer<ChunkSource> watch(raw);
        connect(stream.get(), &ServiceStream::item, this, [&stream] { stream.reset(); });
        stream->readBody(std::move(source));
        QVERIFY(!stream);
        QCOMPARE(raw->delivered, 1);
        QTRY_VERIFY(!watch); // released once control is back on the event loop
    }

    // A chunk already read when the caller cancels is dropped with its own line.
    void chunkAfterCancelIsDropped()
    {
        // Hands over every chunk it holds, even after stop(), like a read already under way.
        class EagerSource final : public ChunkSource
        {
        public:
            void start() override
            {
                Q_EMIT chunk("first");
                Q_EMIT chunk("second");
            }
            void stop() override {}
        };
        ServiceStream stream;
        Listener listener(stream);
        connect(&stream, &ServiceStream::item, this, [&stream] { stream.cancel(u"user"_s); });
        MessageCapture capture;
        stream.readBody(std::make_unique<EagerSource>());
        QCOMPARE(listener.texts(), QStringList{u"first"_s});
        QCOMPARE(listener.finished.count(), 1);
        QCOMPARE(listener.failed.count(), 0);
        QCOMPARE(capture.count(u"🟡 流式请求已被取消"_s), 1);
        QCOMPARE(capture.count(u"🧹 流式请求清理完成"_s), 1);
    }

    void streamedAnswerOverTheNetwork()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        const QByteArray text = "第一行\n第二行😀\n";
        QList<QByteArray> pieces;
        for (qsizetype i = 0; i < text.size(); i += 4) // cuts through the characters
            pieces.append(text.mid(i, 4));
        f.service.script(u"/translate"_s, Reply::stream(pieces, 5));

        std::unique_ptr<ServiceStream> stream =
                f.client.postStream(u"/translate"_s, Json{{"text", "x"}, {"stream", true}}, false);
        Listener listener(*stream);
        QTRY_COMPARE(listener.finished.count(), 1);
        QCOMPARE(listener.failed.count(), 0);
        QCOMPARE(listener.texts().join(QString()), QString::fromUtf8(text));
        QVERIFY(!listener.texts().join(QString()).contains(QChar::ReplacementCharacter));

        const auto request = *f.service.lastRequest(u"/translate"_s);
        QCOMPARE(request.headers.value("accept"), QByteArray("text/event-stream"));
        QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));
        QCOMPARE(request.headers.value("connection").toLower(), QByteArray("keep-alive"));
        QCOMPARE(request.body, QByteArray(R"({"text":"x","stream":true})"));
    }

    void coalescedWritesStillArriveWhole()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate"_s, Reply::stream({"{\"content\":\"你", "好\"}\n", "{}\n"}));
        std::unique_ptr<ServiceStream> stream =
                f.client.postStream(u"/translate"_s, Json::object(), false);
        Listener listener(*stream);
        QTRY_COMPARE(listener.finished.count(), 1);
        QCOMPARE(listener.texts().join(QString()), u"{\"content\":\"你好\"}\n{}\n"_s);
    }

    void breakMidBodyEndsWithoutError()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        Reply broken = Reply::stream({"one\n", "two\n"}, 5);
        broken.closeMidBody = true;
        f.service.script(u"/translate"_s, broken);
        std::unique_ptr<ServiceStream> stream =
                f.client.postStream(u"/translate"_s, Json::object(), true);
        Listener listener(*stream);
        QTRY_COMPARE(listener.finished.count(), 1);
        QCOMPARE(listener.failed.count(), 0);
        QCOMPARE(listener.texts().join(QString()), u"one\ntwo\n"_s);
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    void silenceLimitEndsWithoutError()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        intervals::setScale(0.004); // silence 45 s → 180 ms, overall 300 s → 1.2 s
        Reply slow = Reply::stream({"first"});
        slow.chunks.append(FakeService::Chunk{"late", 5000});
        f.service.script(u"/translate"_s, slow);
        MessageCapture capture;
        std::unique_ptr<ServiceStream> stream =
                f.client.postStream(u"/translate"_s, Json::object(), true);
        Listener listener(*stream);
        QTRY_COMPARE(listener.finished.count(), 1);
        QCOMPARE(listener.failed.count(), 0);
        QCOMPARE(listener.texts(), QStringList{u"first"_s});
        QCOMPARE(stream->cancelReason(), u"Stream heartbeat timeout"_s);
        QVERIFY(capture.contains(u"🔴 流式请求心跳超时，45秒无数据接收"_s));
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    void overallLimitEndsWithoutError()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        intervals::setScale(1.0 / 300); // overall 300 s → 1 s, silence 45 s → 150 ms
        f.service.script(u"/translate"_s, Reply::stream(QList<QByteArray>(400, "x"), 10));
        std::unique_ptr<ServiceStream> stream =
                f.client.postStream(u"/translate"_s, Json::object(), true);
        Listener listener(*stream);
        QTRY_COMPARE_WITH_TIMEOUT(listener.finished.count(), 1, 20000);
        QCOMPARE(listener.failed.count(), 0);
        QCOMPARE(stream->cancelReason(), u"Stream timeout after 5 minutes"_s);
        QVERIFY(listener.texts().join(QString()).size() < 400);
    }

    void endingMidBodyClosesTheConnection_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("the caller cancels") << false;
        QTest::newRow("the listener drops the stream") << true;
    }
    void endingMidBodyClosesTheConnection()
    {
        QFETCH(bool, dropped);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate"_s, Reply::stream(QList<QByteArray>(50, "x"), 20));
        std::unique_ptr<ServiceStream> stream =
                f.client.postStream(u"/translate"_s, Json::object(), true);
        Listener listener(*stream);
        QTRY_VERIFY(listener.items.count() > 0);
        if (dropped) {
            stream.reset();
            QCOMPARE(listener.finished.count(), 0); // nobody is told
        } else {
            stream->cancel(u"user"_s);
            QCOMPARE(listener.finished.count(), 1);
        }
        QCOMPARE(listener.failed.count(), 0);
        QTRY_COMPARE(f.service.openConnections(), 0);
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    void cancelBeforeTheRequestSendsNothing()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        std::unique_ptr<ServiceStream> early =
                f.client.postStream(u"/translate"_s, Json::object(), true);
        Listener listener(*early);
        early->cancel();
        QCOMPARE(listener.finished.count(), 1);
        QTest::qWait(50);
        QCOMPARE(f.service.hits(u"/translate"_s), 0);
    }

    // Both stream kinds share their ending: the first end decides, later ones change nothing.
    void endsOnce_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("dropOnFailed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("finished");
        for (const bool engine : {true, false}) {
            const char *kind = engine ? "engine stream" : "service stream";
            QTest::addRow("%s: finish twice", kind)
                    << engine << QStringList{u"finish"_s, u"finish"_s} << false << 0 << 1;
            QTest::addRow("%s: fail after finishing", kind)
                    << engine << QStringList{u"finish"_s, u"fail"_s} << false << 0 << 1;
            QTest::addRow("%s: fail, then finish", kind)
                    << engine << QStringList{u"fail"_s, u"finish"_s} << false << 1 << 1;
            QTest::addRow("%s: fail twice", kind)
                    << engine << QStringList{u"fail"_s, u"fail"_s} << false << 1 << 1;
            QTest::addRow("%s: destroyed by the listener of failed", kind)
                    << engine << QStringList{u"fail"_s} << true << 1 << 0;
            QTest::addRow("%s: fail and finish after the quiet end", kind)
                    << engine << QStringList{u"quiet"_s, u"fail"_s, u"finish"_s} << false << 0
                    << (engine ? 0 : 1);
        }
    }
    void endsOnce()
    {
        QFETCH(bool, engine);
        QFETCH(QStringList, steps);
        QFETCH(bool, dropOnFailed);
        QFETCH(int, failed);
        QFETCH(int, finished);
        MessageCapture capture;
        EitherStream stream(engine, dropOnFailed);
        for (const QString &step : steps) {
            QVERIFY(stream.object);
            if (step == u"finish"_s)
                stream.finish();
            else if (step == u"fail"_s)
                stream.fail(Error{ErrorKind::Service, u"boom"_s, 0});
            else
                stream.quiet();
        }
        QCOMPARE(stream.failed->count(), failed);
        QCOMPARE(stream.finished->count(), finished);
        QCOMPARE(bool(stream.object), !dropOnFailed);
        stream.object.reset();
        const int cleanups =
                engine ? stream.engineCleanups : capture.count(u"🧹 流式请求清理完成"_s);
        QCOMPARE(cleanups, 1);
    }

    void statusFailureBeforeTheBody()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/translate/polish"_s, Reply::text("oops", 500));
        MessageCapture capture;
        std::unique_ptr<ServiceStream> stream =
                f.client.postStream(u"/translate/polish"_s, Json::object(), true);
        Listener listener(*stream);
        QTRY_COMPARE(listener.finished.count(), 1);
        QCOMPARE(listener.failed.count(), 1);
        QCOMPARE(listener.failed.first().first().value<Error>().message, u"服务器响应错误: 500"_s);
        QCOMPARE(listener.items.count(), 0);
        QCOMPARE(f.notifier.toasts, QStringList{u"服务器响应错误: 500"_s});
        QCOMPARE(capture.count(u"API Error: 服务器响应错误: 500"_s), 1);
    }
};
TAVOLUNE_TEST(TestServiceStream)

#include "tst_service_stream.moc"
