// One translation over five engines, each streaming 2,000 records from the fake service through
// the service road: what the whole run costs through the translate manager, what the same five
// streams cost read straight from the translation service, and how long the fake service takes
// to send the bodies to a bare reader. The manager's own share per record is the difference of
// the first two. Then one learning-mode study streamed in small pieces on the direct road and
// through the service: the time per piece should stay flat as the answer grows, alike on both
// roads. Figures for comparison, not pass/fail limits.
#include "bench_main.h"
#include "core/app_paths.h"
#include "db/db.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "services/api_client.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "services/translation_service.h"
#include "support/fake_secret_store.h"
#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <qcorotask.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEngines = 5;
constexpr int kRecords = 2000;
constexpr double kChunksPerRun = double(kEngines) * kRecords;

QCoro::Task<Result<AppInfo>> throughTheService()
{
    co_return AppInfo{u"https://site.example"_s, false};
}

// The fake service, the stores and the holders, made once for every benchmark.
struct World
{
    World()
    {
        qputenv("TAVOLUNE_PAYLOAD_KEY",
                "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        ready = service.listen();
        qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
        ready = ready && bool(QCoro::waitFor(services.apiClient().init()))
                && bool(QCoro::waitFor(Db::instance().init()))
                && bool(QCoro::waitFor(settingDb.init()));

        Json engineList = Json::array();
        for (int i = 0; i < kEngines; ++i)
            engineList.push_back(Json{{"id", u"e%1"_s.arg(i).toStdString()},
                                      {"name", u"Engine %1"_s.arg(i).toStdString()},
                                      {"isBuiltIn", true},
                                      {"company", Json{{"id", "c"}, {"companyType", "deepl"}}}});
        service.setEngines(engineList);
        QList<QByteArray> lines;
        for (int i = 0; i < kRecords; ++i)
            lines.append(R"({"content":"词)" + QByteArray::number(i % 10) + "\"}\n");
        service.script(u"/translate"_s, FakeService::Reply::stream(lines));

        store = std::make_unique<PrivateEnginesDatabase>(storeSecrets, dir.filePath(u"e.db"_s),
                                                         clock);
        engines = std::make_unique<EnginesProvider>(services.engineService(), *store, settingDb,
                                                    clock);
        QCoro::waitFor(engines->fetchEngines());
        settings = std::make_unique<SettingProvider>(settingDb, nullptr,
                                                     [] { return throughTheService(); });
        manager = std::make_unique<TranslateManagerProvider>(
                services, *engines, *settings, settingDb, prompts, TranslationHistorySink(),
                ImageTextRecognizer(), clock);
        ready = ready && engines->engines().size() == kEngines && !settings->useClientDirectMode();
    }

    FakeService service;
    ServiceProvider services;
    FakeSecretStore storeSecrets;
    SettingDb settingDb{std::make_shared<FakeSecretStore>()};
    QTemporaryDir dir;
    ManualClock clock;
    PromptService prompts;
    std::unique_ptr<PrivateEnginesDatabase> store;
    std::unique_ptr<EnginesProvider> engines;
    std::unique_ptr<SettingProvider> settings;
    std::unique_ptr<TranslateManagerProvider> manager;
    bool ready = false;
};

World &world()
{
    static World instance;
    return instance;
}

void report(benchmark::State &state, double seconds)
{
    state.counters["us/chunk"] =
            benchmark::Counter(seconds * 1e6 / (double(state.iterations()) * kChunksPerRun));
}

