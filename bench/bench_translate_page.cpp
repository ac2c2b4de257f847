// Five result cards while their engines stream at once, 100 chunks a second each, on the
// offscreen platform: the work the cards cost per streamed chunk, from the holder's notification
// to the card repainted (the frame timer, the card's update, layout and paint, on the UI thread's
// CPU clock), and the longest busy stretch of the event loop. Figures for comparison, not
// pass/fail limits; the aim is under 2 ms a chunk and no stretch over 16 ms.
// And one long answer on a card (256 KiB, 1 MiB and 8 MiB; one unbroken token, one paragraph,
// or short lines; and an unbroken token of 4 and 16 KiB, which a label used to hold): the time
// until the card has painted its first lines, the time until all of it is in the card's view, and
// the longest the interface thread went without answering, as a thread of its own sees it, while
// it goes in and when a short answer takes its place. The aim is shown within 1 s and no stall
// over 100 ms.
// And a card's thinking box unfolded with a long reasoning (an unbroken token of 16 and 256 KiB,
// one paragraph of 1 MiB): the time until all of it is in the box and painted, and the longest
// stall meanwhile.
#include "bench_event_loop.h"
#include "bench_main.h"
#include "db/db.h"
#include "db/favorite_db.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "providers/engines_provider.h"
#include "providers/favorite_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "services/api_client.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "support/fake_secret_store.h"
#include "support/fake_service.h"
#include "support/interface_watch.h"
#include "support/manual_clock.h"
#include "support/temp_environment.h"
#include "widgets/collapsible_text.h"
#include "widgets/long_text_view.h"
#include "widgets/optimized_translation_result.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <qcorotask.h>

#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEngines = 5;
constexpr int kChunks = 100; // per engine and run
constexpr int kChunkGapMs = 10; // 100 chunks a second

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Times the events the cards handle: anything sent to a widget of the cards' window and the
// cards' frame timers. Nested deliveries count once.
class TimingApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!window || depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        const bool card = isCardWork(receiver);
        QElapsedTimer wall;
        wall.start();
        const qint64 start = threadCpuNs();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 elapsed = wall.nsecsElapsed();
        if (card) {
            cardNs += threadCpuNs() - start;
            longestCardEventNs = std::max(longestCardEventNs, elapsed);
        }
        longestEventNs = std::max(longestEventNs, elapsed);
        --depth;
        return handled;
    }

    QWidget *window = nullptr;
    qint64 cardNs = 0;
    qint64 longestEventNs = 0; // the longest single delivery of any event: a frame's stall
    qint64 longestCardEventNs = 0; // the same for the cards' own work (update, layout, paint)

private:
    bool isCardWork(QObject *receiver) const
    {
        if (receiver->isWidgetType())
            return static_cast<QWidget *>(receiver)->window() == window;
        return qobject_cast<OptimizedTranslationResult *>(receiver->parent()) != nullptr;
    }

    int depth = 0;
};

QCoro::Task<Result<AppInfo>> throughTheService()
{
    co_return AppInfo{u"https://site.example"_s, false};
}

// The fake service, the stores, the holders and five cards in a shown window, made once.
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
        for (int i = 0; i < kChunks; ++i)
            lines.append(R"({"content":"词语)" + QByteArray::number(i % 10) + "\"}\n");
        service.script(u"/translate"_s, FakeService::Reply::stream(lines, kChunkGapMs));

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
        favorites = std::make_unique<FavoriteProvider>(FavoriteDb::instance(), clock);

        window.resize(560, 1200);
        auto *layout = new QVBoxLayout(&window);
        for (const Engine &engine : engines->availableEngines()) {
            OptimizedTranslationResult::PageHooks hooks{
                    [](const QString &) { return true; }, {}, [] { return u"词语"_s; }, {}, {}};
            cards.append(new OptimizedTranslationResult(engine, *manager, *engines, *favorites,
                                                        nullptr, hooks));
            layout->addWidget(cards.back());
        }
        window.show();
        QCoreApplication::processEvents();
        ready = ready && engines->availableEngines().size() == kEngines;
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
    std::unique_ptr<FavoriteProvider> favorites;
    QWidget window;
    QList<OptimizedTranslationResult *> cards;
    bool ready = false;
};

