// The engine page with 1,000 engines of the user's own: an import of them until the list shows
// every card, a later visit of the page until it shows them, and an export until its save dialog
// opens; over an in-memory secure store, and over the desktop's keyring (run on the test desktop:
// scripts/desktop-session --headless -- build/bin/bench_engine_list), whose every item costs
// round trips. Beside them, an import of a hostile file whose every element costs a key
// derivation. For each, the time it takes and the longest the interface thread went without
// turning meanwhile (a 5 ms timer's widest gap). Figures for comparison, not pass/fail limits.
#include "bench_event_loop.h"
#include "db/private_engines_database.h"
#include "host_api/file_dialogs.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/translate_settings_page.h"
#include "plugins/keychain_secret_store.h"
#include "polish_workspace_fixture.h"
#include "services/engine_export_service.h"
#include "support/fake_secret_store.h"
#include "support/manual_clock.h"
#include "support/temp_environment.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEngines = 1000;
const QString kPassword = u"pw123456"_s;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The save and open dialogs: the save dialog notes when it was asked for.
class BenchDialogs final : public FileDialogs
{
public:
    QString openAnswer;
    QString saveAnswer;
    bool saveAsked = false;
    qint64 saveAskedAtMs = -1;
    QElapsedTimer *since = nullptr;

    QCoro::Task<QString> openFile(QString, QString) override
    {
        const QString answer = openAnswer;
        co_return answer;
    }
    QCoro::Task<QString> saveFile(QString, QString, QString) override
    {
        saveAsked = true;
        saveAskedAtMs = since ? since->elapsed() : -1;
        const QString answer = saveAnswer;
        co_return answer;
    }
};

QCoro::Task<std::optional<QString>> answerPassword()
{
    co_return kPassword;
}

using bench::StallMeter;

// Runs the event loop until `done` holds (checked every 10 ms) or the limit passes.
bool runUntil(const std::function<bool()> &done, int limitMs = 600000)
{
    return bench::runUntil(done, limitMs, 10);
}

int shownCards(const QWidget &page)
{
    int count = 0;
    for (QFrame *card : page.findChildren<QFrame *>(u"engineCard"_s)) {
        if (card->isVisibleTo(&page))
            ++count;
    }
    return count;
}

// The engine page of the fake service's workspace, shown, over a private store and an exporter;
// the store keeps its credentials in `secrets` when given, else in the fixture's in-memory store.
struct EnginePage
{
    explicit EnginePage(SecretStore *secrets = nullptr)
        : store(secrets ? *secrets : f.storeSecrets, f.dir.filePath(u"bench_engines.db"_s), f.clock)
        , engines(f.services.engineService(), store, f.settingDb, f.clock)
    {}

    PolishWorkspaceFixture f;
    PrivateEnginesDatabase store;
    EnginesProvider engines;
    BenchDialogs dialogs;
    std::shared_ptr<EngineExportService> exporter = std::make_shared<EngineExportService>(
            store, dialogs, [this] { return engines.fetchEngines(); }, f.clock);
    std::unique_ptr<TranslateSettingsPage> page;
    bool finished = false;

    void addEngines(int count)
    {
        for (int i = 0; i < count; ++i) {
            Engine engine;
            engine.id = u"own-"_s + QString::number(i);
            engine.name = u"Engine "_s + QString::number(i);
            engine.type = u"custom"_s;
            engine.customModel = u"model-"_s + QString::number(i);
            engine.baseUrl = u"https://engine.example/v1"_s;
            engine.apiKey = u"sk-"_s + QString::number(i);
            (void)QCoro::waitFor(store.insertEngine(store.fromEngineModel(engine, false)));
            f.clock.advance(1);
        }
    }
    void open()
    {
        f.service.setEngines(Json::array());
        TranslateSettingsHooks hooks;
        hooks.isLoggedIn = [] {
            return true;
        };
        hooks.askPassword = [](bool) {
            return answerPassword();
        };
        page = std::make_unique<TranslateSettingsPage>(
                0, TranslateSettingsServices{engines, f.services.apiClient(), exporter}, hooks,
                true);
        QObject::connect(page.get(), &TranslateSettingsPage::actionFinished, page.get(),
                         [this] { finished = true; });
        page->resize(1100, 760);
        page->show();
    }
    void press(const char *button)
    {
        finished = false;
        page->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }
};

