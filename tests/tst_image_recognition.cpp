/*
 * Tests image recognition from its time limits and cached results up to whole runs of
 * ImageRecognitionProvider. The first tests use AdaptiveTimeoutManager and RecognitionCacheManager
 * alone. The others build a RecognitionFixture, set the local text or script a service reply,
 * start a run on the holder and compare its state, its callbacks and the requests sent. Without a
 * selected engine a run goes to the local recognition, so tests of the service call selectEngine()
 * first. A streamed run may go on after the awaited call returns, so those tests wait for its end
 * before comparing.
 */
#include "core/host.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "i18n/translation_lookup.h"
#include "polish_workspace_fixture.h"
#include "providers/image_recognition_provider.h"
#include "recognition/adaptive_timeout_manager.h"
#include "recognition/recognition_cache_manager.h"
#include "support/event_loop_turns.h"
#include "support/recorded_answers.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = FakeService::Reply;

namespace {

// The holder over the workspace fixture, with the host's text recognition answering from a
// script (none: the recognition fails) and counting its calls.
struct RecognitionFixture : PolishWorkspaceFixture
{
    // The holder takes a reference to the cache manager, so `caches` has to be declared, and thus
    // built, before it. The context is set in the body, before a test can start a recognition, and
    // carries the same messenger the handler is registered on; that is how a native_ocr call ends
    // up in the lambda.
    RecognitionFixture()
        : caches(clock)
        , holder(services, engines, settings, settingDb, prompts, caches, clock)
    {
        context = HostContext{nullptr, &messenger, nullptr};
        host::setContext(&context);
        MethodChannel(messenger, u"native_ocr"_s)
                .setMethodCallHandler([this](const MethodCall &, MethodReply reply) {
                    // Counted before the answer is chosen, so failed recognitions count too.
                    // localText is read at the time of the call, which lets a test set it after
                    // the fixture is built.
                    ++localCalls;
                    if (localText)
                        reply.success(*localText);
                    else
                        reply.error(u"NO_RESULTS"_s, u"No text recognized"_s);
                });
    }
    // The host keeps a pointer to the member `context`, so it is cleared before the members are
    // destroyed.
    ~RecognitionFixture() { host::setContext(nullptr); }

    void selectEngine()
    {
        // The list must hold an engine before the next line takes element 0, which would be out of
        // range in an empty list.
        listEngines(Json::array({engineJson(u"ocr"_s, true)}));
        holder.setSelectedImageRecognitionEngine(engines.availableEnginesWithImageRecognition()[0]);
    }

    // Runs an engine recognition and records what its callbacks were given.
    struct Calls
    {
        // One entry per call of the text callback, so a test can see how the text grew and not
        // just its last state.
        QStringList texts;
        QStringList failures;
        // A count and not a flag, so that an end reported twice shows.
        int ends = 0;
    };
    // Each callback holds its own reference to the record. It therefore stays valid for calls that
    // come after this function has returned, and its use count tells whether callbacks are still
    // alive.
    std::shared_ptr<Calls> recognizeWithEngine()
    {
        auto calls = std::make_shared<Calls>();
        QCoro::waitFor(holder.recognizeImageTextWithEngine(
                "png-bytes", [calls] { ++calls->ends; },
                [calls](const QString &message) { calls->failures << message; },
                [calls](const QString &text) { calls->texts << text; }));
        return calls;
    }
    // Whether the holder has let go of the run that reports to `calls`, with its stream and
    // callbacks: nothing more can reach them then.
    static bool runLetGo(const std::shared_ptr<Calls> &calls)
    {
        // The test holds one reference and the callbacks the others, so a count of 1 means that
        // the callbacks and their copies are gone. A test that kept a second copy of `calls` would
        // wait here until the time runs out.
        return QTest::qWaitFor([&calls] { return calls.use_count() == 1; },
                               testsupport::kLoadedMachineWaitMs);
    }

    BinaryMessenger messenger;
    HostContext context;
    std::optional<QString> localText;
    int localCalls = 0;
    RecognitionCacheManager caches;
    ImageRecognitionProvider holder;
};

} // namespace