// Made on first use, gone before the application: its window must not outlive QApplication.
std::unique_ptr<World> g_world;

World &world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

void cardsWhileStreaming(benchmark::State &state)
{
    World &w = world();
    auto *app = static_cast<TimingApplication *>(QCoreApplication::instance());
    if (!w.ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    qint64 chunks = 0;
    const auto counting = QObject::connect(
            w.manager.get(), &TranslateManagerProvider::outputChanged, [&chunks] { ++chunks; });
    // One run before measuring fills the glyph caches and lays out the first answers.
    const auto oneRun = [&w] {
        w.clock.advance(TranslateManagerProvider::kTranslateThrottle.count());
        QCoro::waitFor(w.manager->handleTranslate(u"How are you doing today"_s));
        QEventLoop loop;
        const auto done = [&w] {
            return std::ranges::none_of(w.manager->loadingStates(), [](bool each) { return each; });
        };
        const auto watching = QObject::connect(w.manager.get(), &TranslateManagerProvider::changed,
                                               &loop, [&loop, &done] {
                                                   if (done())
                                                       loop.quit();
                                               });
        if (!done())
            loop.exec();
        QObject::disconnect(watching);
        // The last frame of every card.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3 * OptimizedTranslationResult::kFrameMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    oneRun();
    chunks = 0;
    app->window = &w.window;
    app->cardNs = 0;
    app->longestEventNs = 0;
    app->longestCardEventNs = 0;
    for (auto _ : state)
        oneRun();
    app->window = nullptr;
    QObject::disconnect(counting);
    state.counters["chunks/run"] = double(chunks) / double(state.iterations());
    state.counters["card us/chunk"] = chunks ? double(app->cardNs) / 1e3 / double(chunks) : 0;
    state.counters["longest event ms"] = double(app->longestEventNs) / 1e6;
    state.counters["longest card ms"] = double(app->longestCardEventNs) / 1e6;
}
BENCHMARK(cardsWhileStreaming)->Unit(benchmark::kMillisecond)->Iterations(3);

// An answer of `bytes` characters (ASCII: as many bytes in UTF-8) of one shape.
QString longAnswer(qsizetype bytes, int shape)
{
    QString unit;
    switch (shape) {
    case 0:
        return QString(bytes, u'x'); // one unbroken token
    case 1:
        unit = u"lorem ipsum dolor sit amet "_s; // one paragraph
        break;
    default:
        unit = u"a short line of an answer, and its end\n"_s; // many lines
        break;
    }
    return unit.repeated(bytes / unit.size() + 1).first(bytes);
}

CardValues answerValues(const TranslationResult &result, quint64 run)
{
    CardValues values;
    values.currentTranslationId = int(run);
    values.result = result;
    return values;
}

// Notes the first paint of a widget after it is armed.
class PaintWatch final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && timer.isValid())
            painted = timer.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

    QElapsedTimer timer;
    std::optional<qint64> painted;
};

