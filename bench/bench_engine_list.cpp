// The engine page with 1,000 engines of the user's own: an import of them until the list shows
// its first cards and a card for every engine, a later visit of the page until it does (and a
// jump to the end of its list), and an export until its save dialog opens; over an in-memory
// secure store, and over the desktop's keyring (run on the test desktop:
// scripts/desktop-session --headless -- build/bin/bench_engine_list), whose every item costs the
// daemon a rewrite of its keyring file: keyringWriteCost shows where an item's time goes.
// Beside them, an import of a hostile file whose every element costs a key derivation. For each,
// the time it takes and the longest the interface thread went without turning meanwhile (a 5 ms
// timer's widest gap), and for the import (with the right and a wrong password) and the export,
// the longest another thread waited for it to handle an event while the window repaints a drop
// shadow every frame (the goal: under 100 ms). Figures for comparison, not pass/fail limits.
#include "bench_event_loop.h"
#include "bench_main.h"
#include "db/private_engines_database.h"
#include "host_api/file_dialogs.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/translate_settings_page.h"
#include "plugins/keychain_secret_store.h"
#include "plugins/secret_service_secret.h"
#include "polish_workspace_fixture.h"
#include "services/engine_export_service.h"
#include "support/fake_secret_store.h"
#include "support/manual_clock.h"
#include "support/temp_environment.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEngines = 1000;
const QString kPassword = u"pw123456"_s;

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

QCoro::Task<std::optional<QString>> answerPassword(QString password)
{
    co_return password;
}

using bench::StallMeter;

// Runs the event loop until `done` holds (checked every 10 ms) or the limit passes.
bool runUntil(const std::function<bool()> &done, int limitMs = 600000)
{
    return bench::runUntil(done, limitMs, 10);
}

// The cards the list shows, of those in its card column: counted often, so without a search of
// every widget of the page.
int shownCards(const QWidget &page)
{
    const auto *column = page.findChild<QWidget *>(u"engineCardColumn"_s);
    if (!column)
        return 0;
    int count = 0;
    for (QFrame *card :
         column->findChildren<QFrame *>(u"engineCard"_s, Qt::FindDirectChildrenOnly)) {
        if (card->isVisibleTo(&page))
            ++count;
    }
    return count;
}

// The engine page of the fake service's workspace, shown in a window beside a panel with a drop
// shadow, as the settings window shows it, over a private store and an exporter; the store keeps
// its credentials in `secrets` when given, else in the fixture's in-memory store. While
// `animated`, the window is repainted every frame, as under the loading overlay's moving dots:
// each repaint blurs the shadow, which takes threads of Qt's global pool.
struct EnginePage
{
    explicit EnginePage(SecretStore *secrets = nullptr)
        : store(secrets ? *secrets : f.storeSecrets, f.dir.filePath(u"bench_engines.db"_s), f.clock)
        , engines(f.services.engineService(), store, f.settingDb, f.clock)
    {
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        auto *panel = new QFrame;
        panel->setFixedWidth(220);
        panel->setAutoFillBackground(true);
        auto *shadow = new QGraphicsDropShadowEffect(panel);
        shadow->setBlurRadius(12);
        shadow->setOffset(2, 0);
        panel->setGraphicsEffect(shadow);
        row->addWidget(panel);
        frames.setInterval(16);
        QObject::connect(&frames, &QTimer::timeout, &window, [this] { window.update(); });
    }

    PolishWorkspaceFixture f;
    PrivateEnginesDatabase store;
    EnginesProvider engines;
    BenchDialogs dialogs;
    std::shared_ptr<EngineExportService> exporter = std::make_shared<EngineExportService>(
            store, dialogs, [this] { return engines.fetchEngines(); }, f.clock);
    QWidget window;
    QTimer frames;
    std::unique_ptr<TranslateSettingsPage> page;
    QString password = kPassword;
    bool finished = false;

    void animate(bool on)
    {
        if (on)
            frames.start();
        else
            frames.stop();
    }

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
        hooks.askPassword = [this](bool) {
            return answerPassword(password);
        };
        page = std::make_unique<TranslateSettingsPage>(
                0, TranslateSettingsServices{engines, f.services.apiClient(), exporter}, hooks,
                true);
        QObject::connect(page.get(), &TranslateSettingsPage::actionFinished, page.get(),
                         [this] { finished = true; });
        window.layout()->addWidget(page.get());
        window.resize(1320, 760);
        window.show();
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
    qint64 firstMs = 0; // until the import has ended and the list shows its first cards
    qint64 ms = 0; // until the list has a card for every engine
    qint64 stallMs = 0; // the interface thread's widest gap meanwhile
    qint64 outsideStallMs = 0; // the same as another thread waits for it
    bool shown = false; // every card came
};