// Socket to the holder's notification: the whole run through the manager.
void throughTheManager(benchmark::State &state)
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    qint64 notifications = 0;
    const auto counting =
            QObject::connect(w.manager.get(), &TranslateManagerProvider::outputChanged,
                             [&notifications] { ++notifications; });
    double seconds = 0;
    for (auto _ : state) {
        w.clock.advance(TranslateManagerProvider::kTranslateThrottle.count());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(w.manager->handleTranslate(u"How are you doing today"_s));
        QEventLoop loop;
        const auto done = [&w] {
            for (const bool loading : w.manager->loadingStates()) {
                if (loading)
                    return false;
            }
            return true;
        };
        const auto watching = QObject::connect(w.manager.get(), &TranslateManagerProvider::changed,
                                               &loop, [&loop, &done] {
                                                   if (done())
                                                       loop.quit();
                                               });
        if (!done())
            loop.exec();
        QObject::disconnect(watching);
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    QObject::disconnect(counting);
    report(state, seconds);
    state.counters["notifications/run"] = double(notifications) / double(state.iterations());
}
BENCHMARK(throughTheManager)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same five streams read straight from the translation service, without the manager.
void serviceStreamsAlone(benchmark::State &state)
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    TranslationService &service = w.services.translationService();
    const QList<Engine> engines = w.engines->availableEngines();
    qint64 records = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<ResultStream<TranslationResult>>> streams;
        int open = 0;
        QEventLoop loop;
        for (const Engine &engine : engines) {
            streams.push_back(service.translateWithEngineStream(
                    engine, std::nullopt, u"How are you doing today"_s, std::nullopt));
            streams.back()->onItem([&records](const TranslationResult &) { ++records; });
            ++open;
            QObject::connect(streams.back().get(), &EngineStream::finished, &loop, [&open, &loop] {
                if (--open == 0)
                    loop.quit();
            });
        }
        loop.exec();
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    report(state, seconds);
    state.counters["records/run"] = double(records) / double(state.iterations());
}
BENCHMARK(serviceStreamsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// How long the fake service takes to send the five bodies to a reader that only drains them.
void fakeServiceSending(benchmark::State &state)
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    QNetworkAccessManager network;
    const QUrl url = w.service.baseUrl().resolved(QUrl(u"translate"_s));
    qint64 bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int open = kEngines;
        QEventLoop loop;
        for (int i = 0; i < kEngines; ++i) {
            QNetworkReply *reply = network.post(QNetworkRequest(url), QByteArray("{}"));
            QObject::connect(reply, &QNetworkReply::readyRead, reply,
                             [reply, &bytes] { bytes += reply->readAll().size(); });
            QObject::connect(reply, &QNetworkReply::finished, &loop, [reply, &open, &loop] {
                reply->deleteLater();
                if (--open == 0)
                    loop.quit();
            });
        }
        loop.exec();
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    report(state, seconds);
    state.counters["bytes/run"] = double(bytes) / double(state.iterations());
}
BENCHMARK(fakeServiceSending)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A learning-mode answer of one word study: the whole JSON object, as an engine ends it, with as
// many meanings as make it at least `size` characters. Cut at `size` instead, the answer could
// end inside a key, which no repair reads as a study.
struct LearningAnswer
{
    QString text;
    qsizetype meanings = 0;
};

LearningAnswer learningAnswer(qsizetype size)
{
    static const QString meaning =
            u"{\"part_of_speech\":\"n.\",\"usages\":[\"a round fruit\",\"the tree\"],"
            u"\"examples\":[\"An apple a day - 一天一苹果\"]}"_s;
    static const QString end = u"]}}"_s;
    LearningAnswer answer{u"{\"basic_translation\":\"苹果\",\"phonetic_us\":\"ˈæpəl\","
                          u"\"word_details\":{\"word\":\"apple\",\"meanings\":["_s};
    while (answer.meanings == 0 || answer.text.size() + end.size() < size) {
        if (answer.meanings++ > 0)
            answer.text += u',';
        answer.text += meaning;
    }
    answer.text += end;
    return answer;
}

// One learning-mode engine answering a word with a study of some state.range(0) characters, 24
// at a time: on the direct road as chat-completion events, through the service as the whole
// content so far in every document. What the manager spends per piece, from the request to the end.
struct LearningWorld
{
    static constexpr qsizetype kPiece = 24;

    LearningWorld()
    {
        ready = service.listen();
        store = std::make_unique<PrivateEnginesDatabase>(storeSecrets, dir.filePath(u"l.db"_s),
                                                         clock);
        const QString chat = service.baseUrl().toString() + u"chat/completions"_s;
        service.setEngines(
                Json::array({Json{{"id", "study"},
                                  {"name", "Study"},
                                  {"isBuiltIn", true},
                                  {"apiKey", "sk-study"},
                                  {"baseUrl", chat.toStdString()},
                                  {"company", Json{{"id", "c-ai"}, {"companyType", "ai"}}},
                                  {"model",
                                   Json{{"id", "m"},
                                        {"modelCode", "study"},
                                        {"modelName", "Study"},
                                        {"supportLearningMode", true}}}}}));
        // The engine list and the service road go to this fake; the settings to the shared box.
        const QByteArray shared = qgetenv("TAVOLUNE_SERVICE_URL");
        qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
        ready = ready && bool(QCoro::waitFor(services.apiClient().init()));
        qputenv("TAVOLUNE_SERVICE_URL", shared);
        engines = std::make_unique<EnginesProvider>(services.engineService(), *store,
                                                    world().settingDb, clock);
        QCoro::waitFor(engines->fetchEngines());
        settings = std::make_unique<SettingProvider>(world().settingDb, nullptr, [this] {
            return direct ? directRoad() : throughTheService();
        });
        manager = std::make_unique<TranslateManagerProvider>(
                services, *engines, *settings, world().settingDb, prompts, TranslationHistorySink(),
                ImageTextRecognizer(), clock);
        ready = ready && engines->engines().size() == 1;
    }

