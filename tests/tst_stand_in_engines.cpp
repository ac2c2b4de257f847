// The engines the fake service lists by default, as a try-out of the program meets them: each
// answers every road of the workspace through the fake itself, in direct mode.
#include "core/host.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "polish_workspace_fixture.h"
#include "providers/polish_manager_provider.h"
#include "providers/translate_manager_provider.h"
#include "support/event_loop_turns.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Adds a host context and the two providers to the polish workspace. Both providers are built on
// the services, engines, settings and prompts of the base fixture, so a test can drive translation
// and polishing against one and the same fake.
struct StandInFixture : PolishWorkspaceFixture
{
    StandInFixture()
    {
        context = HostContext{nullptr, &messenger, nullptr};
        host::setContext(&context);
        // Answers any call on the language channel with English at 0.9, whatever its method or
        // arguments, so a provider can ask for the language without a real detector on the
        // machine.
        MethodChannel(messenger, u"tavolune/macos_language"_s)
                .setMethodCallHandler([](const MethodCall &, MethodReply reply) {
                    reply.success(QVariantMap{{u"lang"_s, u"en"_s}, {u"prob"_s, 0.9}});
                });
        QCoro::waitFor(engines.fetchEngines()); // the fake's own list
        TranslationHistorySink sink;
        // The plain and the learning road add to the same list, so saved counts the history writes
        // of both and tells which engine they belong to.
        sink.addTranslationResult = [this](QString id, QString, QString, QString, TranslationResult,
                                           QString, QString, QString) {
            saved.append(id);
            return done();
        };
        sink.addLearningTranslationResult = [this](QString id, QString, QString, QString,
                                                   LearningTranslationResult, QString, QString) {
            saved.append(id);
            return done();
        };
        translate = std::make_unique<TranslateManagerProvider>(services, engines, settings,
                                                               settingDb, prompts, sink,
                                                               ImageTextRecognizer(), clock);
        polish = std::make_unique<PolishManagerProvider>(services, engines, settings, settingDb,
                                                         prompts);
        QCoro::waitFor(polish->loadLocalSettings());
    }
    ~StandInFixture()
    {
        // The providers go first, while the host context is still set; the context is then
        // withdrawn before the member it points to is destroyed.
        translate.reset();
        polish.reset();
        host::setContext(nullptr);
    }
    static QCoro::Task<Result<void>> done() { co_return Result<void>(); }

    bool translated() const
    {
        // One loading flag still set means the run goes on. While there are no flags yet the loop
        // passes over nothing, and the answer then hangs on the result map alone.
        for (const bool loading : translate->loadingStates()) {
            if (loading)
                return false;
        }
        return translate->translationResults().has_value();
    }
    std::optional<TranslationResult> result(const QString &id) const
    {
        // Dereferences the result map unchecked, so call this only after translated() has held.
        return translate->translationResults()->value(id);
    }

    BinaryMessenger messenger;
    HostContext context;
    std::unique_ptr<TranslateManagerProvider> translate;
    std::unique_ptr<PolishManagerProvider> polish;
    QStringList saved;
};

} // namespace

