/*
 * Exercises a Zephora run from one call to its outcome: a feature launched at once, a chooser
 * pushed with several candidates, or nothing. ZephoraFixture joins the manager under test to a
 * scripted context, a scripted QR probe and a manual clock, so a test sets content, ratings and
 * probe results first, calls run(), then reads back launches, pushes, toasts and log lines. Many
 * cases are rows of one data table built from Scenario; the other tests cover the gap between
 * calls, the busy flag, caching, reordering and the chooser's arguments. The busy flag, the
 * interval scales and the navigation hooks are static state, so fixtures and test functions put
 * them back for the next case.
 */
#include "core/window_manager_setting.h"
#include "core/zephora_execution.h"
#include "db/setting_db.h"
#include "features/feature_manager.h"
#include "features/zephora_manager.h"
#include "recognition/adaptive_timeout_manager.h"
#include "recognition/qr_code_probe.h"
#include "recognition/recognition_cache_manager.h"
#include "router/my_navigation_service.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/manual_clock.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "utils/log_service.h"

#include <QTest>
#include <qcorosignal.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Holds hanging work until the test releases it, so that nothing resumes after the fixture.
class Gate final : public QObject
{
    Q_OBJECT

public:
    // The flag is set before the signal goes out, so a wait() that begins afterwards returns at
    // once instead of waiting for a signal that has already passed.
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
    // Waits only while the gate is closed. A caller that came before open() is resumed by the
    // signal, a caller that comes later by the flag.
    QCoro::Task<> wait()
    {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

// Without a time argument the item carries a null QDateTime, which is how the selected texts are
// built; clipboard texts pass a time because their age decides whether they count.
ClipboardRecord textItem(const QString &text, QDateTime time = {})
{
    return std::make_shared<ClipboardContentType>(
            ClipboardContentType{ContentType::text, std::nullopt, std::nullopt, text, time, {}});
}

// The bytes only need to be present: the fakes ignore what they are given and answer from their
// own fields.
ClipboardRecord imageItem(QDateTime time = {})
{
    return std::make_shared<ClipboardContentType>(ClipboardContentType{
            ContentType::image, QByteArray("\x89PNG image"), std::nullopt, std::nullopt, time, {}});
}

// Keeps the order of the candidates, so comparing the result with an expected list checks the
// order in the chooser as well as its members.
QList<FeatureKey> candidateKeys(const QList<CandidatesResult> &candidates)
{
    QList<FeatureKey> keys;
    for (const CandidatesResult &candidate : candidates)
        keys.append(candidate.feature.key);
    return keys;
}

// Plays the manager's surroundings. The fields above the overrides are the script a test writes
// before a run, or the record it reads afterwards; the overrides do no real work beyond moving
// values between the two.
class FakeContext final : public ZephoraContext
{
public:
    struct Launch
    {
        FeatureKey key;
        // Both counts are -1 when the run passed no list at all, which keeps that case apart from
        // an empty list, counted as 0.
        qsizetype screenCount;
        qsizetype clipboardCount;
        qint64 version;
    };

    bool accessAllowed = true;
    int accessRequests = 0;
    std::optional<ClipboardItems> selection;
    // Makes readSelection() wait at the gate, so the run has to give up on its own limit; the
    // selection set beside it comes back only once the gate opens.
    bool selectionHangs = false;
    // Three states are possible: an error, a successful read that found nothing (the default), and
    // a successful read with items.
    Result<std::optional<ClipboardItems>> clipboard = std::optional<ClipboardItems>();
    // A feature without an entry gets a default-constructed rating, so a test lists only the
    // features that matter to it.
    QMap<FeatureKey, ZephoraRating> ratings;
    // Checked before the ratings, so a key present in both fails. One scenario uses this to show
    // that a good rating does not rescue a feature whose check breaks.
    QList<FeatureKey> failingRatings;
    std::optional<QString> detectedCode; // what the detector finds
    std::optional<QString> uiCode = u"zh"_s;
    std::optional<bool> recognitionOutcome; // what a recognition sets
    std::optional<bool> successFlag; // the holder's flag, possibly from an earlier recognition
    int recognitions = 0;
    QStringList detections;
    QList<Launch> launches;
    bool executeFails = false;
    QStringList toasts;
    QList<std::pair<QString, QVariantMap>> pushes;
    bool executingDuringRead = false;
    Gate gate;

    bool isAccessAllowed() const override { return accessAllowed; }
    void requestAccess() override { ++accessRequests; }
    QCoro::Task<std::optional<ClipboardItems>> readSelection() override
    {
        // Taken before the possible wait, so the busy state is recorded even when the selection
        // hangs and the run goes on without it.
        executingDuringRead = ZephoraManager::isExecuting();
        if (selectionHangs)
            co_await gate.wait();
        co_return selection;
    }
    Result<std::optional<ClipboardItems>> latestClipboard() override { return clipboard; }
    Result<ZephoraRating> canHandle(const Feature &feature, const std::optional<ClipboardItems> &,
                                    const std::optional<ClipboardItems> &, qint64) override
    {
        if (failingRatings.contains(feature.key))
            return fail(ErrorKind::Failed, u"rating broke"_s);
        return ratings.value(feature.key);
    }
    Result<void> execute(const Feature &feature, std::optional<ClipboardItems> screenTexts,
                         std::optional<ClipboardItems> items, qint64 version) override
    {
        // The launch is recorded before a scripted failure is returned, so a failing start still
        // shows up in launches.
        launches.append({feature.key, screenTexts ? screenTexts->size() : -1,
                         items ? items->size() : -1, version});
        if (executeFails)
            return fail(ErrorKind::Failed, u"no page"_s);
        return {};
    }
    QCoro::Task<> detectLanguage(QString text, qint64 version) override
    {
        detections.append(text);
        // Stored together with the run number, since detectedLanguage() answers only for the run
        // that asked.
        m_record = {version, detectedCode};
        co_return;
    }
    // The two optional layers mean different things. The outer one is empty when there is no
    // record for this version; the inner one is empty when detection ran for it but found no code.
    std::optional<std::optional<QString>> detectedLanguage(qint64 version) const override
    {
        if (!m_record || m_record->first != version)
            return std::nullopt;
        return m_record->second;
    }
    std::optional<QString> uiLanguageCode() const override { return uiCode; }
    QCoro::Task<> recognizeImage(QByteArray) override
    {
        ++recognitions;
        // Overwrites whatever an earlier recognition left, even with no value, so a stale flag
        // survives only when the run starts no recognition.
        successFlag = recognitionOutcome;
        co_return;
    }
    std::optional<QString> recognizedText() const override
    {
        // Comparing the optional with true is false for both an empty flag and a failed one, so
        // text exists only after a success.
        return successFlag == true ? std::optional<QString>(u"text in the image"_s) : std::nullopt;
    }
    std::optional<bool> recognitionSuccess() const override { return successFlag; }
    void showToast(const QString &text) override { toasts.append(text); }
    Result<void> pushRoute(const QString &route, const QVariantMap &arguments) override
    {
        pushes.append({route, arguments});
        return {};
    }

private:
    std::optional<std::pair<qint64, std::optional<QString>>> m_record;
};

class FakeQrProbe final : public QrCodeProbe
{
public:
    std::optional<bool> finds; // what a recognition finds
    bool hangs = false;
    int recognitions = 0;
    Gate gate;

    void resetQrDetected() override { m_detected.reset(); }
    // While it hangs, the outcome stays as resetQrDetected() left it. The scripted result is
    // stored only after the gate opens, which for a hanging scenario is in the fixture's
    // destructor.
    QCoro::Task<> recognizeQrCode(QByteArray) override
    {
        ++recognitions;
        if (hangs)
            co_await gate.wait();
        m_detected = finds;
    }
    std::optional<bool> qrDetected() const override { return m_detected; }
    std::optional<QString> scanResult() const override
    {
        return m_detected == true ? std::optional<QString>(u"https://example.org"_s) : std::nullopt;
    }

private:
    std::optional<bool> m_detected = true; // a stale outcome a run must not trust
};

// One manager over fakes, a manual clock and the registry's default features.
struct ZephoraFixture
{
    // The body runs once all members exist. The registry has to be filled before the first run,
    // because the manager picks its candidates from the features found there.
    ZephoraFixture()
    {
        QCoro::waitFor(features.initFeatures());
        manager.setQrCodeProbe(&qr);
    }
    ~ZephoraFixture()
    {
        // Hanging work ends while everything it touches still exists.
        context.gate.open();
        qr.gate.open();
        // The gates' waiters resume through the event loop.
        QCoreApplication::sendPostedEvents();
        // The flag is static and outlives the manager; left on, it would make the next test's run
        // be ignored as a repeated press.
        ZephoraManager::setExecuting(false);
    }

    // Blocks until the run has ended, with the event loop turning meanwhile, so the checks after
    // it see the finished state.
    void run() { QCoro::waitFor(manager.go()); }

    // The manager is declared last because it holds on to the members above it: they are
    // constructed before it and destroyed after it. Moving it up would hand it objects that do not
    // exist yet.
    FakeContext context;
    FakeQrProbe qr;
    ManualClock clock;
    FeatureManager features{settingDb(), testsupport::identity};
    RecognitionCacheManager caches{clock};
    AdaptiveTimeoutManager timeouts;
    ZephoraManager manager{context, features, caches, timeouts, clock};
};

// One scenario of a run: the content, the ratings, what the probes find, and what happens.
struct Scenario
{
    // The rows fill these fields by position, so the order here is part of the table: a field
    // added or moved in the middle shifts the values of every row. An empty pair of braces in a
    // row means no value or an empty list.
    std::optional<ClipboardItems> selection;
    std::optional<ClipboardItems> clipboard;
    QList<std::pair<FeatureKey, ZephoraRating>> ratings;
    QList<FeatureKey> failingRatings;
    std::optional<QString> detectedCode;
    std::optional<bool> recognitionOutcome;
    // Put in the context's flag before the run, as if an earlier recognition had left it there.
    std::optional<bool> staleSuccess;
    std::optional<bool> qrFinds;
    // When false, the probe installed by the fixture is replaced by a null pointer before the run.
    bool withQrProbe = true;
    bool qrHangs = false;
    bool selectionHangs = false;
    // One key: it runs at once; several: the chooser opens with them; none: nothing happens.
    QList<FeatureKey> offered;
    // Written without the "[Zephora] " prefix, which scenario() adds. It has to match a whole
    // printed line, counts included, not just a part of one.
    QString line; // a log line the run prints
};

} // namespace

// Lets the data table carry a Scenario in a QVariant. The macro specialises a global template, so
// it has to stand outside the anonymous namespace, after the type is complete.
Q_DECLARE_METATYPE(Scenario)

class TestZephoraManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Many checks look for log lines, so the log service has to be ready before the first test
    // runs.
    void initTestCase() { QCoro::waitFor(LogService::init(false)); }
    // Qt Test calls this before each data row too, so a row that lowers the limit scale does not
    // pass it on to the next one.
    void init()
    {
        QVERIFY(openFreshBox());
        intervals::setScale(0.01);
        intervals::setLimitScale(1.0); // the registry's reads and saves take what they take
    }
    void cleanup() { intervals::setScale(1.0); }

