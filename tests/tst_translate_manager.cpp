/*
 * Runs the translation manager end to end against a fake HTTP service that listens on a local
 * address, and checks what a user would see and what reaches the history. Each test builds its own
 * ManagerFixture, checks ready(), scripts the fake's answers where the defaults do not fit, then
 * calls translate() and polls allDone(). That call returns while answers are still streaming, and
 * saving is a further step nobody awaits, so results are polled and absences are checked after a
 * short wait. Throttling depends on the fixture's manual clock, which a test advances before it
 * starts a second run that must go through.
 */
#include "core/app_paths.h"
#include "core/host.h"
#include "db/db.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "providers/translation_history_provider.h"
#include "services/api_client.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "support/fake_secret_store.h"
#include "support/manual_clock.h"
#include "support/message_capture.h"
#include "support/recorded_answers.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = FakeService::Reply;
using Hits = QMap<QString, int>;
using Answers = QMap<QString, QString>;

namespace {

// Completes without suspending, so the settings holder has its answer as soon as it awaits the
// task. Only the direct flag varies; it decides whether engines are called at their own addresses
// or through the service.
QCoro::Task<Result<AppInfo>> appInfoWith(bool direct)
{
    co_return AppInfo{u"https://site.example"_s, direct};
}

// One completed answer as the history received it.
struct Saved
{
    // The fields follow the arguments of the two history callbacks. For a word study dst holds the
    // basic translation, as there is no separate translated text in that callback.
    QString engineId;
    QString modelName;
    QString text;
    QString sourceName;
    QString targetName;
    QString dst;
    // Tells which of the two callbacks recorded the entry: false for a plain translation, true for
    // a word study.
    bool learning = false;
};

// Both recording callbacks return this finished success, so in tests with the recording sink a
// save cannot fail or delay anything.
QCoro::Task<Result<void>> savedOk()
{
    co_return Result<void>();
}

// The fake service, a fresh settings box, the engines holder over the fake's engine list, the
// settings holder with the given direct mode, a host channel answering language detection, and
// the manager over all of it with a recording history.
struct ManagerFixture
{
    // Builds everything in dependency order. Steps that can fail only leave a flag, because a
    // failing QVERIFY merely returns from the function it stands in and could not end the test
    // from a constructor; ready() reports the flags to the test instead.
    explicit ManagerFixture(bool direct = true)
    {
        qputenv("TAVOLUNE_PAYLOAD_KEY", ServiceFixture::kPayloadKey);
        // Listening comes before the URL is exported, and both variables are set before init(), so
        // the client is initialised with this fixture's own service and not with the one of the
        // test before.
        listening = service.listen();
        qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
        initialised = bool(QCoro::waitFor(services.apiClient().init()));
        // The box is closed before its directory is deleted, and opened again only afterwards.
        // Without this order settings stored by an earlier test, such as a learning mode switched
        // off, could show up in this one.
        BaseDb::closeBoxForTesting();
        QDir(app_paths::documentsDirectory()).removeRecursively();
        boxOpen = bool(QCoro::waitFor(Db::instance().init()))
                && bool(QCoro::waitFor(settingDb.init()));

        // The global host context points into this fixture, at the context and messenger members.
        // The destructor has to clear it before those members go.
        context = HostContext{nullptr, &messenger, nullptr};
        host::setContext(&context);
        MethodChannel(messenger, u"tavolune/macos_language"_s)
                .setMethodCallHandler([this](const MethodCall &, MethodReply reply) {
                    // Reads the member when the call arrives, so a test can change the detected
                    // language after construction. The counter lets tests prove that a detection
                    // was reused or did not happen.
                    ++detections;
                    reply.success(QVariantMap{{u"lang"_s, detected}, {u"prob"_s, 0.9}});
                });

        // The list must be on the fake before fetchEngines() asks for it, and it can only be built
        // once the service listens, since the engine addresses contain the service's base URL.
        service.setEngines(engineList());
        // The private engines get a secret store of their own, apart from the one the settings
        // use, so neither sees the other's entries.
        store = std::make_unique<PrivateEnginesDatabase>(*storeSecrets,
                                                         dir.filePath(u"engines.db"_s), clock);
        engines = std::make_unique<EnginesProvider>(services.engineService(), *store, settingDb,
                                                    clock);
        QCoro::waitFor(engines->fetchEngines());
        settings = std::make_unique<SettingProvider>(settingDb, nullptr,
                                                     [direct] { return appInfoWith(direct); });
        // Gives the event loop one turn so that loading started by the settings holder's
        // constructor can finish. ready() then checks that the app info has arrived.
        QTest::qWait(0);

        // The sink replaces the real history with the list of saved answers. Its lambdas capture
        // the fixture, so the manager holding them must not outlive it.
        TranslationHistorySink sink;
        sink.addTranslationResult = [this](QString id, QString, QString model, QString text,
                                           TranslationResult, QString source, QString target,
                                           QString dst) {
            saved.append({id, model, text, source, target, dst, false});
            return savedOk();
        };
        sink.addLearningTranslationResult = [this](QString id, QString, QString model, QString text,
                                                   LearningTranslationResult result, QString source,
                                                   QString target) {
            saved.append({id, model, text, source, target, result.basicTranslation, true});
            return savedOk();
        };
        // The image recogniser is left empty here; the image test installs its own. The other
        // collaborators are handed over as references to members, which is why the manager is torn
        // down first.
        manager = std::make_unique<TranslateManagerProvider>(services, *engines, *settings,
                                                             settingDb, prompts, sink,
                                                             ImageTextRecognizer(), clock);
        QTest::qWait(0);
    }
    ~ManagerFixture()
    {
        // The manager goes while the providers it works with still exist. The rounds then deliver
        // deferred deletions, which processEvents() alone does not reliably carry out, and they
        // are repeated because handling one event may post another.
        manager.reset();
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        // Cleared while the messenger still exists, so nothing can reach a dead channel through
        // the global context.
        host::setContext(nullptr);
        BaseDb::closeBoxForTesting();
        qunsetenv("TAVOLUNE_SERVICE_URL");
    }

    bool ready() const
    {
        // Four is the length of engineList(). A shorter list would make tests that expect four
        // loading states or four requests fail for a misleading reason, so it is caught here.
        return listening && initialised && boxOpen && engines->engines().size() == 4
                && settings->appInfo().has_value();
    }

    // The path is appended as it stands, so callers pass it without a leading slash. The fake's
    // hits() and script() take the same path with one: url() gets chat/completions where hits()
    // gets /chat/completions.
    QString url(const QString &path) const { return service.baseUrl().toString() + path; }

    // Four engines, one per road: "ai" direct, Baidu direct, Baidu AI direct, the service.
    Json engineList() const
    {
        // Derives the company id from its type, so "baidu" becomes "c-baidu". The base URL stays
        // empty unless given: only Baidu AI carries its address on the company, while GPT and
        // Baidu carry theirs on the engine.
        const auto company = [](const char *type, const QString &baseUrl = QString()) {
            return Json{{"id", std::string("c-") + type},
                        {"companyType", type},
                        {"baseUrl", baseUrl.toStdString()}};
        };
        // Only the GPT engine gets a model, and the model declares the learning mode. The other
        // three declare no support at all, so tests that need it there set it on their own copy.
        const Json model{{"id", "m-gpt"},
                         {"modelCode", "gpt-4o"},
                         {"modelName", "GPT-4o"},
                         {"supportLearningMode", true}};
        return Json::array({
                Json{{"id", "gpt"},
                     {"name", "GPT"},
                     {"isBuiltIn", true},
                     {"company", company("ai")},
                     {"model", model},
                     {"apiKey", "sk-gpt"},
                     {"baseUrl", url(u"chat/completions"_s).toStdString()}},
                Json{{"id", "bd"},
                     {"name", "Baidu"},
                     {"isBuiltIn", true},
                     {"company", company("baidu")},
                     {"appId", "app"},
                     {"secretKey", std::string(FakeService::kBaiduSecret.data())},
                     {"baseUrl", url(u"baidu/general"_s).toStdString()}},
                Json{{"id", "bdai"},
                     {"name", "Baidu AI"},
                     {"isBuiltIn", true},
                     {"company", company("baiduai", url(u"baidu/ai"_s))},
                     {"appId", "app"},
                     {"apiKey", "bd-key"}},
                Json{{"id", "other"},
                     {"name", "Other"},
                     {"isBuiltIn", true},
                     {"company", company("deepl")}},
        });
    }