void longAnswerOnACard(benchmark::State &state)
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    const QString answer = longAnswer(state.range(0), int(state.range(1)));
    OptimizedTranslationResult *card = w.cards.first();
    const quint64 run = w.manager->translateVersion();
    TranslationResult result{.from = u"en"_s, .to = u"fr"_s, .isPartial = false};
    result.transResults = {TransResultItem{u"source"_s, answer}};
    TranslationResult shortResult = result;
    shortResult.transResults = {TransResultItem{u"source"_s, u"short"_s}};
    double shownMs = 0;
    double wholeMs = 0;
    double stallMs = 0;
    double leaveMs = 0;
    for (auto _ : state) {
        // Each round starts from a short answer in the card's label; the long one of the last
        // round leaves the card then.
        {
            const testsupport::InterfaceWatch watch;
            card->apply(answerValues(shortResult, run));
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 50)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            leaveMs = std::max(leaveMs, double(watch.longestMs()));
        }

        PaintWatch paint;
        const testsupport::InterfaceWatch watch;
        paint.timer.start();
        card->apply(answerValues(result, run));
        LongTextView *view = nullptr;
        for (LongTextView *each : card->findChildren<LongTextView *>(u"translatedLongText"_s)) {
            if (each->text() == answer)
                view = each;
        }
        if (!view) {
            state.SkipWithError("no long text view");
            return;
        }
        view->viewport()->installEventFilter(&paint);
        const bool whole =
                bench::runUntil([&] { return view->isComplete() && paint.painted; }, 120000, 1);
        const qint64 wholeNs = paint.timer.nsecsElapsed();
        view->viewport()->removeEventFilter(&paint);
        if (!whole) {
            state.SkipWithError("the answer did not go in");
            return;
        }
        shownMs = std::max(shownMs, double(*paint.painted) / 1e6);
        wholeMs = std::max(wholeMs, double(wholeNs) / 1e6);
        stallMs = std::max(stallMs, double(watch.longestMs()));
    }
    state.counters["shown ms"] = shownMs;
    state.counters["whole ms"] = wholeMs;
    state.counters["longest stall ms"] = stallMs;
    state.counters["leaving stall ms"] = leaveMs;
}
BENCHMARK(longAnswerOnACard)
        ->ArgNames({"bytes", "shape"})
        ->Args({4 * 1024, 0})
        ->Args({16 * 1024, 0})
        ->ArgsProduct({{256 * 1024, 1024 * 1024, 8 * 1024 * 1024}, {0, 1, 2}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

void thinkingUnfolded(benchmark::State &state)
{
    const QString thought = longAnswer(state.range(0), int(state.range(1)));
    double wholeMs = 0;
    double stallMs = 0;
    for (auto _ : state) {
        CollapsibleText box(thought, false);
        box.resize(500, 700);
        box.show();
        bench::runUntil([] { return false; }, 50, 5); // shown, folded
        PaintWatch paint;
        const testsupport::InterfaceWatch watch;
        paint.timer.start();
        box.toggle();
        // The long view where the box reads the text in one, else its label.
        LongTextView *view = box.findChild<LongTextView *>(u"collapsibleBodyView"_s);
        QWidget *body = view && view->isVisibleTo(&box)
                ? view->viewport()
                : box.findChild<QWidget *>(u"collapsibleBody"_s);
        body->installEventFilter(&paint);
        const bool whole = bench::runUntil(
                [&] { return (!view || view->isComplete()) && paint.painted; }, 120000, 1);
        const qint64 wholeNs = paint.timer.nsecsElapsed();
        body->removeEventFilter(&paint);
        if (!whole) {
            state.SkipWithError("the thinking did not go in");
            return;
        }
        wholeMs = std::max(wholeMs, double(wholeNs) / 1e6);
        stallMs = std::max(stallMs, double(watch.longestMs()));
    }
    state.counters["whole ms"] = wholeMs;
    state.counters["longest stall ms"] = stallMs;
}
BENCHMARK(thinkingUnfolded)
        ->ArgNames({"bytes", "shape"})
        ->Args({16 * 1024, 0})
        ->Args({256 * 1024, 0})
        ->Args({1024 * 1024, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

} // namespace

int main(int argc, char *argv[])
{
    // A throw-away home: the settings box and stores never touch the user's files.
    testsupport::TempEnvironment environment;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tavolune"_s);
    if (qEnvironmentVariableIsEmpty("TAVOLUNE_BENCH_VERBOSE"))
        qInstallMessageHandler(bench::quiet); // the diagnostic lines would dominate the timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.reset();
    return 0;
}