    void scenario_data()
    {
        using K = FeatureKey;
        QTest::addColumn<Scenario>("scenario");
        // The rows are built before any fixture exists. Ages are therefore counted back from the
        // time of a newly made manual clock, and they hold in the fixture because its own clock is
        // just as new when the run starts.
        const QDateTime start = ManualClock().now();
        const auto ago = [&start](qint64 ms) {
            return start.addMSecs(-ms);
        };
        // The shared levels. A selected text's ordinary features rate 10, a copied item's 20, and
        // the history fallback 3; the precise matches in the rows use 30. The rows expect a higher
        // group to keep the fallback out of the offer.
        const ZephoraRating screen{10, {}};
        const ZephoraRating copied{20, {}};
        const ZephoraRating fallback{3, {}};
        const ClipboardItems freshImage{imageItem(ago(2000))};
        // Four features rate 20 and the fallback 3, hence the "before: 4" in the filter lines of
        // the rows using this list. The ratings end up in a map looked up by key, so their order
        // here has no effect on the order in which features are offered.
        const QList<std::pair<K, ZephoraRating>> imageRatings{
                {K::qrCodeTool, {20, u"recognize_qr_code"_s}},
                {K::screenshotTranslate, {20, u"image_translate"_s}},
                {K::imageTextRecognition, copied},
                {K::imageCompress, copied},
                {K::clipboardHistory, fallback}};
        // Three features rate 10, which is the count of 3 before filtering in the two language
        // rows below.
        const QList<std::pair<K, ZephoraRating>> textRatings{{K::screenText, screen},
                                                             {K::polish, screen},
                                                             {K::explain, screen},
                                                             {K::clipboardHistory, fallback}};

        // With two features at 30, the ordinary 10 and the fallback 3 are both left out, so the
        // chooser gets exactly two entries and the line reports 2.
        QTest::newRow("selected JSON: both precise features, the formatter first")
                << Scenario{ClipboardItems{textItem(u"{\"a\": 1}"_s)},
                            {},
                            {{K::jsonFormatter, {30, {}}},
                             {K::contentCompare, {30, {}}},
                             {K::screenText, screen},
                             {K::clipboardHistory, fallback}},
                            {},
                            u"en"_s,
                            {},
                            {},
                            {},
                            true,
                            false,
                            false,
                            {K::jsonFormatter, K::contentCompare},
                            u"使用精准匹配屏幕文字功能，数量: 2"_s};
        // The detected code "zh" equals the fake's default interface code. Translation goes, 3
        // candidates become 2, and two are enough to open the chooser.
        QTest::newRow("Chinese selected, Chinese interface: translation removed")
                << Scenario{ClipboardItems{textItem(u"今天天气很好"_s)},
                            {},
                            textRatings,
                            {},
                            u"zh"_s,
                            {},
                            {},
                            {},
                            true,
                            false,
                            false,
                            {K::polish, K::explain},
                            u"检测语言与当前语言相同，移除屏幕文本功能，过滤后: 2 (过滤前: 3)"_s};
        // The opposite case: "en" differs from "zh", so polishing and explaining go, 3 become 1,
        // and a single candidate is launched without a chooser.
        QTest::newRow("English selected, Chinese interface: translation runs at once")
                << Scenario{ClipboardItems{textItem(u"The weather is fine"_s)},
                            {},
                            textRatings,
                            {},
                            u"en"_s,
                            {},
                            {},
                            {},
                            true,
                            false,
                            false,
                            {K::screenText},
                            u"检测语言与当前语言不同，移除润色和解释功能，过滤后: 1 (过滤前: 3)"_s};
        // Recognition succeeds here as well, yet the QR code decides: the two text-in-image
        // features go, 4 become 2, and the general image tool stays beside the QR tool.
        QTest::newRow("copied image with a QR code")
                << Scenario{{},
                            freshImage,
                            imageRatings,
                            {},
                            {},
                            true,
                            {},
                            true,
                            true,
                            false,
                            false,
                            {K::qrCodeTool, K::imageCompress},
                            u"检测到二维码，过滤后候选数量: 2 (过滤前: 4)"_s};
        // Two filters in a row. No QR code removes the QR tool, 4 to 3; the failed recognition
        // then removes translation and text recognition, 3 to 1. The expected line is the second
        // filter's, so its starting count of 3 also proves the first one ran.
        QTest::newRow("copied image with neither a QR code nor text")
                << Scenario{{},
                            freshImage,
                            imageRatings,
                            {},
                            {},
                            false,
                            {},
                            false,
                            true,
                            false,
                            false,
                            {K::imageCompress},
                            u"图片文字识别失败，移除相关功能，过滤后候选数量: 1 (过滤前: 3)"_s};
        // A missing probe is expected to act like a check that found nothing, 4 to 3, while the
        // successful recognition keeps the other image features.
        QTest::newRow("no QR holder: the QR tool goes wherever a QR check would run")
                << Scenario{{},
                            freshImage,
                            imageRatings,
                            {},
                            {},
                            true,
                            {},
                            {},
                            false,
                            false,
                            false,
                            {K::screenshotTranslate, K::imageTextRecognition, K::imageCompress},
                            u"未检测到二维码，移除二维码工具，过滤后候选数量: 3 (过滤前: 4)"_s};
        // The counterpart of the row above: the content is text, so there is no image to check,
        // and the missing probe must not cost the QR tool its place.
        QTest::newRow("no QR holder keeps QR generation for a URL")
                << Scenario{ClipboardItems{textItem(u"https://example.org"_s)},
                            {},
                            {{K::qrCodeTool, {30, u"generate_qr_code"_s}},
                             {K::urlEncodeDecode, {30, u"url_encode"_s}}},
                            {},
                            {},
                            {},
                            {},
                            {},
                            false,
                            false,
                            false,
                            {K::qrCodeTool, K::urlEncodeDecode},
                            u"获取图片数据: 无图片数据"_s};
        // The flag starts as false, but the line shows that no recognition was started in this
        // run. Reading the old flag as this run's result would remove screenshotTranslate and
        // launch imageCompress alone.
        QTest::newRow("an earlier failed recognition prunes nothing") << Scenario{
                {},
                freshImage,
                {{K::screenshotTranslate, copied}, {K::imageCompress, copied}},
                {},
                {},
                {},
                false,
                {},
                true,
                false,
                false,
                {K::screenshotTranslate, K::imageCompress},
                u"开始并行执行识别任务: hasScreenText=false, hasImageRecognition=false, hasQrCode=false"_s};
        // The probe would find a code, but hangs past the limit. A timeout is not the answer "no
        // code": taken as one, it would remove the QR tool and launch imageCompress instead of
        // opening the chooser.
        QTest::newRow("QR check past its limit prunes nothing")
                << Scenario{{},
                            freshImage,
                            {{K::qrCodeTool, copied}, {K::imageCompress, copied}},
                            {},
                            {},
                            {},
                            {},
                            true,
                            true,
                            true,
                            false,
                            {K::qrCodeTool, K::imageCompress},
                            u"二维码识别超时"_s};
        // Both sources drop out, the selection for being only white space and the clipboard for
        // its age. The ratings are filled in on purpose: features that could match must still not
        // be offered without content.
        QTest::newRow("blank selection and a clipboard copied 12 s ago")
                << Scenario{ClipboardItems{textItem(u"  \n\t"_s)},
                            ClipboardItems{textItem(u"old"_s, ago(12000))},
                            textRatings,
                            {},
                            {},
                            {},
                            {},
                            {},
                            true,
                            false,
                            false,
                            {},
                            u"没有任何内容，跳过功能匹配"_s};
        // The age counts in whole seconds: 10900 ms is 10 s, which is not more than 10. Together
        // with the next row, 11000 ms or 11 s, this pins the edge.
        QTest::newRow("clipboard copied 10.9 s ago still counts")
                << Scenario{{},
                            ClipboardItems{textItem(u"copied"_s, ago(10900))},
                            {{K::clipboard, copied}},
                            {},
                            {},
                            {},
                            {},
                            {},
                            true,
                            false,
                            false,
                            {K::clipboard},
                            u"剪贴板内容年龄: 10秒"_s};
        QTest::newRow("clipboard copied 11 s ago is left out")
                << Scenario{{},
                            ClipboardItems{textItem(u"copied"_s, ago(11000))},
                            {{K::clipboard, copied}},
                            {},
                            {},
                            {},
                            {},
                            {},
                            true,
                            false,
                            false,
                            {},
                            u"剪贴板内容超过10秒，设置为null"_s};
        // Only the rating of 3 is counted, as priority0=1; 5 and 15 fall between the groups. The
        // elapsed time is exactly 0 ms because the manual clock stands still during a run.
        QTest::newRow("ratings 5 and 15 join no group") << Scenario{
                ClipboardItems{textItem(u"text"_s)},
                {},
                {{K::polish, {5, {}}}, {K::explain, {15, {}}}, {K::clipboardHistory, fallback}},
                {},
                {},
                {},
                {},
                {},
                true,
                false,
                false,
                {K::clipboardHistory},
                u"⚡ 功能匹配完成: priority0=1, priority1=0, priority2=0, precisionScreen=0, precisionClipboard=0, 耗时: 0ms"_s};
        // imageCompress has a rating and is also set to fail. The error is logged and the loop
        // goes on, so the one feature left is launched at once.
        QTest::newRow("a failing rating skips only that feature")
                << Scenario{ClipboardItems{imageItem()},
                            {},
                            {{K::imageCompress, screen}, {K::screenshotTranslate, screen}},
                            {K::imageCompress},
                            {},
                            true,
                            {},
                            {},
                            true,
                            false,
                            false,
                            {K::screenshotTranslate},
                            u"功能检查失败 image_compress_and_crop: rating broke"_s};
        // The selected text is there but arrives too late, so the run has to go on with the
        // clipboard item, copied 1 s ago, and launch its feature.
        QTest::newRow("selection past its limit: the clipboard alone")
                << Scenario{ClipboardItems{textItem(u"never read"_s)},
                            ClipboardItems{textItem(u"copied"_s, ago(1000))},
                            {{K::clipboard, copied}},
                            {},
                            {},
                            {},
                            {},
                            {},
                            true,
                            false,
                            true,
                            {K::clipboard},
                            u"获取屏幕选中文本超时"_s};
    }