class TestImageRecognition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three durations are enough for a computed limit, held between 100 and 2000; with fewer, the
    // default of the task applies.
    void adaptiveTimeout_data()
    {
        QTest::addColumn<QList<qint64>>("durations");
        QTest::addColumn<int>("task");
        QTest::addColumn<qint64>("limit");
        const int image = int(RecognitionTaskType::ImageRecognition);
        const int qr = int(RecognitionTaskType::QrCodeRecognition);
        // The mean is 500 and the squared deviations add up to 20000. Divided by 3 that gives a
        // deviation of about 81.65, and 500 + 1.5 * 81.65 = 622.47, cut to 622. Dividing by 2, as
        // for a sample, would give 650.
        QTest::newRow("mean plus 1.5 deviations")
                << QList<qint64>{400, 500, 600} << image << qint64(622);
        QTest::newRow("at least 100") << QList<qint64>{10, 10, 10} << image << qint64(100);
        QTest::newRow("at most 2000") << QList<qint64>{5000, 5000, 5000} << image << qint64(2000);
        // Computed from its durations this would be 10, raised to 100; 500 shows that two are too
        // few to be used.
        QTest::newRow("two: the default") << QList<qint64>{10, 10} << image << qint64(500);
        QTest::newRow("QR default") << QList<qint64>{} << qr << qint64(200);
        QTest::newRow("language default")
                << QList<qint64>{900} << int(RecognitionTaskType::LanguageDetection) << qint64(500);
    }
    void adaptiveTimeout()
    {
        QFETCH(QList<qint64>, durations);
        QFETCH(int, task);
        QFETCH(qint64, limit);
        AdaptiveTimeoutManager manager;
        const auto type = RecognitionTaskType(task);
        for (qint64 duration : durations)
            manager.recordDuration(type, duration);
        QCOMPARE(manager.getAdaptiveTimeout(type).count(), limit);
    }

    void adaptiveTimeoutKeepsTheLastTwenty()
    {
        AdaptiveTimeoutManager manager;
        // One more than is kept: the oldest, 1, drops out and 2 to 21 remain in the order they
        // were recorded.
        for (qint64 i = 1; i <= 21; ++i)
            manager.recordDuration(RecognitionTaskType::QrCodeRecognition, i);
        const QList<qint64> kept = manager.durations(RecognitionTaskType::QrCodeRecognition);
        QCOMPARE(kept.size(), 20);
        QCOMPARE(kept.first(), 2);
        QCOMPARE(kept.last(), 21);
        // Durations are kept per task, so those of QR codes do not shift the limit for images.
        QVERIFY(manager.durations(RecognitionTaskType::ImageRecognition).isEmpty());
    }

    // An entry lives while its age in whole seconds is at most 5.
    void cacheLifetime()
    {
        ManualClock clock;
        RecognitionCacheManager caches(clock);
        caches.updateImageOcr(1, u"old"_s, true);
        clock.advance(100);
        caches.updateImageOcr(2, u"younger"_s, true);
        // 6000 ms make 6 whole seconds, past the limit of 5, while 5900 ms are cut to 5 and the
        // entry stays.
        clock.advance(5900); // run 1 is 6.0 s old, run 2 5.9 s
        caches.clearExpiredCache();
        QVERIFY(!caches.getCache(1));
        QVERIFY(caches.getCache(2));
        // Without a run id there is no entry to find, even though run 2 is still cached.
        QVERIFY(!caches.getCache(std::nullopt));
    }

    void cacheUpdatesKeepTheOtherResult()
    {
        ManualClock clock;
        RecognitionCacheManager caches(clock);
        caches.updateImageOcr(7, u"text"_s, true);
        const QDateTime made = clock.now();
        clock.advance(2000);
        // A failed QR result for the same run joins the text already there. The time of creation
        // stays that of the first update, so a later result does not lengthen the life of the
        // entry.
        caches.updateQrCode(7, std::nullopt, false);
        const std::optional<RecognitionCache> cache = caches.getCache(7);
        QVERIFY(cache);
        QCOMPARE(cache->imageOcr, std::optional<QString>(u"text"_s));
        // A failure is stored as false, which differs from an empty value for a result that was
        // never recorded.
        QCOMPARE(cache->qrCodeSuccess, std::optional<bool>(false));
        QCOMPARE(cache->createdAt, made);
        // Only the start is compared, since the creation time follows.
        QVERIFY(cache->toString().startsWith(
                u"RecognitionCache(imageOcr: 成功, qrCode: 失败, createdAt: "_s));
    }

    // A cached text outcome is shown as it is; a run with only a QR result is recognised afresh.
    void cachedRecognition_data()
    {
        QTest::addColumn<bool>("ocrCached");
        QTest::addColumn<int>("localCalls");
        QTest::addColumn<std::optional<bool>>("success");
        QTest::addColumn<std::optional<QString>>("text");
        // A cached failure counts as an outcome: it is shown without another try, hence 0 local
        // calls.
        QTest::newRow("failed OCR cached")
                << true << 0 << std::optional<bool>(false) << std::optional<QString>();
        QTest::newRow("only a QR result")
                << false << 1 << std::optional<bool>(true) << std::optional<QString>(u"fresh"_s);
    }
    void cachedRecognition()
    {
        QFETCH(bool, ocrCached);
        QFETCH(int, localCalls);
        QFETCH(std::optional<bool>, success);
        QFETCH(std::optional<QString>, text);
        RecognitionFixture f;
        QVERIFY(f.ready);
        // Set in both rows: if the cached failure were passed over, this text and a local call
        // would show it.
        f.localText = u"fresh"_s;
        if (ocrCached)
            f.caches.updateImageOcr(3, std::nullopt, false);
        else
            f.caches.updateQrCode(3, u"qr"_s, true);
        QCoro::waitFor(f.holder.recognizeWithImageCached("img", 3));
        QCOMPARE(f.localCalls, localCalls);
        QCOMPARE(f.holder.isSuccess(), success);
        QCOMPARE(f.holder.recognizedText(), text);
        QCOMPARE(f.holder.imageBytes(), std::optional<QByteArray>("img"));
        QVERIFY(!f.holder.isRecognizing());
    }

    void localRecognitionFails()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        // Both messages have to be announced before the run, and the test fails if one of them
        // does not come. localText is left empty, which makes the channel answer with the error
        // quoted here.
        QTest::ignoreMessage(QtDebugMsg, "Native OCR error: No text recognized");
        QTest::ignoreMessage(QtDebugMsg, "isRecognizing: finally");
        QCoro::waitFor(f.holder.recognizeWithImage("img"));
        QCOMPARE(f.holder.isSuccess(), std::optional<bool>(false));
        // The holder shows its own general message, not the text of the channel's error.
        QCOMPARE(f.holder.errorMessage(), std::optional<QString>(u"图片识别失败"_s));
        QVERIFY(f.holder.isCompleted());
        QVERIFY(!f.holder.isRecognizing());
    }

    // Two pieces: the text callback gets the first, then both joined.
    void directPiecesAddUp()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.selectEngine();
        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"Hello"_s, u" world"_s}));
        const auto calls = f.recognizeWithEngine();
        QTRY_COMPARE(calls->ends, 1);
        QCOMPARE(calls->texts, (QStringList{u"Hello"_s, u"Hello world"_s}));
        QVERIFY(calls->failures.isEmpty());
        // Once the callbacks are gone no late call can come, so the second look at `ends` is
        // final.
        QVERIFY(f.runLetGo(calls));
        QCOMPARE(calls->ends, 1);
        // The image travels as the second content part of the second message, in a data URL. Its
        // bytes are passed on unchanged, so any text can stand in for a picture here.
        const Json sent = *json::parse(f.service.lastRequest(u"/chat"_s)->body);
        QCOMPARE(json::toQString(sent["messages"][1]["content"][1]["image_url"]["url"]),
                 u"data:image/jpeg;base64,"_s
                         + QString::fromLatin1(QByteArray("png-bytes").toBase64()));
    }

    // Thinking that only closes is no recognised text; an answer the server never ended fails
    // with the text so far shown.
    void directAnswersEndAsTheyEnded_data()
    {
        // Both rows end with the same text; what tells them apart is whether a failure is reported
        // as well.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // the last text handed on
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::newRow("only the closing tag")
                << recorded::r1ClosingTagOnly() << u"Bonjour"_s << QString();
        QTest::newRow("closed without any end") << recorded::closedWithoutEnd() << u"Bonjour"_s
                                                << localizedText(u"answer_ended_cut"_s);
    }
    void directAnswersEndAsTheyEnded()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, failure);
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.selectEngine();
        f.service.script(u"/chat"_s, Reply::replay(body));
        const auto calls = f.recognizeWithEngine();
        QTRY_COMPARE(calls->ends, 1);
        // last() needs a list that is not empty, so this check has to come first.
        QVERIFY(!calls->texts.isEmpty());
        QCOMPARE(calls->texts.last(), text);
        // Compared as a whole list: no failure at all, or exactly one with this message.
        QCOMPARE(calls->failures, failure.isEmpty() ? QStringList() : QStringList{failure});
    }

    // An "error" event: the failure callback, then the end callback once.
    void directErrorEndsOnce()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.selectEngine();
        f.service.script(u"/chat"_s, Reply::text("denied", 401, "text/plain"));
        const auto calls = f.recognizeWithEngine();
        QTRY_COMPARE(calls->ends, 1);
        QCOMPARE(calls->failures.size(), 1);
        // The status of the reply has to be in the message, and the holder keeps the same message
        // for its own display.
        QVERIFY(calls->failures[0].contains(u"401"_s));
        QCOMPARE(f.holder.errorMessage(), std::optional<QString>(calls->failures[0]));
        QVERIFY(f.runLetGo(calls));
        QCOMPARE(calls->ends, 1);
        QVERIFY(f.holder.isCompleted());
    }

    // Through the service the pieces add up, white-space pieces included, so words stay apart.
    void servicePiecesKeepTheirSpaces()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.selectEngine();
        f.setDirectMode(false);
        // The pieces join to "Hello world\nagain"; dropping those that are only white space would
        // give "Helloworldagain".
        f.service.script(u"/translate/img-translate-result"_s,
                         Reply::stream({"Hello", " ", "world", "\n", "again"}, 20));
        QCoro::waitFor(f.holder.recognizeWithImage("img"));
        // The awaited call may return while pieces are still coming, so the text is compared only
        // once the holder says it is complete.
        QTRY_VERIFY(f.holder.isCompleted());
        QCOMPARE(f.holder.recognizedText(), std::optional<QString>(u"Hello world\nagain"_s));
        QCOMPARE(f.holder.isSuccess(), std::optional<bool>(true));
        QCOMPARE(f.service.uploadedImages().size(), 1);
        QCOMPARE(f.service.uploadedImages().begin().value(), QByteArray("img"));
    }

    void uploadFailureEndsTheRun()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.selectEngine();
        f.setDirectMode(false);
        // A code of 1 makes the upload fail, so the run stops there and the result address is
        // never asked.
        f.service.script(u"/translate/img-translate"_s,
                         Reply::json(Json{{"code", 1}, {"msg", "no"}}));
        const auto calls = f.recognizeWithEngine();
        QCOMPARE(calls->failures, QStringList{u"图片上传失败"_s});
        QCOMPARE(calls->ends, 1);
        // The failure message also takes the place of the recognized text.
        QCOMPARE(f.holder.recognizedText(), std::optional<QString>(u"图片上传失败"_s));
        QCOMPARE(f.service.hits(u"/translate/img-translate-result"_s), 0);
    }

    // Choosing the system's recognition forgets the stored engine: it does not come back.
    void systemRecognitionChoiceLasts()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.selectEngine();
        // The choice reaches the database some time after it is made. Loading before that could
        // find nothing stored.
        QTRY_VERIFY(QCoro::waitFor(f.settingDb.getSelectedImageRecognitionEngine()).has_value());
        QCoro::waitFor(f.holder.loadSelectedImageRecognitionEngine());
        QCOMPARE(f.holder.selectedImageRecognitionEngine()->id, u"ocr"_s);
        // The listed engine, with its credentials, not the stored copy without them.
        QCOMPARE(f.holder.selectedImageRecognitionEngine()->apiKey,
                 std::optional<QString>(u"sk-test"_s));

        f.holder.setSelectedImageRecognitionEngine(std::nullopt);
        // Waits until the stored choice is gone; a reload before that could bring the old engine
        // back.
        QTRY_VERIFY(!QCoro::waitFor(f.settingDb.getSelectedImageRecognitionEngine()).has_value());
        QCoro::waitFor(f.holder.loadSelectedImageRecognitionEngine());
        QVERIFY(!f.holder.selectedImageRecognitionEngine());
    }

    // A new engine list matches the stored choice again: gone from the list, none is selected.
    void engineFetchReloadsTheChoice()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.selectEngine();
        QTRY_VERIFY(QCoro::waitFor(f.settingDb.getSelectedImageRecognitionEngine()).has_value());
        f.listEngines(Json::array({f.engineJson(u"other"_s, true)}));
        // The engine is deselected but its stored choice is kept, which is why listing it again
        // below selects it without a new choice. Choosing the system's recognition, in contrast,
        // removes the stored choice.
        QTRY_VERIFY(!f.holder.selectedImageRecognitionEngine());
        f.listEngines(Json::array({f.engineJson(u"ocr"_s, true)}));
        QTRY_VERIFY(f.holder.selectedImageRecognitionEngine());
    }

    void recognitionWithoutAPage()
    {
        RecognitionFixture f;
        QVERIFY(f.ready);
        f.localText = u"seen"_s;
        QStringList texts;
        int ends = 0;
        const Result<void> done = QCoro::waitFor(f.holder.recognizeWithImageNoUI(
                "img", [&ends] { ++ends; }, [&texts](const QString &text) { texts << text; }));
        QVERIFY(done);
        QCOMPARE(texts, QStringList{u"seen"_s});
        QCOMPARE(ends, 1);
        // The run keeps its image in a file named after the clock's milliseconds. The name can be
        // worked out afterwards because the fixture's clock still gives the same time.
        const QString kept = app_paths::temporaryDirectory() + u"/screenshot_"_s
                + QString::number(f.clock.nowMs()) + u".png"_s;
        QVERIFY(QFile::exists(kept));
        // Removed so that a later run cannot find this file and take it for its own.
        QFile::remove(kept);
    }
};

TAVOLUNE_TEST(TestImageRecognition)
#include "tst_image_recognition.moc"