    // Hands out a copy. Tests change its address, model or flags and pass it to translate()
    // without altering the engine held by the provider.
    Engine engine(const QString &id) const { return engines->getEngine(id).value(); }

    // Waits for handleTranslate() only, not for the engines' answers. Without an engine the
    // manager asks all those in the list; with one it asks that engine as given, including changes
    // made to the copy.
    void translate(const QString &text, std::optional<Engine> only = std::nullopt)
    {
        QCoro::waitFor(manager->handleTranslate(text, std::move(only)));
    }
    // An empty map counts as done too. A call that started nothing therefore passes at once, and
    // tests that care check the hits or the results as well.
    bool allDone() const
    {
        for (const bool loading : manager->loadingStates()) {
            if (loading)
                return false;
        }
        return true;
    }
    QString dst(const QString &id) const
    {
        const auto &results = manager->translationResults();
        if (!results || !results->value(id))
            return u"<none>"_s;
        const TranslationResult result = *results->value(id);
        if (result.errorCode)
            return u"error: "_s + result.errorMsg.value_or(QString());
        return result.transResults.isEmpty() ? QString() : result.transResults.first().dst;
    }
    // Counts plain answers and word studies alike. A result of 2 would mean that one run was
    // handed over twice.
    int savedFor(const QString &id) const
    {
        return int(std::ranges::count(saved, id, &Saved::engineId));
    }

    // Members are destroyed in reverse order, so each object goes before the ones it refers to:
    // the providers before the databases and the clock, and the fake service last. Keep a new
    // member below whatever it uses.
    FakeService service;
    ServiceProvider services;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::unique_ptr<FakeSecretStore> storeSecrets = std::make_unique<FakeSecretStore>();
    SettingDb settingDb{secrets};
    QTemporaryDir dir;
    ManualClock clock;
    PromptService prompts;
    BinaryMessenger messenger;
    HostContext context;
    QString detected = u"en"_s;
    int detections = 0;
    std::unique_ptr<PrivateEnginesDatabase> store;
    std::unique_ptr<EnginesProvider> engines;
    std::unique_ptr<SettingProvider> settings;
    std::unique_ptr<TranslateManagerProvider> manager;
    QList<Saved> saved;
    bool listening = false;
    bool initialised = false;
    bool boxOpen = false;
};

constexpr const char *kPlainText = "How are you doing today"; // five words: never learning mode

// One event of a chat stream whose delta holds this content.
QByteArray contentEvent(const char *content)
{
    // The blank line ends the event; without it the next event's data would belong to the same
    // one. For the content Hi the line reads data: {"choices":[{"delta":{"content":"Hi"}}]}.
    return "data: "
            + json::dumpUtf8(Json{{"choices", Json::array({{{"delta", {{"content", content}}}}})}})
            + "\n\n";
}

// A slow answer of the service's translation endpoint: records a, ab, abc, … every 40 ms.
Reply slowTranslation(int records)
{
    // Each record carries a single new letter, and the client joins them: records a, b and c show
    // as a, ab and abc. Twelve records run from a to l and take roughly half a second, long enough
    // to interrupt in the middle.
    QList<QByteArray> lines;
    for (int i = 0; i < records; ++i)
        lines.append(json::dumpUtf8(Json{{"content", std::string(1, char('a' + i))}}) + '\n');
    return Reply::stream(lines, 40);
}

} // namespace