// A visit of the page (a page made anew) until it shows its first cards, and until it has a card
// for each of `count` engines.
Timed visitUntilShown(EnginePage &p, qint64 count)
{
    p.page.reset();
    QElapsedTimer since;
    since.start();
    StallMeter meter;
    p.open();
    Timed timed;
    const bool first = runUntil([&p] { return !p.engines.isLoading() && shownCards(*p.page) > 0; });
    timed.firstMs = since.elapsed();
    timed.shown = first && runUntil([&p, count] { return shownCards(*p.page) == count; });
    timed.ms = since.elapsed();
    timed.stallMs = meter.widestMs();
    return timed;
}

// Presses import and runs until the list shows `cards` cards (none for an import that fails:
// until its message).
Timed importUntilShown(EnginePage &p, benchmark::State &state, qint64 cards)
{
    QElapsedTimer since;
    since.start();
    StallMeter meter;
    bench::OutsideStallMeter outside;
    p.press("importButton");
    Timed timed;
    runUntil([&p] { return p.finished && !p.engines.isLoading(); });
    const bool first = cards == 0 || runUntil([&p] { return shownCards(*p.page) > 0; }, 5000);
    timed.firstMs = since.elapsed();
    const bool shown = first && runUntil([&p, cards] { return shownCards(*p.page) == cards; });
    timed.ms = since.elapsed();
    timed.stallMs = meter.widestMs();
    timed.outsideStallMs = outside.widestMs();
    if (!shown) {
        const std::string said = "the list never showed every imported engine: "
                + p.f.notifier.toasts.join(u" / "_s).toStdString();
        state.SkipWithError(said.c_str());
    }
    return timed;
}

// An import of an export file of range(0) engines with the right password (range(1) 1) or a
// wrong one, in the window that repaints its shadow every frame, until the list shows every card
// or the failure is said.
void importToList(benchmark::State &state)
{
    QTemporaryDir out;
    const QString file = exportFile(out.filePath(u"engines.json"_s), int(state.range(0)));
    if (file.isEmpty()) {
        state.SkipWithError("the export file could not be made");
        return;
    }
    const bool right = state.range(1) != 0;
    EnginePage p;
    p.dialogs.openAnswer = file;
    if (!right)
        p.password = u"not the password"_s;
    p.open();
    runUntil([&p] { return !p.engines.isLoading(); });

    Timed imported;
    p.animate(true);
    for (auto _ : state)
        imported = importUntilShown(p, state, right ? state.range(0) : 0);
    p.animate(false);
    const QString said = p.f.notifier.toasts.value(0).section(u'\n', 0, 0);
    if (said
        != (right ? localizedText(u"import_success"_s)
                            .replace(u"@count"_s, QString::number(state.range(0)))
                  : localizedText(u"import_failed_password_or_format"_s)))
        state.SkipWithError(qPrintable(u"unexpected: "_s + said));
    state.counters["longest_stall_ms"] = double(imported.stallMs);
    state.counters["outside_longest_stall_ms"] = double(imported.outsideStallMs);
    state.counters["to_first_cards_ms"] = double(imported.firstMs);
    state.counters["to_every_card_ms"] = double(imported.ms);
}
BENCHMARK(importToList)
        ->ArgNames({"engines", "right_password"})
        ->Args({kEngines, 1})
        ->Args({kEngines, 0})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