    static QCoro::Task<Result<AppInfo>> directRoad()
    {
        co_return AppInfo{u"https://site.example"_s, true};
    }

    // Scripts the answer on both roads and picks the road; gives the number of pieces.
    int prepare(qsizetype size, bool directRoad)
    {
        const LearningAnswer answer = learningAnswer(size);
        const QString &whole = answer.text;
        meanings = answer.meanings;
        QList<QByteArray> events;
        QList<QByteArray> documents;
        for (qsizetype end = kPiece; end < whole.size() + kPiece; end += kPiece) {
            const QString piece = whole.mid(end - kPiece, kPiece);
            const Json chunk{
                    {"choices", Json::array({{{"delta", {{"content", piece.toStdString()}}}}})}};
            events.append("data: " + json::dumpUtf8(chunk) + "\n\n");
            documents.append(json::dumpUtf8(Json{{"content", whole.left(end).toStdString()}}));
        }
        events.append("data: [DONE]\n\n");
        service.script(u"/chat/completions"_s, FakeService::Reply::stream(events));
        service.script(u"/translate/learning-mode"_s, FakeService::Reply::stream(documents));
        direct = directRoad;
        QCoro::waitFor(settings->getAppInfo());
        return int(documents.size());
    }

    FakeService service;
    ServiceProvider services;
    FakeSecretStore storeSecrets;
    QTemporaryDir dir;
    ManualClock clock;
    PromptService prompts;
    std::unique_ptr<PrivateEnginesDatabase> store;
    std::unique_ptr<EnginesProvider> engines;
    std::unique_ptr<SettingProvider> settings;
    std::unique_ptr<TranslateManagerProvider> manager;
    qsizetype meanings = 0; // of the scripted answer
    bool direct = false;
    bool ready = false;
};

void streamStudy(benchmark::State &state, bool directRoad)
{
    if (!world().ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    static LearningWorld learning;
    if (!learning.ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    const int pieces = learning.prepare(state.range(0), directRoad);
    const Engine engine = learning.engines->engines().first();
    double seconds = 0;
    for (auto _ : state) {
        learning.clock.advance(TranslateManagerProvider::kTranslateThrottle.count());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(learning.manager->handleTranslate(u"apple"_s, engine));
        QEventLoop loop;
        const auto done = [] {
            return !learning.manager->loadingStates().value(u"study"_s);
        };
        const auto watching = QObject::connect(
                learning.manager.get(), &TranslateManagerProvider::changed, &loop, [&loop, &done] {
                    if (done())
                        loop.quit();
                });
        if (!done())
            loop.exec();
        QObject::disconnect(watching);
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    // The whole answer read at the end, not only a study from some piece before it.
    const auto &studies = learning.manager->learningResults();
    const std::optional<LearningTranslationResult> study =
            studies ? studies->value(u"study"_s) : std::nullopt;
    if (!study || study->errorCode || !study->wordDetails
        || study->wordDetails->meanings.size() != learning.meanings)
        state.SkipWithError("the answer did not read as a study");
    state.counters["us/piece"] =
            benchmark::Counter(seconds * 1e6 / (double(state.iterations()) * pieces));
    state.SetLabel(std::to_string(pieces) + " pieces");
}

void learningDirectRoad(benchmark::State &state)
{
    streamStudy(state, true);
}
BENCHMARK(learningDirectRoad)
        ->Arg(1024)
        ->Arg(4096)
        ->Arg(16384)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);

void learningServiceRoad(benchmark::State &state)
{
    streamStudy(state, false);
}
BENCHMARK(learningServiceRoad)
        ->Arg(1024)
        ->Arg(4096)
        ->Arg(16384)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);

} // namespace

int main(int argc, char *argv[])
{
    // A throw-away home: the settings box and stores never touch the user's files.
    testsupport::TempEnvironment environment;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tavolune"_s);
    if (qEnvironmentVariableIsEmpty("TAVOLUNE_BENCH_VERBOSE"))
        qInstallMessageHandler(bench::quiet); // the diagnostic lines would dominate the timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