// Test functions with a _data partner run once per row. Nothing is kept in the class between runs;
// all state lives in the fixture, which each test creates as a local.
class TestTranslateManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Also runs after each data row and after a test that ended early, so the shared box is closed
    // before the next one starts.
    void cleanup() { BaseDb::closeBoxForTesting(); }

    // Each engine takes its road; partial records stream in; every engine ends; one answer each
    // reaches the history.
    void roads_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<Hits>("hits");
        QTest::addColumn<Answers>("answers"); // the start of each final text
        QTest::addColumn<QStringList>("saved"); // answers without an error reach the history
        // The four engines hit four different endpoints, once each. GPT's expected start is empty
        // and so matches any text; roads() checks separately that its answer contains a word of
        // the input.
        QTest::newRow("direct") << true
                                << Hits{{u"/chat/completions"_s, 1},
                                        {u"/baidu/general"_s, 1},
                                        {u"/baidu/ai"_s, 1},
                                        {u"/translate"_s, 1}}
                                << Answers{{u"gpt"_s, QString()},
                                           {u"bd"_s, u"[baidu] How are you doing today"_s},
                                           {u"bdai"_s, u"[baidu ai] How are you doing today"_s},
                                           {u"other"_s, u"[译] How are you doing today"_s}}
                                << QStringList{u"gpt"_s, u"bd"_s, u"bdai"_s, u"other"_s};
        // The fake's translation answer is no Baidu document: the two Baidu engines show the
        // service's parse error, and errors are not saved.
        QTest::newRow("through the service")
                << false
                << Hits{{u"/chat/completions"_s, 0},
                        {u"/baidu/general"_s, 0},
                        {u"/baidu/ai"_s, 0},
                        {u"/translate"_s, 4}}
                << Answers{{u"gpt"_s, u"[译] How are you doing today"_s},
                           {u"bd"_s, u"error: 翻译流JSON解析错误"_s},
                           {u"bdai"_s, u"error: 翻译流JSON解析错误"_s},
                           {u"other"_s, u"[译] How are you doing today"_s}}
                << QStringList{u"gpt"_s, u"other"_s};
    }
    // Checks one complete run in three stages: the state right after the call, the end of all
    // engines, and the history. The partial results have to be counted on the way, as only the
    // final ones are left at the end.
    void roads()
    {
        QFETCH(bool, direct);
        QFETCH(Hits, hits);
        QFETCH(Answers, answers);
        QFETCH(QStringList, saved);
        ManagerFixture f(direct);
        QVERIFY(f.ready());
        QCOMPARE(f.settings->useClientDirectMode(), direct);

        // Connected before the run starts so that no early record is missed. A result counts only
        // while it is marked partial, which leaves out the final one.
        QMap<QString, int> partials;
        QObject::connect(f.manager.get(), &TranslateManagerProvider::outputChanged,
                         [&f, &partials](const QString &id) {
                             const auto &results = f.manager->translationResults();
                             if (results && results->value(id) && results->value(id)->isPartial)
                                 ++partials[id];
                         });
        f.translate(QString::fromLatin1(kPlainText));
        QCOMPARE(f.manager->translateVersion(), 1);
        QVERIFY(!f.manager->isLearningMode());
        QCOMPARE(f.manager->loadingStates().size(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(f.allDone(), 10000);
        // Loading flags clear without waiting for the history, so the number of saved answers is
        // polled on its own.
        QTRY_COMPARE(f.saved.size(), saved.size());

        for (auto it = hits.cbegin(); it != hits.cend(); ++it)
            QCOMPARE(f.service.hits(it.key()), it.value());
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            QVERIFY2(f.dst(it.key()).startsWith(it.value()), qPrintable(f.dst(it.key())));
        if (direct)
            QVERIFY(f.dst(u"gpt"_s).contains(u"today"_s)); // the fake echoes the prompt
        // Lower bounds only: how many records arrive in one read depends on the network, so an
        // exact count would make the test unstable.
        QVERIFY(partials.value(u"gpt"_s) >= 2);
        QVERIFY(partials.value(u"other"_s) >= 1);
        for (const QString &id : {u"gpt"_s, u"bd"_s, u"bdai"_s, u"other"_s}) {
            // The default is true, so an engine without an entry fails here and is not mistaken
            // for a finished one.
            QCOMPARE(f.manager->loadingStates().value(id, true), false);
            QCOMPARE(f.savedFor(id), saved.contains(id) ? 1 : 0);
        }
        // GPT is among the saved engines in both rows and was counted just above, so the search
        // finds an entry to dereference.
        const Saved &gpt = *std::ranges::find(f.saved, u"gpt"_s, &Saved::engineId);
        QCOMPARE(gpt.modelName, u"GPT-4o"_s);
        QCOMPARE(gpt.text, QString::fromLatin1(kPlainText));
        // The channel answers "en", hence English as source and simplified Chinese as target; the
        // history receives the display names, not the codes.
        QCOMPARE(gpt.sourceName, u"英语"_s);
        QCOMPARE(gpt.targetName, u"中文(简体)"_s);
        QCOMPARE(gpt.dst, f.dst(u"gpt"_s));
        // Reaching the expected number does not rule out a late duplicate, so the count is
        // compared again after a pause.
        QTest::qWait(100);
        QCOMPARE(f.saved.size(), saved.size()); // exactly one answer per engine
    }

    // The whole road from the engines to the stored history: every answer of one text lands in
    // one group of the real store, one entry per engine that answered.
    void oneTranslationIsOneHistoryGroup_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("direct") << true << QStringList{u"gpt"_s, u"bd"_s, u"bdai"_s, u"other"_s};
        // Through the service the fake's answer is no Baidu document: those two end in errors.
        QTest::newRow("through the service") << false << QStringList{u"gpt"_s, u"other"_s};
    }
    void oneTranslationIsOneHistoryGroup()
    {
        QFETCH(bool, direct);
        QFETCH(QStringList, stored);
        ManagerFixture f(direct);
        QVERIFY(f.ready());
        TranslationHistoryDatabase database(f.dir.filePath(u"history.db"_s), f.clock);
        TranslationHistoryProvider history(database, f.clock);
        // Replaces the fixture's recording sink, so this run's answers go to a real database in
        // the temporary directory.
        f.manager->setHistorySink(history.historySink());

        f.translate(QString::fromLatin1(kPlainText));
        QTRY_VERIFY_WITH_TIMEOUT(f.allDone(), 10000);
        // Waits for the group first and for its entries after that. Entries arrive one by one as
        // engines finish, and first() must not be called on an empty list.
        QTRY_COMPARE(history.totalCount(), 1);
        QTRY_COMPARE(history.groups().first().translationResults.size(), stored.size());
        QTest::qWait(100); // nothing further arrives

        QCOMPARE(history.groups().size(), 1);
        const TranslationHistoryGroup &group = history.groups().first();
        QCOMPARE(group.originalText, QString::fromLatin1(kPlainText));
        QStringList engineIds;
        for (const TranslationHistory &entry : group.translationResults) {
            engineIds.append(entry.engineId);
            QCOMPARE(entry.translatedText, f.dst(entry.engineId));
            QVERIFY(!entry.translatedText.isEmpty());
        }
        // Engines finish in any order, so both lists are sorted before comparing. The direct row
        // becomes bd, bdai, gpt, other on either side.
        engineIds.sort();
        stored.sort();
        QCOMPARE(engineIds, stored);
        // What the page reads back from the file is what was stored.
        TranslationHistoryProvider reread(database, f.clock);
        QCoro::waitFor(reread.initLoad());
        QCOMPARE(reread.groups().size(), 1);
        QCOMPARE(reread.groups().first().translationResults.size(), stored.size());
    }

    // The limit is 1500 ms and includes that value: 1000 is held back, 1500 goes through. The
    // first call makes one request, so a refused second call leaves 1, an accepted one adds 1 for
    // a single engine, giving 2, or 4 for the whole list, giving 5.
    void throttle_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("singleEngine");
        QTest::addColumn<int>("hits"); // the first call asked one engine
        QTest::newRow("1 s later, all engines") << 1000 << false << 1;
        QTest::newRow("1 s later, one engine") << 1000 << true << 1;
        QTest::newRow("1.5 s later, all engines") << 1500 << false << 5;
        QTest::newRow("1.5 s later, one engine") << 1500 << true << 2;
    }
    void throttle()
    {
        QFETCH(int, afterMs);
        QFETCH(bool, singleEngine);
        QFETCH(int, hits);
        // With direct mode off the engines share the /translate endpoint, so one counter covers
        // both calls.
        ManagerFixture f(false);
        QVERIFY(f.ready());
        const Engine other = f.engine(u"other"_s);
        f.translate(QString::fromLatin1(kPlainText), other);
        QTRY_VERIFY(f.allDone());
        // Moves the manual clock, so the interval is exact and the test does not really wait for
        // it.
        f.clock.advance(afterMs);
        f.translate(u"Where is the station now"_s,
                    singleEngine ? std::optional<Engine>(other) : std::nullopt);
        QTRY_VERIFY(f.allDone());
        // A request let through by mistake might still be on its way, so it gets time to be
        // counted.
        QTest::qWait(50);
        QCOMPARE(f.service.hits(u"/translate"_s), hits);
    }

    // The page opened without a text (the tray's input translation) starts nothing: the text the
    // user types at once and sends is translated, however quickly it comes. A real run still
    // holds back the next one.
    void callWithoutTextHoldsNothingBack_data()
    {
        // Both rows end at 4 hits for opposite reasons. After an empty first call the second text
        // is translated by four engines; after a real first text those four requests are its own,
        // and the second call, 300 ms later, is held back.
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("hits");
        QTest::newRow("empty text") << QString() << 4;
        QTest::newRow("a text") << QString::fromLatin1(kPlainText) << 4;
    }
    void callWithoutTextHoldsNothingBack()
    {
        QFETCH(QString, first);
        QFETCH(int, hits);
        ManagerFixture f(false);
        QVERIFY(f.ready());
        f.translate(first);
        QTRY_VERIFY(f.allDone());
        f.clock.advance(300);
        f.translate(u"Where is the station now"_s);
        QTRY_VERIFY(f.allDone());
        QTest::qWait(50);
        QCOMPARE(f.service.hits(u"/translate"_s), hits);
        // Separates the two rows, which the hits cannot: the input is the second text when nothing
        // had run before and still the first one when the second call was refused.
        QCOMPARE(f.manager->inputText(), first.isEmpty() ? u"Where is the station now"_s : first);
    }

    // Leaving the page stops every engine: flags clear, later records change nothing and
    // nothing reaches the history.
    void leavingThePageCancelsEverything()
    {
        ManagerFixture f(false);
        QVERIFY(f.ready());
        // Four slow streams run at once. Their length leaves time to cancel while records are
        // still due.
        f.service.script(u"/translate"_s, slowTranslation(12));
        f.translate(QString::fromLatin1(kPlainText));
        // Two letters on the card prove that the stream is under way. Cancelling earlier could
        // pass without having stopped anything.
        QTRY_VERIFY(f.dst(u"other"_s).startsWith(u"ab"_s));
        // The result's id stands for what the card shows. If a late record replaced the result,
        // the comparison after the wait is meant to notice it.
        const QString shown = f.manager->translationResults()->value(u"other"_s)->id;
        const int version = f.manager->translateVersion();
        f.manager->cancelAndResetOnPageLeave();
        QVERIFY(f.manager->loadingStates().isEmpty());
        QVERIFY(!f.manager->isPageActive());
        QTest::qWait(400); // the rest of the answer would have arrived by now
        QCOMPARE(f.manager->translationResults()->value(u"other"_s)->id, shown);
        QCOMPARE(f.manager->translateVersion(), version);
        QVERIFY(f.saved.isEmpty());
        // The requests must really be dropped, not just ignored: the fake sees its connections
        // closed. This is polled, as the closing reaches the other side a little later.
        QTRY_COMPARE(f.service.openConnections(), 0);
    }

    // A new run for an engine supersedes its running one: nothing of the old run shows or is
    // saved.
    void supersededRunChangesNothing()
    {
        ManagerFixture f(false);
        QVERIFY(f.ready());
        f.service.script(u"/translate"_s, slowTranslation(12));
        const Engine other = f.engine(u"other"_s);
        f.translate(QString::fromLatin1(kPlainText), other);
        QTRY_VERIFY(f.dst(u"other"_s).startsWith(u"a"_s));
        // Scripted only once the old run shows text, so the first request keeps its slow stream
        // and the second gets this answer. The delay leaves a span in which leftovers of the old
        // stream could still appear.
        f.service.script(u"/translate"_s, Reply::stream({"{\"content\":\"new\"}\n"}, 100));
        // Exactly the throttle limit; with less, the second run would be refused and the old one
        // would finish undisturbed.
        f.clock.advance(1500);
        QStringList seen;
        QObject::connect(f.manager.get(), &TranslateManagerProvider::outputChanged,
                         [&f, &seen](const QString &id) { seen.append(f.dst(id)); });
        f.translate(u"Where is the station now"_s, other);
        QTRY_VERIFY(f.allDone());
        QTest::qWait(300);
        QCOMPARE(f.dst(u"other"_s), u"new"_s);
        for (const QString &shown : seen)
            QVERIFY2(shown == u"new"_s || shown == u"<none>"_s, qPrintable(shown));
        // One entry, carrying the second text: the old run must neither save what it had nor add
        // an entry later.
        QCOMPARE(f.saved.size(), 1);
        QCOMPARE(f.saved[0].text, u"Where is the station now"_s);
    }

    // A text of digits and signs is refused before any work: each engine gets the error at once,
    // without polling, and neither a request nor a language detection takes place.
    void textWithoutLetters()
    {
        ManagerFixture f;
        QVERIFY(f.ready());
        // Building the fixture has already sent requests, for example for the engine list, so the
        // count is compared with this value and not with zero.
        const qsizetype before = f.service.requests().size();
        f.translate(u"123 + 456 = ?"_s);
        for (const QString &id : {u"gpt"_s, u"bd"_s, u"bdai"_s, u"other"_s}) {
            QCOMPARE(f.dst(id), u"error: 翻译出错: 输入不合法"_s);
            QCOMPARE(f.manager->loadingStates().value(id, true), false);
        }
        QTest::qWait(50);
        QCOMPARE(f.service.requests().size(), before);
        QCOMPARE(f.detections, 0);
    }

    // The chat-completion client reports a refused connection as an error event: the card says
    // so instead of staying empty; the flag clears and nothing is saved.
    void unreachableChatEndpoint()
    {
        ManagerFixture f;
        QVERIFY(f.ready());
        // A changed copy, asked alone: the other engines and the stored GPT keep their addresses.
        Engine gpt = f.engine(u"gpt"_s);
        gpt.baseUrl = QString::fromLatin1(kRefusingBaseUrl) + u"chat/completions"_s;
        gpt.company.reset(); // no company: the "ai" road
        f.translate(QString::fromLatin1(kPlainText), gpt);
        QTRY_VERIFY(f.allDone());
        QCOMPARE(f.dst(u"gpt"_s), u"error: Connection refused"_s);
        QVERIFY(f.saved.isEmpty());
    }

    // Answers of real servers on the direct road: an error inside the stream is the card's
    // error and reaches no history, in plain and in learning mode; "data:" without its blank and
    // an answer that is no stream are shown and saved.
    void directAnswersOfRealServers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("learning");
        QTest::addColumn<QString>("shown");
        const QString vllm = QString::fromUtf8(recorded::kVllmMessage);
        const QString openRouter = QString::fromUtf8(recorded::kOpenRouterMessage);
        QTest::newRow("vLLM") << recorded::vllmErrorThenDone() << false << u"error: "_s + vllm;
        QTest::newRow("OpenRouter, after text")
                << recorded::openRouterErrorAfterText() << false << u"error: "_s + openRouter;
        QTest::newRow("Responses") << recorded::responsesFailed() << false
                                   << u"error: "_s + QString::fromUtf8(recorded::kResponsesMessage);
        // Learning rows expect the bare message because they are compared with errorMsg. Plain
        // rows go through dst(), which puts "error: " in front.
        QTest::newRow("learning mode, vLLM") << recorded::vllmErrorThenDone() << true << vllm;
        QTest::newRow("learning mode, OpenRouter")
                << recorded::openRouterErrorAfterText() << true << openRouter;
        QTest::newRow("data: without its blank")
                << recorded::dataWithoutBlank() << false << u"你好，世界"_s;
        QTest::newRow("not streamed") << recorded::notStreamed() << false << u"你好，世界"_s;
    }
    void directAnswersOfRealServers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, learning);
        QFETCH(QString, shown);
        ManagerFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/chat/completions"_s, Reply::replay(body));
        // One word makes the run a word study, since GPT's model supports it; the five-word
        // sentence stays a plain translation.
        f.translate(learning ? u"apple"_s : QString::fromLatin1(kPlainText), f.engine(u"gpt"_s));
        QCOMPARE(f.manager->isLearningMode(), learning);
        QTRY_VERIFY(f.allDone());
        // Only the successful rows expect this translation; any other expected text is an error
        // message. A new successful row with a different text would be taken for a failure here.
        const bool failed = shown != u"你好，世界"_s;
        if (learning) {
            const auto &studies = f.manager->learningResults();
            QVERIFY(studies && studies->value(u"gpt"_s));
            QCOMPARE(studies->value(u"gpt"_s)->errorMsg.value_or(QString()), shown);
        } else {
            QCOMPARE(f.dst(u"gpt"_s), shown);
        }
        if (!failed)
            QTRY_COMPARE(f.savedFor(u"gpt"_s), 1); // the hand-over is not awaited
        QTest::qWait(50);
        QCOMPARE(f.savedFor(u"gpt"_s), failed ? 0 : 1);
    }

    // How real servers end an answer, on the direct road: thinking inside the content is the
    // reasoning beside the translation; an error outside "data:", a cut-off answer and an answer
    // with nothing readable keep the text so far beside the reason and reach no history.
    void directAnswersEndAsTheyEnded_data()
    {
        // Text, reasoning and error are separate columns because an answer can end with all of its
        // text and still carry a reason why it is incomplete. A filled error column also means
        // that nothing may be saved.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reasoning");
        QTest::addColumn<QString>("error"); // empty: a complete answer, saved
        // The line break after the thought is part of what is expected for the tagged answers. The
        // channel rows further down expect the same thought trimmed.
        const QString thought = u"The user wants French.\n"_s;
        QTest::newRow("Qwen3 thinking in the content")
                << recorded::qwen3ThinkInContent() << u"Bonjour le monde"_s << thought << QString();
        QTest::newRow("tags split by a relay") << recorded::thinkTagsSplitByRelay()
                                               << u"Bonjour le monde"_s << thought << QString();
        QTest::newRow("delta.reasoning")
                << recorded::reasoningMember() << u"Bonjour"_s << u"Think."_s << QString();
        QTest::newRow("Mistral thinking parts")
                << recorded::mistralThinkingParts() << u"Bonjour"_s << u"Think."_s << QString();
        QTest::newRow("llama.cpp error field")
                << recorded::llamaCppErrorField() << u"Bon"_s << QString()
                << QString::fromUtf8(recorded::kLlamaCppMessage);
        QTest::newRow("gateway error event")
                << recorded::gatewayErrorEvent() << QString() << QString()
                << QString::fromUtf8(recorded::kGatewayMessage);
        // The expected reason is looked up by its key, so the row follows the text table and does
        // not depend on its wording or language.
        QTest::newRow("finish_reason length")
                << recorded::finishReasonLength() << u"Bonjour le"_s << QString()
                << localizedText(u"answer_ended_length"_s);
        QTest::newRow("content filter")
                << recorded::azureContentFilter() << u"Bonjour"_s << QString()
                << localizedText(u"answer_ended_content_filter"_s);
        QTest::newRow("response.incomplete")
                << recorded::responsesIncomplete() << u"Hi"_s << QString()
                << localizedText(u"answer_ended_length"_s);
        QTest::newRow("Messages-style stream")
                << recorded::messagesStream() << QString() << QString()
                << localizedText(u"answer_ended_unreadable"_s);
        QTest::newRow("byte-order mark")
                << recorded::byteOrderMarkFirst() << u"Bonjour"_s << QString() << QString();
        QTest::newRow("bare carriage returns")
                << recorded::bareCarriageReturns() << u"你好，世界"_s << QString() << QString();
        QTest::newRow("data over several lines")
                << recorded::dataOverSeveralLines() << u"Bonjour"_s << QString() << QString();
        // Complete only when the server ends the answer; the thinking in both template styles.
        const QString r1Thought = u"Okay, the user wants French.\n"_s;
        QTest::newRow("R1 distill: only the closing tag")
                << recorded::r1ClosingTagOnly() << u"Bonjour"_s << r1Thought << QString();
        QTest::newRow("closing tag split")
                << recorded::closingTagSplit() << u"Bonjour"_s << r1Thought << QString();
        // An opening tag alone does not make thinking: the text stays in the translation and the
        // reasoning stays empty.
        QTest::newRow("a literal <think> answer")
                << recorded::literalThinkAnswer() << u"<think> is a tag"_s << QString()
                << QString();
        // A finish reason that means a normal end is enough, even without the closing [DONE]. The
        // next row has neither and is reported as cut off, although the text is the same.
        QTest::newRow("eos without [DONE]")
                << recorded::normalEndWithoutDone("eos") << u"Bonjour"_s << QString() << QString();
        QTest::newRow("closed without any end")
                << recorded::closedWithoutEnd() << u"Bonjour"_s << QString()
                << localizedText(u"answer_ended_cut"_s);
        QTest::newRow("Responses without response.completed")
                << recorded::responsesWithoutCompleted() << u"Hi"_s << QString()
                << localizedText(u"answer_ended_cut"_s);
        // Finish reasons that have no message of their own are named inside a general one, so the
        // card for "sensitive" mentions that very word.
        const auto finishedBy = [](const char *reason) {
            return localizedTextWith(u"answer_ended_finish_reason"_s,
                                     {{u"reason"_s, QString::fromLatin1(reason)}});
        };
        QTest::newRow("DeepSeek: insufficient_system_resource")
                << recorded::deepSeekInsufficientResource() << u"Bonjour"_s << QString()
                << finishedBy("insufficient_system_resource");
        QTest::newRow("Zhipu: sensitive") << recorded::zhipuFinish("sensitive") << u"Bonjour"_s
                                          << QString() << finishedBy("sensitive");
        QTest::newRow("Zhipu: network_error")
                << recorded::zhipuFinish("network_error") << u"Bonjour"_s << QString()
                << finishedBy("network_error");
        QTest::newRow("Mistral: error") << recorded::mistralFinishError() << u"Bonjour"_s
                                        << QString() << finishedBy("error");
        // The two variants share their text and differ in the end: a block turns the answer into
        // an error, while mere annotations leave it complete and saved.
        QTest::newRow("Azure asynchronous filter: block without a delta")
                << recorded::azureAsynchronousFilter(true) << u"Bonjour le"_s << QString()
                << localizedText(u"answer_ended_content_filter"_s);
        QTest::newRow("Azure asynchronous filter: annotations")
                << recorded::azureAsynchronousFilter(false) << u"Bonjour le"_s << QString()
                << QString();
        // The answer broke off before any translation, so the text is empty, but the thinking
        // received so far is kept next to the reason.
        QTest::newRow("length while thinking")
                << recorded::lengthWhileThinking() << QString() << u"The user wants"_s
                << localizedText(u"answer_ended_length"_s);
        QTest::newRow("closed while thinking")
                << recorded::closedWhileThinking() << QString() << u"The user wants"_s
                << localizedText(u"answer_ended_cut"_s);
        QTest::newRow("MiniMax base_resp") << recorded::miniMaxBaseResp() << QString() << QString()
                                           << u"insufficient balance"_s;
        // gpt-oss's channels read as the thinking is; normal ends under other names.
        QTest::newRow("gpt-oss channels, llama.cpp")
                << recorded::gptOssChannelsLlamaCpp() << u"Bonjour"_s << thought.trimmed()
                << QString();
        QTest::newRow("gpt-oss channels, mlx-lm")
                << recorded::gptOssChannelsMlx() << u"Bonjour"_s << thought.trimmed() << QString();
        QTest::newRow("gpt-oss, first header cut off")
                << recorded::gptOssFirstHeaderCut() << u"Bonjour"_s << thought.trimmed()
                << QString();
        // When the reasoning channel never closes and the server still ends normally, its text is
        // shown as the translation and the reasoning stays empty. Otherwise the card would be
        // blank.
        QTest::newRow("gpt-oss, reasoning never ended")
                << recorded::gptOssAnalysisUnended("\"stop\"") << u"The user wants"_s << QString()
                << QString();
        QTest::newRow("TGI: eos_token")
                << recorded::tgiEosToken() << u"Bonjour"_s << QString() << QString();
        QTest::newRow("Qianfan: normal")
                << recorded::qianfanNormal() << u"Bonjour"_s << QString() << QString();
        // A relay may put a finish reason on each chunk. Neither the word null nor an empty one
        // ends the answer or counts as an unknown reason, so the text is complete.
        QTest::newRow("relay: \"null\" on every chunk") << recorded::relayFinishOnEveryChunk("null")
                                                        << u"Bonjour"_s << QString() << QString();
        QTest::newRow("relay: \"\" on every chunk")
                << recorded::relayFinishOnEveryChunk("") << u"Bonjour"_s << QString() << QString();
        QTest::newRow("two choices")
                << recorded::twoChoices() << u"Bonjour le monde"_s << QString() << QString();
        // What is no answer: shown, not kept.
        QTest::newRow("Responses: a refusal")
                << recorded::responsesRefusal() << QString() << QString()
                << localizedTextWith(u"answer_ended_refusal"_s,
                                     {{u"reason"_s, QString::fromUtf8(recorded::kRefusal)}});
        // The message joins a fixed prefix with the page's title, so the user sees which page
        // answered and not its markup.
        QTest::newRow("a captive portal's page")
                << recorded::captivePortalPage() << QString() << QString()
                << u"API 返回的不是流式响应: "_s + QString::fromUtf8(recorded::kPortalTitle);
    }
    void directAnswersEndAsTheyEnded()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, reasoning);
        QFETCH(QString, error);
        ManagerFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/chat/completions"_s, Reply::replay(body));
        f.translate(QString::fromLatin1(kPlainText), f.engine(u"gpt"_s));
        QTRY_VERIFY(f.allDone());
        const auto &results = f.manager->translationResults();
        QVERIFY(results && results->value(u"gpt"_s));
        // Read as a whole and not through dst(), which would hide the text whenever an error is
        // set.
        const TranslationResult result = *results->value(u"gpt"_s);
        QCOMPARE(result.errorMsg.value_or(QString()), error);
        // Code and message go together: a message without a code would look like a success to code
        // that tests the code alone.
        QCOMPARE(result.errorCode.has_value(), !error.isEmpty());
        QCOMPARE(result.transResults.isEmpty() ? QString() : result.transResults.first().dst, text);
        QCOMPARE(result.reasoningContent.value_or(QString()), reasoning);
        // Holds for errors too. A result left partial would look as if more were coming.
        QVERIFY(!result.isPartial);
        if (error.isEmpty()) {
            QTRY_COMPARE(f.savedFor(u"gpt"_s), 1); // the hand-over is not awaited
            QCOMPARE(f.saved.first().dst, text);
        } else {
            // An error ends the stream in the same call that delivers it: the end has been
            // handled by now.
            QCOMPARE(f.savedFor(u"gpt"_s), 0);
        }
    }

    // An answer the server ended as complete is kept though the connection breaks after it.
    void normalEndBeforeABreakIsKept()
    {
        ManagerFixture f;
        QVERIFY(f.ready());
        // The stream carries a normal finish reason but no [DONE], and then the connection is
        // broken. The reason has already settled the answer, so the break adds no error and the
        // text is saved.
        Reply broken = Reply::stream({recorded::normalEndWithoutDone("stop")});
        broken.closeMidBody = true;
        f.service.script(u"/chat/completions"_s, broken);
        f.translate(QString::fromLatin1(kPlainText), f.engine(u"gpt"_s));
        QTRY_VERIFY(f.allDone());
        QCOMPARE(f.dst(u"gpt"_s), u"Bonjour"_s);
        QTRY_COMPARE(f.savedFor(u"gpt"_s), 1); // the hand-over is not awaited
    }

    // A closing tag that stands in the user's text is the translation's own text.
    void tagInTheUserTextStaysInTheAnswer()
    {
        ManagerFixture f;
        QVERIFY(f.ready());
        // Recorded answers with only a closing tag have the part before it moved to the reasoning.
        // Here that would cut "La balise " from the translation, and the tag in the user's own
        // text is what prevents it.
        f.service.script(u"/chat/completions"_s,
                         Reply::replay(contentEvent("La balise </think>")
                                       + contentEvent(" ferme la réflexion.")
                                       + "data: [DONE]\n\n"));
        f.translate(u"The tag </think> closes the thinking."_s, f.engine(u"gpt"_s));
        QTRY_VERIFY(f.allDone());
        const TranslationResult result = *f.manager->translationResults()->value(u"gpt"_s);
        QCOMPARE(f.dst(u"gpt"_s), u"La balise </think> ferme la réflexion."_s);
        QVERIFY(!result.reasoningContent);
        QTRY_COMPARE(f.savedFor(u"gpt"_s), 1);
    }

    // A failing status shows the server's reason, bounded, on the card: not a whole web page.
    void directFailingStatusShowsItsReason_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nginx 502 page")
                << 502 << recorded::nginxBadGateway() << u"502 Bad Gateway"_s;
        // The title of this page comes late, so finding the reason takes more than a look at the
        // first few characters of the body.
        QTest::newRow("proxy page of 8 KB")
                << 502 << recorded::proxyPageTitleLate() << u"api.example.com | 502: Bad gateway"_s;
        QTest::newRow("OpenAI 401")
                << 401 << recorded::openAiInvalidKey()
                << u"Incorrect API key provided: sk-abc. You can find your API key at "
                   "https://platform.openai.com/account/api-keys."_s;
        QTest::newRow("Gemini 400, an error in a list")
                << 400 << recorded::geminiErrorList()
                << QString::fromUtf8(recorded::kGeminiMessage);
        // With nothing in the body the usual phrase for the status serves as the reason.
        QTest::newRow("500 without a body") << 500 << QByteArray() << u"Internal Server Error"_s;
    }
    void directFailingStatusShowsItsReason()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        ManagerFixture f;
        QVERIFY(f.ready());
        // Each row is sent as text/html, whatever its body holds, so the reason has to be found
        // from the content and not from the declared type.
        f.service.script(u"/chat/completions"_s, Reply::text(body, status, "text/html"));
        f.translate(QString::fromLatin1(kPlainText), f.engine(u"gpt"_s));
        QTRY_VERIFY(f.allDone());
        const auto &results = f.manager->translationResults();
        QVERIFY(results && results->value(u"gpt"_s));
        // The status stands in brackets before the reason: the first row reads "API 错误 (502): 502
        // Bad Gateway".
        QCOMPARE(results->value(u"gpt"_s)->errorMsg.value_or(QString()),
                 u"API 错误 ("_s + QString::number(status) + u"): "_s + reason);
        QCOMPARE(f.savedFor(u"gpt"_s), 0);
    }

    // This model repeats the whole text in each event, so a new event must replace the text before
    // it. Joined like other streams, 你 followed by 你好 would show 你你好.
    void qwenMtShowsTheWholeText()
    {
        ManagerFixture f;
        QVERIFY(f.ready());
        f.service.script(
                u"/chat/completions"_s,
                Reply::stream({contentEvent("你"), contentEvent("你好"), "data: [DONE]\n\n"}, 20));
        Engine gpt = f.engine(u"gpt"_s);
        // Written with capitals and surrounding blanks so that the model has to be recognised
        // regardless of both.
        gpt.customModel = u" Qwen-MT-Turbo "_s;
        f.translate(QString::fromLatin1(kPlainText), gpt);
        QTRY_VERIFY(f.allDone());
        QCOMPARE(f.dst(u"gpt"_s), u"你好"_s);
        QTRY_COMPARE(f.savedFor(u"gpt"_s), 1); // the hand-over is not awaited
    }

    void learningModeRoads_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("path");
        QTest::newRow("direct: Baidu declaring support goes to chat completion")
                << true << u"/chat/completions"_s;
        QTest::newRow("through the service") << false << u"/translate/learning-mode"_s;
    }
    void learningModeRoads()
    {
        QFETCH(bool, direct);
        QFETCH(QString, path);
        ManagerFixture f(direct);
        QVERIFY(f.ready());
        // The copy declares support itself and points at the fake's chat path. In direct mode the
        // word study then goes there and not to the Baidu translation endpoint, which must stay at
        // 0 hits; with direct mode off the address plays no part.
        Engine baidu = f.engine(u"bd"_s);
        baidu.supportLearningMode = true;
        baidu.baseUrl = f.url(u"chat/completions"_s);
        baidu.customModel = u"ernie-4"_s;
        f.translate(u"apple"_s, baidu);
        QVERIFY(f.manager->isLearningMode());
        QTRY_VERIFY(f.allDone());
        QTRY_COMPARE(f.service.hits(path), 1);
        QCOMPARE(f.service.hits(u"/baidu/general"_s), 0);
        // On the service road the study is also followed into the history: it arrives through the
        // learning callback, with its basic translation as the text.
        if (!direct) {
            QTRY_COMPARE(f.saved.size(), 1);
            QVERIFY(f.saved[0].learning);
            QCOMPARE(f.saved[0].dst, u"[释] apple"_s);
        }
    }

    // An answer that is no word study ends in the card's error state with what the engine said,
    // on either road, and reaches no history.
    void learningAnswerThatIsNoStudy_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("direct") << true;
        QTest::newRow("through the service") << false;
    }
    void learningAnswerThatIsNoStudy()
    {
        QFETCH(bool, direct);
        ManagerFixture f(direct);
        QVERIFY(f.ready());
        const QString said = u"Sorry, I only translate sentences."_s;
        // The two roads stream differently. Chat events carry pieces that add up to the sentence;
        // the learning endpoint sends the text so far, first "Sorry, I" and then the whole
        // sentence. Either way the message must contain the sentence once.
        if (direct) {
            QList<QByteArray> events;
            for (const char *piece : {"Sorry, ", "I only ", "translate sentences."}) {
                const Json chunk{{"choices", Json::array({{{"delta", {{"content", piece}}}}})}};
                events.append("data: " + json::dumpUtf8(chunk) + "\n\n");
            }
            events.append("data: [DONE]\n\n");
            f.service.script(u"/chat/completions"_s, Reply::stream(events, 10));
        } else {
            f.service.script(u"/translate/learning-mode"_s,
                             Reply::stream({json::dumpUtf8(Json{{"content", "Sorry, I"}}),
                                            json::dumpUtf8(Json{{"content", said.toStdString()}})},
                                           10));
        }
        f.translate(u"apple"_s, f.engine(u"gpt"_s));
        QVERIFY(f.manager->isLearningMode());
        QTRY_VERIFY(f.allDone());
        const auto &studies = f.manager->learningResults();
        // Polled until the error code is set, since a raw partial text may be there before it has
        // been judged.
        QTRY_VERIFY(studies && studies->value(u"gpt"_s) && studies->value(u"gpt"_s)->errorCode);
        QCOMPARE(studies->value(u"gpt"_s)->errorMsg.value_or(QString()),
                 u"解析响应失败: "_s + said);
        QCOMPARE(f.savedFor(u"gpt"_s), 0);
    }

    // The engine declares support but its model does not: the plain road.
    void learningModeFallsBackForTheModel()
    {
        ManagerFixture f(false);
        QVERIFY(f.ready());
        // Both flags are set against each other on a copy. The engine's flag is enough to make the
        // run a learning run, but the model's decides the endpoint, so isLearningMode() is true
        // while the request goes to /translate.
        Engine gpt = f.engine(u"gpt"_s);
        gpt.supportLearningMode = true;
        gpt.model->supportLearningMode = false;
        f.translate(u"apple"_s, gpt);
        QVERIFY(f.manager->isLearningMode());
        QTRY_VERIFY(f.allDone());
        QTRY_COMPARE(f.service.hits(u"/translate"_s), 1);
        QCOMPARE(f.service.hits(u"/translate/learning-mode"_s), 0);
    }

    // A capital after a small letter starts a new word. In a run of capitals the last one belongs
    // to the word that follows, so JSONParser splits before the P, while userID keeps ID together.
    // A text that already contains a blank is left as it is.
    void tidying_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tidied");
        QTest::newRow("isAutoHide") << u"isAutoHide"_s << u"is Auto Hide"_s;
        QTest::newRow("getUserInfo") << u"getUserInfo"_s << u"get User Info"_s;
        QTest::newRow("JSONParser") << u"JSONParser"_s << u"JSON Parser"_s;
        QTest::newRow("userID") << u"userID"_s << u"user ID"_s;
        QTest::newRow("JSON") << u"JSON"_s << u"JSON"_s;
        QTest::newRow("Hello") << u"Hello"_s << u"Hello"_s;
        QTest::newRow("with a space") << u"getUser Info"_s << u"getUser Info"_s;
        QTest::newRow("no capital") << u"lower"_s << u"lower"_s;
    }
    // tidyText() is static and works on the text alone, so no fixture is needed.
    void tidying()
    {
        QFETCH(QString, text);
        QFETCH(QString, tidied);
        QCOMPARE(TranslateManagerProvider::tidyText(text), tidied);
    }

    // The rows stand in pairs around each limit: 50 characters pass and 51 do not, two Chinese
    // characters pass and six do not, three words pass and four do not. With three words a
    // function word such as "is" or "the" rules the text out, whatever its case or attached comma;
    // with two words it does no harm.
    void learningModeEligibility_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<int>("engineSupport"); // -1 no engine, 0 none, 1 own flag, 2 model's
        QTest::addColumn<bool>("learning");
        QTest::newRow("one word") << u"apple"_s << true << -1 << true;
        QTest::newRow("switch off") << u"apple"_s << false << -1 << false;
        QTest::newRow("full stop") << u"apple."_s << true << -1 << false;
        QTest::newRow("full-width question mark, blank after")
                << u"苹果？ "_s << true << -1 << false;
        QTest::newRow("51 characters") << QString(51, u'a') << true << -1 << false;
        QTest::newRow("50 characters") << QString(50, u'a') << true << -1 << true;
        QTest::newRow("two Chinese characters") << u"苹果"_s << true << -1 << true;
        QTest::newRow("six Chinese characters") << u"我喜欢吃苹果"_s << true << -1 << false;
        QTest::newRow("digits only") << u"123"_s << true << -1 << false;
        QTest::newRow("is Auto Hide") << u"is Auto Hide"_s << true << -1 << false;
        QTest::newRow("get User Info") << u"get User Info"_s << true << -1 << true;
        QTest::newRow("three words with 'the'") << u"at the end"_s << true << -1 << false;
        QTest::newRow("'The,' counts too") << u"The, end now"_s << true << -1 << false;
        QTest::newRow("two words with 'the'") << u"the end"_s << true << -1 << true;
        QTest::newRow("four words") << u"one two three four"_s << true << -1 << false;
        QTest::newRow("engine without support") << u"apple"_s << true << 0 << false;
        QTest::newRow("engine's own flag") << u"apple"_s << true << 1 << true;
        QTest::newRow("model's flag") << u"apple"_s << true << 2 << true;
    }
    void learningModeEligibility()
    {
        QFETCH(QString, text);
        QFETCH(bool, switchOn);
        QFETCH(int, engineSupport);
        QFETCH(bool, learning);
        ManagerFixture f;
        QVERIFY(f.ready());
        f.manager->setLearningModeSwitchEnabled(switchOn);
        std::optional<Engine> engine;
        // -1 leaves the engine empty, and then only the switch and the text decide.
        if (engineSupport >= 0) {
            // Baidu comes from the list with neither a flag nor a model, so code 0 really means no
            // support, and codes 1 and 2 each add exactly one source of it.
            engine = f.engine(u"bd"_s);
            if (engineSupport == 1)
                engine->supportLearningMode = true;
            if (engineSupport == 2) {
                engine->model.emplace();
                engine->model->supportLearningMode = true;
            }
        }
        QCOMPARE(f.manager->shouldUseLearningMode(text, engine), learning);
    }

    // The setter does not wait for storage, so the stored value is read again and again until it
    // matches. A second manager on the same settings then shows that the switch survives; it loads
    // in the background too and is polled likewise.
    void learningModeSettingsAreStored()
    {
        ManagerFixture f;
        QVERIFY(f.ready());
        QVERIFY(f.manager->switchEnabled());
        f.manager->setLearningModeSwitchEnabled(false);
        QTRY_VERIFY(QCoro::waitFor(f.settingDb.getLearningModeSettings())
                    == std::optional<Json>(Json{{"enabled", false}, {"switchEnabled", false}}));
        TranslateManagerProvider again(f.services, *f.engines, *f.settings, f.settingDb, f.prompts);
        QTRY_VERIFY(!again.switchEnabled());
    }

    // Chinese translates into English and other languages into Chinese. The variant is dropped, so
    // zh-Hant gives zh, and a code nobody knows leaves the source empty but still gives a target.
    void detection_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("source"); // ISO code, empty for none
        QTest::addColumn<QString>("target");
        QTest::newRow("zh-Hant") << u"zh-Hant"_s << u"zh"_s << u"en"_s;
        QTest::newRow("ja") << u"ja"_s << u"ja"_s << u"zh"_s;
        QTest::newRow("unknown code") << u"xx-unknown"_s << QString() << u"zh"_s;
    }
    // Follows one detection through its stages: kept under a run number, taken over by a second
    // call with that number, and asked afresh without one. The counter tells the stages apart, as
    // the languages are the same each time.
    void detection()
    {
        QFETCH(QString, answer);
        QFETCH(QString, source);
        QFETCH(QString, target);
        ManagerFixture f;
        QVERIFY(f.ready());
        f.detected = answer;
        QCoro::waitFor(f.manager->detectLanguageMacOS(u"text"_s, 7));
        // Turns an empty language into an empty string so that rows without a source compare like
        // the others.
        const auto code = [](const std::optional<Language> &language) {
            return language ? language->isoCode().toString() : QString();
        };
        // Kept for the caller with the run number; the holder's own languages stay as they were.
        const auto kept = f.manager->languageDetectingVersion();
        QVERIFY(kept);
        QCOMPARE(kept->version, 7);
        QCOMPARE(code(kept->sourceLanguage), source);
        QCOMPARE(code(kept->targetLanguage), target);
        QVERIFY(!f.manager->detectedSourceLanguage());
        QVERIFY(!f.manager->detectedTargetLanguage());

        // The same run number takes the kept detection instead of asking again.
        QCoro::waitFor(f.manager->detectLanguageMacOS(u"text"_s, 7));
        // Two calls but one question to the host, which shows that the second call used the kept
        // detection; taking it also clears it.
        QCOMPARE(f.detections, 1);
        QCOMPARE(code(f.manager->detectedSourceLanguage()), source);
        QCOMPARE(code(f.manager->detectedTargetLanguage()), target);
        QVERIFY(!f.manager->languageDetectingVersion());

        // Without a run number the text is the holder's own: its languages follow at once.
        f.manager->resetState();
        QCoro::waitFor(f.manager->detectLanguageMacOS(u"text"_s));
        QCOMPARE(f.detections, 2);
        QCOMPARE(code(f.manager->detectedSourceLanguage()), source);
        QCOMPARE(code(f.manager->detectedTargetLanguage()), target);
    }

    // Mixed texts show which script wins: a little kana outweighs the Han characters beside it,
    // Hangul and Han outweigh a short Latin word, and digits do not count against a single Latin
    // letter.
    void languageHints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("strongest");
        QTest::newRow("kana") << u"漢字とかな"_s << u"ja"_s;
        QTest::newRow("Hangul") << u"안녕 hi"_s << u"ko"_s;
        QTest::newRow("Han") << u"你好你好 hi"_s << u"zh-Hans"_s;
        QTest::newRow("Latin") << u"hello 1"_s << u"en"_s;
        QTest::newRow("digits") << u"12345 a"_s << u"en"_s;
    }
    void languageHints()
    {
        QFETCH(QString, text);
        QFETCH(QString, strongest);
        const QHash<QString, double> hints = TranslateManagerProvider::languageHints(text);
        // Looks up the language by its highest weight. This needs at least one hint, and the rows
        // must have a clear winner, because key() returns just one of several languages with equal
        // weight.
        const QList<double> weights = hints.values();
        QCOMPARE(hints.key(*std::ranges::max_element(weights)), strongest);
    }

    // The interval is measured from an ordinary translation made just before. 5000 ms is past the
    // 1500 ms limit and 1000 ms is within it, so the same text is translated in one row and held
    // back in the other.
    void imageTranslation_data()
    {
        QTest::addColumn<QString>("recognised");
        QTest::addColumn<int>("sinceLastMs");
        QTest::addColumn<bool>("translated");
        QTest::newRow("text") << kPlainText << 5000 << true;
        QTest::newRow("text, within 1.5 s of the last translation") << kPlainText << 1000 << false;
        QTest::newRow("no text") << QString() << 5000 << false;
    }
    void imageTranslation()
    {
        QFETCH(QString, recognised);
        QFETCH(int, sinceLastMs);
        QFETCH(bool, translated);
        ManagerFixture f(false);
        QVERIFY(f.ready());
        Engine other = f.engine(u"other"_s);
        f.translate(u"Where is the station now"_s, other);
        QTRY_VERIFY(f.allDone());
        f.clock.advance(sinceLastMs);
        const int before = f.service.hits(u"/translate"_s);

        QByteArray received;
        // This recogniser works synchronously: it reports and finishes before
        // handleImageTranslate() returns, which is why the checks after that call need no polling.
        // It holds references to locals of the test, so it may only be called while the test runs.
        f.manager->setImageRecognizer([&](QByteArray image, std::function<void()> done,
                                          std::function<void(QString)> report) {
            received = image;
            QVERIFY(f.manager->isRecognizingImage());
            // The text is reported before the end is signalled. When nothing was recognised only
            // the end is signalled, and that alone must lead to the error.
            if (!recognised.isEmpty())
                report(recognised);
            done();
        });
        f.manager->handleImageTranslate("png-bytes");
        QCOMPARE(received, QByteArray("png-bytes"));
        QVERIFY(!f.manager->isRecognizingImage());
        // The input follows the recognised text even when the throttle holds the translation back.
        QCOMPARE(f.manager->inputText(), recognised);
        // No engine is involved here, so the error stands under the id "image" in place of an
        // engine's.
        if (recognised.isEmpty())
            QCOMPARE(f.dst(u"image"_s), u"error: 未识别到图片中的文字"_s);
        else
            QVERIFY(f.manager->imageOrcDone());
        QTRY_VERIFY(f.allDone());
        if (translated) {
            QTRY_VERIFY(f.service.hits(u"/translate"_s) > before);
            QVERIFY(f.manager->imageOrcDone()); // the image's own translation keeps the flag
        } else {
            // A text of its own goes the same road after anything the image started: once it is
            // answered, a request the image had asked for would have come as well.
            f.clock.advance(5000);
            f.translate(u"Is the museum open today"_s, other);
            QTRY_VERIFY(f.allDone());
            // Exactly one more request, and its body holds the later text. Had the image started a
            // translation as well, the count would be higher.
            QCOMPARE(f.service.hits(u"/translate"_s), before + 1);
            QVERIFY(f.service.lastRequest(u"/translate"_s)->body.contains("museum"));
        }
    }
};

// Registers the class with the test runner. The moc include that follows is needed because a class
// with Q_OBJECT is defined in a source file and not in a header.
TAVOLUNE_TEST(TestTranslateManager)
#include "tst_translate_manager.moc"