// A visit of the page over an in-memory store of `count` engines: a page made anew until its list
// shows the first cards, and until it has a card for every engine; then another visit that goes
// to the end of the list as soon as the first cards show, until the last engine's card shows.
void visitPage(benchmark::State &state)
{
    EnginePage p;
    p.addEngines(int(state.range(0)));
    qint64 firstMs = 0;
    qint64 everyMs = 0;
    qint64 stall = 0;
    qint64 endMs = 0;
    qint64 endStall = 0;
    for (auto _ : state) {
        const Timed visit = visitUntilShown(p, state.range(0));
        firstMs = visit.firstMs;
        everyMs = visit.ms;
        stall = visit.stallMs;

        p.page.reset();
        p.open();
        runUntil([&p] { return !p.engines.isLoading() && shownCards(*p.page) > 0; });
        const QString lastId = p.engines.engines().last().id;
        QElapsedTimer toEnd;
        toEnd.start();
        StallMeter endMeter;
        QScrollBar *bar =
                p.page->findChild<QScrollArea *>(u"engineListScroll"_s)->verticalScrollBar();
        bar->setValue(bar->maximum());
        const auto lastShown = [&p, &lastId] {
            for (QFrame *card : p.page->findChildren<QFrame *>(u"engineCard"_s)) {
                if (card->property("engineId").toString() == lastId)
                    return card->isVisibleTo(p.page.get());
            }
            return false;
        };
        const bool end = runUntil(lastShown, 600000);
        endMs = toEnd.elapsed();
        endStall = endMeter.widestMs();
        if (!visit.shown || !end)
            state.SkipWithError("the visit never showed every engine");
    }
    state.counters["to_first_cards_ms"] = double(firstMs);
    state.counters["to_every_card_ms"] = double(everyMs);
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["jump_to_end_ms"] = double(endMs);
    state.counters["jump_longest_stall_ms"] = double(endStall);
}
BENCHMARK(visitPage)->Arg(kEngines)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
    qint64 outsideStall = 0;
    qint64 dialogMs = 0;
    p.animate(true);
    for (auto _ : state) {
        QElapsedTimer since;
        since.start();
        p.dialogs.since = &since;
        p.dialogs.saveAsked = false;
        StallMeter meter;
        bench::OutsideStallMeter outside;
        p.press("exportButton");
        const bool asked = runUntil([&p] { return p.dialogs.saveAsked; });
        stall = meter.widestMs();
        outsideStall = outside.widestMs();
        dialogMs = p.dialogs.saveAskedAtMs;
        if (!asked || !runUntil([&p] { return p.finished; }))
            state.SkipWithError("the export never reached its save dialog");
    }
    p.animate(false);
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["outside_longest_stall_ms"] = double(outsideStall);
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
    QString service = u"tavolune-bench-"_s + QUuid::createUuid().toString(QUuid::Id128);
    KeychainSecretStore keyring{service};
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

    qint64 importFirstMs = 0;
    qint64 importMs = 0;
    qint64 importStall = 0;
    qint64 firstCardsMs = 0;
    qint64 visitMs = 0;
    qint64 visitStall = 0;
    for (auto _ : state) {
        const Timed imported = importUntilShown(p, state, state.range(0));
        importFirstMs = imported.firstMs;
        importMs = imported.ms;
        importStall = imported.stallMs;
        const Timed visit = visitUntilShown(p, state.range(0));
        firstCardsMs = visit.firstMs;
        visitMs = visit.ms;
        visitStall = visit.stallMs;
        if (!visit.shown)
            state.SkipWithError("the visit never showed every engine");
    }
    state.counters["import_to_first_cards_ms"] = double(importFirstMs);
    state.counters["import_to_every_card_ms"] = double(importMs);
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
    // Each write costs the daemon a rewrite of the whole keyring: the later ones cost more.
    qint64 firstHundredMs = 0;
    QElapsedTimer lastHundred;
    for (int i = 0; i < state.range(0); ++i) {
        if (i == 100)
            firstHundredMs = writing.elapsed();
        if (i == state.range(0) - 100)
            lastHundred.start();
        keys.append(u"engine/own-%1/api_key"_s.arg(i));
        (void)QCoro::waitFor(keyring.keyring.write(keys.last(), u"sk-"_s + QString::number(i)));
    }
    state.counters["write_each_ms"] = double(writing.elapsed()) / double(state.range(0));
    state.counters["write_each_first_100_ms"] = double(firstHundredMs) / 100.0;
    state.counters["write_each_last_100_ms"] = double(lastHundred.elapsed()) / 100.0;
    qint64 oneByOneMs = 0;
    qint64 atOnceMs = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        since.start();
        qsizetype oneByOne = 0;
        for (const QString &key : std::as_const(keys))
            oneByOne += QCoro::waitFor(keyring.keyring.read(key)).ok() ? 1 : 0;
        oneByOneMs = since.restart();
        const auto atOnce = QCoro::waitFor(keyring.keyring.readAtOnce(keys));
        atOnceMs = since.elapsed();
        if (oneByOne != keys.size() || !atOnce || atOnce->size() != keys.size())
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

QDBusMessage secretsCall(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments)
{
    QDBusMessage call =
            QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 60000);
}