    void scenario()
    {
        QFETCH(Scenario, scenario);
        ZephoraFixture f;
        f.context.selection = scenario.selection;
        f.context.selectionHangs = scenario.selectionHangs;
        f.context.clipboard = scenario.clipboard;
        for (const auto &[key, rating] : scenario.ratings)
            f.context.ratings.insert(key, rating);
        f.context.failingRatings = scenario.failingRatings;
        f.context.detectedCode = scenario.detectedCode;
        f.context.recognitionOutcome = scenario.recognitionOutcome;
        f.context.successFlag = scenario.staleSuccess;
        f.qr.finds = scenario.qrFinds;
        f.qr.hangs = scenario.qrHangs;
        if (!scenario.withQrProbe)
            f.manager.setQrCodeProbe(nullptr);
        // Lowered only now, after the fixture has filled the registry, because that reading needs
        // the full limits set in init().
        if (scenario.qrHangs || scenario.selectionHangs)
            intervals::setLimitScale(0.01); // the run gives up on the hanging work soon

        // Starts after the fixture is built, so the lines of the setup are not mixed with those of
        // the run.
        MessageCapture capture;
        f.run();

        QVERIFY2(capture.lines().contains(u"[Zephora] "_s + scenario.line),
                 qPrintable(capture.lines().join(u'\n')));
        // Together with the next check this covers both ends: the flag was on while the selection
        // was being read and is off again after the run, whatever its outcome.
        QVERIFY(!ZephoraManager::isExecuting());
        QVERIFY(f.context.executingDuringRead);
        if (scenario.offered.size() == 1) {
            QCOMPARE(f.context.launches.size(), 1);
            QCOMPARE(f.context.launches.first().key, scenario.offered.first());
            QCOMPARE(f.context.launches.first().version, f.manager.zephoraVersion());
            QVERIFY(f.context.pushes.isEmpty());
        } else if (scenario.offered.size() > 1) {
            QVERIFY(f.context.launches.isEmpty());
            QCOMPARE(f.context.pushes.size(), 1);
            QCOMPARE(f.context.pushes.first().first, u"/feature-selector"_s);
            // The chooser receives its arguments as a plain variant map, so they are read back the
            // way a page would, and the check covers the conversion too.
            const FeatureSelectorArguments arguments =
                    FeatureSelectorArguments::fromVariant(f.context.pushes.first().second);
            QCOMPARE(candidateKeys(arguments.features), scenario.offered);
            QCOMPARE(arguments.version, std::optional<qint64>(f.manager.zephoraVersion()));
        } else {
            QVERIFY(f.context.launches.isEmpty());
            QVERIFY(f.context.pushes.isEmpty());
        }
    }