// An export file of `count` engines, as the page's own export writes it.
QString exportFile(const QString &path, int count)
{
    EnginePage source;
    source.addEngines(count);
    source.dialogs.saveAnswer = path;
    const auto written = QCoro::waitFor(source.exporter->exportEngines(kPassword));
    return written.outcome == EngineExportService::ExportOutcome::Written ? path : QString();
}

struct Timed
{
    qint64 ms = 0;
    qint64 stallMs = 0; // the interface thread's widest gap meanwhile
};

// Presses import and runs until the list shows the state's count of cards.
Timed importUntilShown(EnginePage &p, benchmark::State &state)
{
    QElapsedTimer since;
    since.start();
    StallMeter meter;
    p.press("importButton");
    const bool shown =
            runUntil([&p, &state] { return p.finished && shownCards(*p.page) == state.range(0); });
    const Timed timed{since.elapsed(), meter.widestMs()};
    if (!shown)
        state.SkipWithError("the list never showed every imported engine");
    return timed;
}

void importToList(benchmark::State &state)
{
    QTemporaryDir out;
    const QString file = exportFile(out.filePath(u"engines.json"_s), int(state.range(0)));
    if (file.isEmpty()) {
        state.SkipWithError("the export file could not be made");
        return;
    }
    EnginePage p;
    p.dialogs.openAnswer = file;
    p.open();
    runUntil([&p] { return !p.engines.isLoading(); });

    qint64 stall = 0;
    qint64 shownMs = 0;
    for (auto _ : state) {
        const Timed imported = importUntilShown(p, state);
        shownMs = imported.ms;
        stall = imported.stallMs;
    }
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["to_list_shown_ms"] = double(shownMs);
}
BENCHMARK(importToList)->Arg(kEngines)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void exportToDialog(benchmark::State &state)
{
    EnginePage p;
    p.addEngines(int(state.range(0)));
    QTemporaryDir out;
    p.dialogs.saveAnswer = out.filePath(u"engines.json"_s);
    p.open();
    runUntil([&p, &state] {
        return !p.engines.isLoading() && shownCards(*p.page) == state.range(0);
    });

    qint64 stall = 0;
    qint64 dialogMs = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        since.start();
        p.dialogs.since = &since;
        p.dialogs.saveAsked = false;
        StallMeter meter;
        p.press("exportButton");
        const bool asked = runUntil([&p] { return p.dialogs.saveAsked; });
        stall = meter.widestMs();
        dialogMs = p.dialogs.saveAskedAtMs;
        if (!asked || !runUntil([&p] { return p.finished; }))
            state.SkipWithError("the export never reached its save dialog");
    }
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["to_dialog_ms"] = double(dialogMs);
}
BENCHMARK(exportToDialog)
        ->Arg(kEngines)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

// The desktop's keyring under a service name of its own, emptied again when done; none without
// a Secret Service on the session bus.
struct BenchKeyring
{
    static bool available()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.isConnected()
                && bus.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s).value();
    }
    ~BenchKeyring()
    {
        const auto all = QCoro::waitFor(keyring.readEveryItem());
        for (const QString &key : all.value_or(QHash<QString, QString>()).keys())
            (void)QCoro::waitFor(keyring.remove(key));
    }
    KeychainSecretStore keyring{u"tavolune-bench-"_s + QUuid::createUuid().toString(QUuid::Id128)};
};

// An import into the keyring until the list shows every card, then a visit of the page (a page
// made anew) until it shows them again.
void keyringImportAndVisit(benchmark::State &state)
{
    if (!BenchKeyring::available()) {
        state.SkipWithError("no Secret Service on the session bus: run on the test desktop");
        return;
    }
    QTemporaryDir out;
    const QString file = exportFile(out.filePath(u"engines.json"_s), int(state.range(0)));
    BenchKeyring keyring;
    EnginePage p(&keyring.keyring);
    p.dialogs.openAnswer = file;
    p.open();
    runUntil([&p] { return !p.engines.isLoading(); });

    qint64 importMs = 0;
    qint64 importStall = 0;
    qint64 firstCardsMs = 0;
    qint64 visitMs = 0;
    qint64 visitStall = 0;
    for (auto _ : state) {
        const Timed imported = importUntilShown(p, state);
        importMs = imported.ms;
        importStall = imported.stallMs;
        p.page.reset();
        QElapsedTimer since;
        since.start();
        StallMeter meter;
        p.open();
        const bool first =
                runUntil([&p] { return !p.engines.isLoading() && shownCards(*p.page) > 0; });
        firstCardsMs = since.elapsed();
        const bool shown =
                first && runUntil([&p, &state] { return shownCards(*p.page) == state.range(0); });
        visitMs = since.elapsed();
        visitStall = meter.widestMs();
        if (!shown)
            state.SkipWithError("the visit never showed every engine");
    }
    state.counters["import_to_list_ms"] = double(importMs);
    state.counters["import_longest_stall_ms"] = double(importStall);
    state.counters["visit_to_first_cards_ms"] = double(firstCardsMs);
    state.counters["visit_to_every_card_ms"] = double(visitMs);
    state.counters["visit_longest_stall_ms"] = double(visitStall);
}
BENCHMARK(keyringImportAndVisit)
        ->Arg(kEngines)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