// The CPU time the keyring daemon has used, in ms; -1 when it cannot be read.
qint64 daemonCpuMs()
{
    const QDBusReply<uint> pid =
            QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.secrets"_s);
    QFile stat(u"/proc/%1/stat"_s.arg(pid.value()));
    if (!pid.isValid() || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Where the time of an item written to the keyring goes: QtKeychain's write job against a bare
// CreateItem over one Secret Service session (what the store could send itself, with the
// attributes QtKeychain gives its items), and the same into the daemon's "session" collection,
// which it keeps in memory only. Taken in turns of 50, so that the keyring's growth weighs on
// each alike; with the daemon's CPU time per item written to disk.
void keyringWriteCost(benchmark::State &state)
{
    if (!BenchKeyring::available()) {
        state.SkipWithError("no Secret Service on the session bus: run on the test desktop");
        return;
    }
    qDBusRegisterMetaType<ServiceSecret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    BenchKeyring keyring;
    const QString &service = keyring.service;
    const QList<QVariant> opened =
            secretsCall(u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s,
                        u"OpenSession"_s,
                        {u"plain"_s, QVariant::fromValue(QDBusVariant(QString()))})
                    .arguments();
    const QList<QVariant> alias =
            secretsCall(u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s,
                        u"ReadAlias"_s, {u"default"_s})
                    .arguments();
    if (opened.size() != 2 || alias.size() != 1) {
        state.SkipWithError("the Secret Service did not open a session");
        return;
    }
    const auto session = opened[1].value<QDBusObjectPath>();
    const QString onDisk = alias[0].value<QDBusObjectPath>().path();
    const auto createItem = [&](const QString &collection, const QString &key) {
        QVariantMap properties;
        properties.insert(u"org.freedesktop.Secret.Item.Label"_s, service);
        properties.insert(u"org.freedesktop.Secret.Item.Attributes"_s,
                          QVariant::fromValue(
                                  QMap<QString, QString>{{u"user"_s, key},
                                                         {u"server"_s, service},
                                                         {u"type"_s, u"plaintext"_s},
                                                         {u"xdg:schema"_s, u"org.qt.keychain"_s}}));
        const ServiceSecret secret{session, {}, QByteArray("sk-") + key.toUtf8(), u"text/plain"_s};
        return secretsCall(collection, u"org.freedesktop.Secret.Collection"_s, u"CreateItem"_s,
                           {properties, QVariant::fromValue(secret), true})
                       .type()
                == QDBusMessage::ReplyMessage;
    };

    const int count = int(state.range(0));
    qint64 jobMs = 0;
    qint64 createMs = 0;
    qint64 inMemoryMs = 0;
    qint64 daemonMs = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int turn = 0; turn < count / 50; ++turn) {
            QElapsedTimer since;
            const qint64 daemonBefore = daemonCpuMs();
            since.start();
            for (int i = 0; i < 50; ++i) {
                failed |= !QCoro::waitFor(
                                   keyring.keyring.write(u"job/%1/%2"_s.arg(turn).arg(i), u"sk"_s))
                                   .ok();
            }
            jobMs += since.restart();
            for (int i = 0; i < 50; ++i)
                failed |= !createItem(onDisk, u"bare/%1/%2"_s.arg(turn).arg(i));
            createMs += since.restart();
            daemonMs += daemonCpuMs() - daemonBefore;
            for (int i = 0; i < 50; ++i)
                failed |= !createItem(u"/org/freedesktop/secrets/collection/session"_s,
                                      u"memory/%1/%2"_s.arg(turn).arg(i));
            inMemoryMs += since.elapsed();
        }
    }
    secretsCall(session.path(), u"org.freedesktop.Secret.Session"_s, u"Close"_s, {});
    if (failed)
        state.SkipWithError("an item was not written");
    const double each = double(count);
    state.counters["qtkeychain_write_ms"] = double(jobMs) / each;
    state.counters["bare_create_item_ms"] = double(createMs) / each;
    state.counters["in_memory_create_item_ms"] = double(inMemoryMs) / each;
    state.counters["daemon_cpu_per_disk_item_ms"] = double(daemonMs) / (2 * each);
}
BENCHMARK(keyringWriteCost)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
    TranslationLookup::instance().install(AppTranslations().keys(),
                                          TranslationLookup::chineseLocale());
    AppTheme theme(application);
    return bench::runQuietly(argc, argv);
}