    // 999 ms is refused and 1000 ms accepted, so the limit itself belongs to the accepted side. A
    // clock set back gives a negative distance, which is below the limit but must not block calls
    // until the clock has caught up.
    void gapBetweenAcceptedCalls_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0.5 s") << qint64(500) << false;
        QTest::newRow("0.999 s") << qint64(999) << false;
        QTest::newRow("1 s") << qint64(1000) << true;
        QTest::newRow("clock set back") << qint64(-60000) << true;
    }

    void gapBetweenAcceptedCalls()
    {
        QFETCH(qint64, later);
        QFETCH(bool, accepted);
        intervals::setScale(1.0); // the gap is measured on the manual clock
        ZephoraFixture f;
        // There is no content in this test. An accepted call still takes a run number and stamps
        // its time, and that is all the test needs.
        f.run();
        QCOMPARE(f.manager.zephoraVersion(), qint64(1));
        const QDateTime first = *f.manager.lastExecutionTime();

        f.clock.advance(later);
        MessageCapture capture;
        f.run();
        QCOMPARE(f.manager.zephoraVersion(), qint64(accepted ? 2 : 1));
        // A refused call keeps the first call's time, so pressing again and again does not push
        // the end of the gap further away.
        QCOMPARE(*f.manager.lastExecutionTime(), accepted ? f.clock.now() : first);
        QCOMPARE(capture.count(u"[Zephora] 防抖节流：忽略1秒内的重复调用"_s), accepted ? 0 : 1);
    }

    void busyOrUnpermittedCallsStartNothing()
    {
        ZephoraFixture f;
        // Content and a rating that would launch a feature, so the empty launch list at the end
        // means that no run started, not that nothing matched.
        f.context.clipboard =
                std::optional<ClipboardItems>(ClipboardItems{textItem(u"x"_s, f.clock.now())});
        f.context.ratings.insert(FeatureKey::clipboard, {20, {}});

        // A press during a run moves nothing, not even the gap's start.
        ZephoraManager::setExecuting(true);
        MessageCapture capture;
        f.run();
        QVERIFY(capture.lines().contains(u"[Zephora] 正在执行中，忽略本次调用"_s));
        QCOMPARE(f.manager.zephoraVersion(), qint64(0));
        QVERIFY(!f.manager.lastExecutionTime());
        // The flag belongs to the run in progress; a refused call that cleared it would let a
        // third call start beside that run.
        QVERIFY(ZephoraManager::isExecuting());
        ZephoraManager::setExecuting(false);

        // Without the accessibility permission the request starts instead of a run.
        f.context.accessAllowed = false;
        // Follows the refused call with the clock unmoved. It gets as far as the permission check
        // only because the refused call left no time stamp.
        f.run();
        QCOMPARE(f.context.accessRequests, 1);
        QVERIFY(capture.lines().contains(u"[Zephora] 权限未授权，请求权限"_s));
        QCOMPARE(f.manager.zephoraVersion(), qint64(0));
        QVERIFY(f.context.launches.isEmpty());
    }

    void noFeatureTakingPartShowsTheToast()
    {
        ZephoraFixture f;
        QSignalSpy changed(&f.features, &FeatureManager::changed);
        // Copied before the switching begins, so the loop and the expected number of notifications
        // do not depend on the registry's shrinking list.
        const QList<Feature> taking = f.features.getZephoraFeatures();
        for (const Feature &feature : taking)
            f.features.toggleZephoraEnabled(feature.key, false);
        // Each switch notifies at once and again once saved; the registry must outlive the saves.
        QTRY_COMPARE(changed.count(), 2 * taking.size());
        // A selection with a matching rating, so the toast can only come from the lack of features
        // taking part, not from a lack of content.
        f.context.selection = ClipboardItems{textItem(u"text"_s)};
        f.context.ratings.insert(FeatureKey::screenText, {10, {}});
        f.run();
        QCOMPARE(f.context.toasts,
                 QStringList{u"您尚未配置任何Zephora功能，请前往设置页面进行配置"_s});
        QVERIFY(f.context.launches.isEmpty());
        QVERIFY(!ZephoraManager::isExecuting());
    }

    // Runs twice on the same copied image, which is 1 s old in the second run and so still counts.
    // Recognition succeeds and the QR check finds nothing both times.
    void probesCacheTheirResultsUnderTheRunNumber()
    {
        intervals::setScale(1.0); // the second run must be past the gap
        ZephoraFixture f;
        f.context.clipboard =
                std::optional<ClipboardItems>(ClipboardItems{imageItem(f.clock.now())});
        f.context.ratings.insert(FeatureKey::qrCodeTool, {20, {}});
        f.context.ratings.insert(FeatureKey::imageTextRecognition, {20, {}});
        f.context.recognitionOutcome = true;
        f.qr.finds = false;
        f.run();
        f.clock.advance(1000);
        f.run();

        QCOMPARE(f.manager.zephoraVersion(), qint64(2));
        // Looked up under 2, the second run's number. A false QR result is stored as a value,
        // distinct from no result at all.
        const std::optional<RecognitionCache> cache = f.caches.getCache(2);
        QVERIFY(cache);
        QCOMPARE(cache->imageOcr, std::optional<QString>(u"text in the image"_s));
        QCOMPARE(cache->imageOcrSuccess, std::optional<bool>(true));
        QCOMPARE(cache->qrCodeSuccess, std::optional<bool>(false));
        // One duration for each run and probe, hence 2 each; language detection has none because
        // there was no text.
        QCOMPARE(f.timeouts.durations(RecognitionTaskType::ImageRecognition).size(), 2);
        QCOMPARE(f.timeouts.durations(RecognitionTaskType::QrCodeRecognition).size(), 2);
        QVERIFY(f.timeouts.durations(RecognitionTaskType::LanguageDetection).isEmpty());
        // The QR tool was removed; the recognition feature runs with the run's content.
        QCOMPARE(f.context.launches.size(), 2);
        QCOMPARE(f.context.launches.last().key, FeatureKey::imageTextRecognition);
        QCOMPARE(f.context.launches.last().screenCount, qsizetype(-1));
        QCOMPARE(f.context.launches.last().clipboardCount, qsizetype(1));
        QCOMPARE(f.context.launches.last().version, qint64(2));
    }

    void selectionIsFilteredAndProbedOnce()
    {
        ZephoraFixture f;
        // One blank text, one padded text and a null pointer: only the padded one survives, which
        // gives the logged 1 of 3.
        f.context.selection = ClipboardItems{textItem(u" "_s), textItem(u"  Bonjour  "_s), nullptr};
        f.context.ratings.insert(FeatureKey::screenText, {10, {}});
        f.context.ratings.insert(FeatureKey::polish, {10, {}});
        f.context.detectedCode = u"fr"_s;
        MessageCapture capture;
        f.run();
        QVERIFY(capture.lines().contains(u"[Zephora] 过滤后屏幕文本数量: 1 (过滤前: 3)"_s));
        // Two candidates depend on the language, but the text is detected once, and it is passed
        // on with its spaces untouched.
        QCOMPARE(f.context.detections, QStringList{u"  Bonjour  "_s});
        // "fr" differs from the interface's "zh", so polishing goes and translation is launched
        // alone, with the filtered list of one item rather than the original three.
        QCOMPARE(f.context.launches.size(), 1);
        QCOMPARE(f.context.launches.first().key, FeatureKey::screenText);
        QCOMPARE(f.context.launches.first().screenCount, qsizetype(1));
    }

    // The launch itself reports an error. The run must log it and still clear the busy flag, or
    // later calls would be ignored.
    void failedStartStillEndsTheRun()
    {
        ZephoraFixture f;
        f.context.selection = ClipboardItems{textItem(u"text"_s)};
        f.context.ratings.insert(FeatureKey::clipboardHistory, {3, {}});
        f.context.executeFails = true;
        MessageCapture capture;
        f.run();
        QVERIFY(capture.lines().contains(u"[Zephora] 功能执行失败 null: no page"_s));
        QVERIFY(!ZephoraManager::isExecuting());
    }

    void reorderSwapsTwoPriorities()
    {
        ZephoraFixture f;
        const QList<Feature> before = f.features.getZephoraFeatures();
        // Positions 0 to 3 are read below, and position 3 has to exist to show that it stays as it
        // was.
        QVERIFY(before.size() >= 4);
        QSignalSpy changed(&f.features, &FeatureManager::changed);
        // The target is a gap counted before the item is taken out, so moving 0 to 3 means landing
        // on position 2. Items 0 and 2 then trade priorities, and the item between them keeps its
        // own instead of moving up.
        f.manager.onReorder(0, 3);
        QTRY_COMPARE(changed.count(), 4); // two updates, each notified at once and once saved
        // Asks the registry on each call, so the checks see the values after the reorder and not
        // the copies in the earlier list.
        const auto priorityOf = [&f](FeatureKey key) {
            return f.features.getFeature(key)->zephoraPriority;
        };
        QCOMPARE(priorityOf(before[0].key), qint64(2));
        QCOMPARE(priorityOf(before[2].key), qint64(0));
        QCOMPARE(priorityOf(before[1].key), before[1].zephoraPriority);
        QCOMPARE(priorityOf(before[3].key), before[3].zephoraPriority);

        // Indices outside the list change nothing.
        f.manager.onReorder(0, 99);
        QCOMPARE(priorityOf(before[0].key), qint64(2));
        QCOMPARE(changed.count(), 4);
    }

    // Sends arguments through the map and back, then starts the choice as the chooser would. The
    // absent clipboard must stay absent, and a variant that is not a map must give an empty
    // feature list.
    void chooserArgumentsAndChoice()
    {
        ZephoraFixture f;
        const Feature polish = *f.features.getFeature(FeatureKey::polish);
        const FeatureSelectorArguments sent{
                {{polish, u"polish it"_s}}, ClipboardItems{textItem(u"a"_s)}, std::nullopt, 7};
        const FeatureSelectorArguments read =
                FeatureSelectorArguments::fromVariant(sent.toVariantMap());
        QCOMPARE(candidateKeys(read.features), QList<FeatureKey>{FeatureKey::polish});
        // The candidate carries its own text, which has to win over the feature's name after the
        // conversion.
        QCOMPARE(read.features.first().displayName(), u"polish it"_s);
        QCOMPARE(read.screenTexts->first()->text, std::optional<QString>(u"a"_s));
        QVERIFY(!read.clipboard);
        QCOMPARE(read.version, std::optional<qint64>(7));
        QVERIFY(FeatureSelectorArguments::fromVariant(u"not a map"_s).features.isEmpty());

        // The busy state lasts while the chooser is open, so it is on here, and making the choice
        // has to end it.
        ZephoraManager::setExecuting(true);
        QVERIFY(f.manager.runCandidate(read.features.first(), read.screenTexts, read.clipboard,
                                       *read.version));
        QCOMPARE(f.context.launches.size(), 1);
        // The 7 comes from the arguments. This manager has started no run, so a number of its own
        // would show up as a different value.
        QCOMPARE(f.context.launches.first().version, qint64(7));
        QVERIFY(!ZephoraManager::isExecuting());
    }

    void forcedUpdateRefusalEndsTheBusyState_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("forced update pending") << true;
        QTest::newRow("no update pending") << false;
    }

    // If the way to the chooser is refused, no choice will follow to end the busy state, so the
    // refusal has to do it. When navigation is allowed the flag must stay on, since the chooser is
    // still to come.
    void forcedUpdateRefusalEndsTheBusyState()
    {
        QFETCH(bool, forced);
        auto window = std::make_shared<FakeWindowControl>();
        // The window control and the forced-update check are static hooks, so both are taken out
        // again below; the fake keeps the navigation code away from a real window.
        WindowManagerSetting::setWindowControl(window);
        MyNavigationService::setForcedUpdatePending([forced] { return forced; });
        ZephoraExecution::setExecuting(true);

        const bool allowed = MyNavigationService::canNavigateTo(u"/feature-selector"_s);

        QCOMPARE(allowed, !forced);
        QCOMPARE(ZephoraExecution::isExecuting(), !forced);
        MyNavigationService::setForcedUpdatePending({});
        WindowManagerSetting::setWindowControl(nullptr);
        ZephoraExecution::setExecuting(false);
    }
};
// Adds the class to the test registry. The moc include after it is needed because Gate and the
// test class declare Q_OBJECT in a source file, where no header brings in their meta-object code.
TAVOLUNE_TEST(TestZephoraManager)

#include "tst_settings_zephora.moc"
