// The engine page with 1,000 engines of the user's own: an import of them until the list shows
// every card, and an export until its save dialog opens. For each, the time it takes and the
// longest the interface thread went without turning meanwhile (a 5 ms timer's widest gap), with
// the page shown and painting. Figures for comparison, not pass/fail limits.
#include "db/private_engines_database.h"
#include "host_api/file_dialogs.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/translate_settings_page.h"
#include "polish_workspace_fixture.h"
#include "services/engine_export_service.h"
#include "support/temp_environment.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QPushButton>
#include <QTimer>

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

// The widest gap between turns of the interface thread's event loop while it lives.
class StallMeter
{
public:
    StallMeter()
    {
        m_sinceTick.start();
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker,
                         [this] { m_widest = std::max(m_widest, m_sinceTick.restart()); });
        m_ticker.start();
    }
    qint64 widestMs() const { return std::max(m_widest, m_sinceTick.elapsed()); }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_widest = 0;
};

// Runs the event loop until `done` holds (checked every 10 ms) or the limit passes.
bool runUntil(const std::function<bool()> &done, int limitMs = 600000)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
    return done();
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

// The engine page of the fake service's workspace, shown, over a private store and an exporter.
struct EnginePage
{
    PolishWorkspaceFixture f;
    BenchDialogs dialogs;
    std::shared_ptr<EngineExportService> exporter = std::make_shared<EngineExportService>(
            f.store, dialogs, [this] { return f.engines.fetchEngines(); }, f.clock);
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
            (void)QCoro::waitFor(f.store.insertEngine(f.store.fromEngineModel(engine, false)));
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
                0, TranslateSettingsServices{f.engines, f.services.apiClient(), exporter}, hooks,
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
    runUntil([&p] { return !p.f.engines.isLoading(); });

    qint64 stall = 0;
    qint64 shownMs = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        since.start();
        StallMeter meter;
        p.press("importButton");
        const bool shown = runUntil(
                [&p, &state] { return p.finished && shownCards(*p.page) == state.range(0); });
        shownMs = since.elapsed();
        stall = meter.widestMs();
        if (!shown)
            state.SkipWithError("the list never showed every imported engine");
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
        return !p.f.engines.isLoading() && shownCards(*p.page) == state.range(0);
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