class TestStandInEngines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyBuiltInEngineTranslates()
    {
        StandInFixture f;
        QVERIFY(f.ready);
        QCOMPARE(f.engines.engines().size(), 2);
        QCoro::waitFor(f.translate->handleTranslate(u"How are you doing today"_s));
        QTRY_VERIFY_WITH_TIMEOUT(f.translated(), testsupport::kLoadedMachineWaitMs);
        for (const QString &id : {u"builtin-gpt"_s, u"builtin-baidu"_s}) {
            const std::optional<TranslationResult> result = f.result(id);
            QVERIFY2(result, qPrintable(id));
            QVERIFY2(!result->errorCode, qPrintable(result->errorMsg.value_or(QString())));
            QVERIFY(!result->transResults.isEmpty());
        }
        // The expected text ends in a blank: the last piece of the answer is kept as it came, not
        // trimmed.
        QCOMPARE(f.result(u"builtin-gpt"_s)->transResults.first().dst,
                 u"How are you doing today "_s);
        QCOMPARE(f.result(u"builtin-baidu"_s)->transResults.first().dst,
                 u"[baidu] How are you doing today"_s);
        // The history is polled for as well, since the loading flags say nothing about whether
        // both writes have been made.
        QTRY_COMPARE(f.saved.size(), 2);
    }

    void learningModeStudiesTheWord()
    {
        StandInFixture f;
        QVERIFY(f.ready);
        QCoro::waitFor(f.translate->handleTranslate(u"apple"_s));
        // A single word is enough to switch to learning; the test itself sets no mode.
        QVERIFY(f.translate->isLearningMode());
        // Waits for the history write besides the loading flags, because the lines below
        // dereference learningResults() unchecked.
        QTRY_VERIFY_WITH_TIMEOUT(f.translated() && f.saved.contains(u"builtin-gpt"_s),
                                 testsupport::kLoadedMachineWaitMs);
        const std::optional<LearningTranslationResult> study =
                f.translate->learningResults()->value(u"builtin-gpt"_s);
        QVERIFY(study);
        QVERIFY2(!study->errorCode, qPrintable(study->errorMsg.value_or(QString())));
        QCOMPARE(study->inputText, u"apple"_s);
        QVERIFY(!study->basicTranslation.isEmpty());
        QVERIFY(study->wordDetails.has_value());
        // Baidu has no word study: the plain road.
        QVERIFY(!f.result(u"builtin-baidu"_s)->errorCode);
    }

    void polishAndExplanationAnswer()
    {
        StandInFixture f;
        QVERIFY(f.ready);
        f.polish->handlePolish(u"this are a test"_s);
        // value() gives false for an engine without an entry, so the wait also covers the time
        // before the run has marked anything.
        QTRY_VERIFY_WITH_TIMEOUT(f.polish->completedStates().value(u"builtin-gpt"_s),
                                 testsupport::kLoadedMachineWaitMs);
        const std::optional<PolishResult> polished =
                f.polish->polishResults().value(u"builtin-gpt"_s);
        QVERIFY(polished && !polished->errorCode);
        QCOMPARE(polished->text, u"[润色] this are a test "_s);

        f.polish->handleExplain(u"this are a test"_s);
        // Polishing and explaining report through the same completion map, so this wait relies on
        // handleExplain() having cleared the engine's flag by the time it returns; a true left
        // over from the polish would end the wait at once.
        QTRY_VERIFY_WITH_TIMEOUT(f.polish->completedStates().value(u"builtin-gpt"_s),
                                 testsupport::kLoadedMachineWaitMs);
        const std::optional<ExplainResult> explained =
                f.polish->explainResults().value(u"builtin-gpt"_s);
        QVERIFY(explained);
        QVERIFY2(!explained->errorCode, qPrintable(explained->errorMsg.value_or(QString())));
        QVERIFY2(explained->explanation.contains(u"this are a test"_s),
                 qPrintable(explained->explanation));
        QVERIFY(explained->keyPoints && !explained->keyPoints->isEmpty());
    }

    // The engine form asks for the models of each built-in engine's company.
    void companiesOfTheBuiltInEnginesListModels()
    {
        StandInFixture f;
        QVERIFY(f.ready);
        for (const Engine &engine : f.engines.engines()) {
            // Comes before the company is dereferenced for its id; a failed QVERIFY leaves the
            // test function.
            QVERIFY(engine.company);
            ApiClient::GetOptions options;
            options.queryParameters.insert(u"companyId"_s, engine.company->id);
            const Json data =
                    QCoro::waitFor(f.services.apiClient().get(u"/engines-model"_s, options));
            QVERIFY2(data.is_object() && data.contains("list"), qPrintable(engine.company->id));
        }
        // An answer of the right shape is not enough: the requests must also have raised no notice
        // to the user.
        QVERIFY(f.notifier.toasts.isEmpty());
    }
};

TAVOLUNE_TEST(TestStandInEngines)
#include "tst_stand_in_engines.moc"