// The same list read from the keyring item by item, as every store could before it read many
// items at once: the figure the one read replaces.
void keyringListItemByItem(benchmark::State &state)
{
    if (!BenchKeyring::available()) {
        state.SkipWithError("no Secret Service on the session bus: run on the test desktop");
        return;
    }
    BenchKeyring keyring;
    QStringList keys;
    QElapsedTimer writing;
    writing.start();
    for (int i = 0; i < state.range(0); ++i) {
        keys.append(u"engine/own-%1/api_key"_s.arg(i));
        (void)QCoro::waitFor(keyring.keyring.write(keys.last(), u"sk-"_s + QString::number(i)));
    }
    state.counters["write_each_ms"] = double(writing.elapsed()) / double(state.range(0));
    qint64 oneByOneMs = 0;
    qint64 atOnceMs = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        since.start();
        const auto oneByOne = QCoro::waitFor(keyring.keyring.SecretStore::readMany(keys));
        oneByOneMs = since.restart();
        const auto atOnce = QCoro::waitFor(keyring.keyring.readMany(keys));
        atOnceMs = since.elapsed();
        if (oneByOne.size() != keys.size() || atOnce.size() != keys.size())
            state.SkipWithError("the items were not all read");
    }
    state.counters["one_by_one_ms"] = double(oneByOneMs);
    state.counters["at_once_ms"] = double(atOnceMs);
}
BENCHMARK(keyringListItemByItem)
        ->Arg(kEngines)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

QCoro::Task<> noRefresh()
{
    co_return;
}

// A hostile file: every element holds an encrypted key that the password does not open, so each
// costs a key derivation before it is left out; the interface must keep turning meanwhile.
QString hostileFile(const QTemporaryDir &dir, int elements)
{
    const QString cipher = *EngineExportService::encryptField(u"sk"_s, u"another"_s);
    Json engines = Json::array();
    for (int i = 0; i < elements; ++i)
        engines.push_back(Json{{"id", "hostile-" + std::to_string(i)},
                               {"name", "H"},
                               {"encryptedApiKey", cipher.toStdString()}});
    const QString path = dir.filePath(u"hostile.json"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(json::dumpUtf8(Json{{"version", "1.0"}, {"engines", engines}}));
    return path;
}

void hostileImport(benchmark::State &state)
{
    QTemporaryDir dir;
    FakeSecretStore secrets;
    ManualClock clock;
    PrivateEnginesDatabase store(secrets, dir.filePath(u"private_engines.db"_s), clock);
    BenchDialogs dialogs;
    EngineExportService exporter(store, dialogs, noRefresh, clock);
    const QString path = hostileFile(dir, int(state.range(0)));

    qint64 stall = 0;
    for (auto _ : state) {
        StallMeter meter;
        const EngineExportService::ImportResult result =
                QCoro::waitFor(exporter.importEngines(path, kPassword));
        stall = meter.widestMs();
        if (result.added != 0 || result.failed != state.range(0))
            state.SkipWithError("the import did not leave every element out");
    }
    state.counters["widest_loop_gap_ms"] = double(stall);
    state.counters["elements_per_s"] = benchmark::Counter(
            double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(hostileImport)
        ->Arg(100)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    // A throw-away home and an offscreen screen: nothing touches the user's files or desktop.
    testsupport::TempEnvironment environment;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tavolune"_s);
    qInstallMessageHandler(quiet);
    TranslationLookup::instance().install(AppTranslations().keys(),
                                          TranslationLookup::chineseLocale());
    AppTheme theme(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
