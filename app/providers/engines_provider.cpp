/*
 * Holds the merged engine list and the switches that go with it. A fetch reads the service's
 * engines and then the private store, hides the built-in engines the user overrides and replaces
 * the list in one step; a separate check then matches the stored switches to that list. Creating,
 * updating and deleting write to the store first and run a fetch after success, so the list itself
 * changes only through a fetch. The available-engine queries are filters over what is in memory
 * and start no loading.
 */
#include "providers/engines_provider.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "services/engine_service.h"

#include <QCoroSignal>
#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// An engine without a stored mode counts as having this one.
const QString kModeNormal = u"1"_s;
const QString kModeClosed = u"3"_s;
} // namespace

EnginesProvider::EnginesProvider(EngineService &service, PrivateEnginesDatabase &store,
                                 SettingDb &settings, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_store(store)
    , m_settings(settings)
    , m_clock(clock)
{
    s_instance = this;
}

EnginesProvider::~EnginesProvider()
{
    // Destroying an older provider must not clear the pointer to a newer one, since the
    // constructor lets the latest instance win.
    if (s_instance == this)
        s_instance = nullptr;
}

EnginesProvider &EnginesProvider::instance()
{
    // Call this only while a provider exists; Q_ASSERT checks that in debug builds only.
    Q_ASSERT(s_instance);
    return *s_instance;
}

// Decides both the order of the list and the switch of an engine that has none stored. Built-in
// engines and overrides start on, other user-defined engines start off; a missing built-in flag
// counts as false.
bool EnginesProvider::isOnByDefault(const Engine &engine)
{
    return engine.isBuiltIn.value_or(false) || engine.isBuiltInOverride;
}

QCoro::Task<> EnginesProvider::fetchEngines()
{
    if (m_loading) {
        // A change saved while a fetch runs may not be in its answer: one more fetch follows, and
        // this caller resumes once the list holds it.
        m_reloadQueued = true;
        // Nothing suspends between the check of m_loading and this wait, so on the UI thread the
        // signal cannot slip past in between.
        co_await qCoro(this, &EnginesProvider::loadingFinished);
        co_return;
    }
    m_loading = true;
    do {
        // Cleared before the round, not after it, so a request arriving during the round is still
        // seen by the loop condition. If two callers arrive during round one, both set the flag
        // and a single round two serves both.
        m_reloadQueued = false;
        auto fetching = fetchOnce();
        co_await std::move(fetching);
    } while (m_reloadQueued);
    // Cleared before the signals, so a slot run by changed() reads isLoading() as false.
    m_loading = false;
    Q_EMIT changed();
    Q_EMIT loadingFinished();
    core::detach(checkStatus()); // the fetch ends before the check does
}

// Runs one round: service, store, merge. m_engines is assigned only at the end, so readers during
// the awaits still see the previous list.
QCoro::Task<> EnginesProvider::fetchOnce()
{
    m_hasError = false;
    m_errorMessage.clear();

    // `this` outlives the awaits: the holder lives until exit.
    auto fetching = m_service.getEngines();
    QList<Engine> builtIn = co_await std::move(fetching);
    // User-defined engines come from the private store alone; whatever the service sends without a
    // true built-in flag is dropped.
    builtIn.removeIf([](const Engine &engine) { return !engine.isBuiltIn.value_or(false); });

    auto reading = m_store.getAllEngines();
    const Result<QList<PrivateEngine>> rows = co_await std::move(reading);
    if (rows) {
        QList<Engine> own;
        for (const PrivateEngine &row : *rows)
            own.append(PrivateEnginesDatabase::toEngineModel(row));
        m_ownEngines = std::move(own);
        m_ownEnginesRead = true;
        m_storeError.clear();
    } else {
        // An unreadable store (a damaged file, a locked keyring) is left as it is. It hides
        // neither the service's engines nor the user's engines read before; it is told apart.
        m_storeError = rows.error().message;
    }

    // An override has its own id, so it is matched by company id and model id. With built-in
    // engines A (company c, model m1) and B (company c, model m2), an override for c and m1 hides
    // A and leaves B. An override lacking a company or a model hides nothing.
    QSet<QString> replaced;
    for (const Engine &engine : std::as_const(m_ownEngines)) {
        if (!engine.isBuiltInOverride || !engine.company || !engine.model)
            continue;
        const auto match = std::ranges::find_if(builtIn, [&engine](const Engine &candidate) {
            return candidate.company && candidate.model
                    && candidate.company->id == engine.company->id
                    && candidate.model->id == engine.model->id;
        });
        if (match != builtIn.end())
            replaced.insert(match->id);
    }
    builtIn.removeIf([&replaced](const Engine &engine) { return replaced.contains(engine.id); });

    QList<Engine> merged = builtIn + m_ownEngines;
    // The partition must be stable to keep the order inside both groups. Built-in B1, B2 followed
    // by own U1 and override O1 becomes B1, B2, O1, U1.
    std::ranges::stable_partition(merged, &EnginesProvider::isOnByDefault);
    m_engines = std::move(merged);
    // Holders that keep their own engine choices drop the ones not listed: not while the user's
    // engines were never read.
    if (m_ownEnginesRead)
        Q_EMIT enginesFetched();
}

QCoro::Task<> EnginesProvider::retryFetchEngines()
{
    // If a fetch is already running, this waits for it and its queued round, so the store error
    // read below belongs to a finished fetch.
    auto fetching = fetchEngines();
    co_await std::move(fetching);
    // An empty list without an error has no message; an empty toast would say nothing.
    if ((m_hasError || m_engines.isEmpty()) && !m_errorMessage.isEmpty() && Notifier::current())
        Notifier::current()->showToast(m_errorMessage);
    else if (!m_storeError.isEmpty())
        Notifier::toast(u"加载翻译引擎失败: "_s + m_storeError);
}

// Brings the stored switches in line with the current list. It runs detached after a fetch, so
// callers of fetchEngines() may resume before the switches are up to date.
QCoro::Task<> EnginesProvider::checkStatus()
{
    // With no engines listed, the stored switches are left alone instead of being overwritten by
    // an empty map.
    if (m_engines.isEmpty())
        co_return;
    auto reading = m_settings.getEngineStates();
    const std::optional<QMap<QString, bool>> read = co_await std::move(reading);
    const QMap<QString, bool> stored = read.value_or(QMap<QString, bool>());
    m_states = stored;
    // Checked again because another fetch may have replaced the list during the await.
    if (m_engines.isEmpty()) {
        m_states.clear();
        Q_EMIT changed();
        co_return;
    }
    if (stored.isEmpty()) {
        // Defaults only: nothing is written until the user changes a switch.
        QMap<QString, bool> defaults;
        for (const Engine &engine : std::as_const(m_engines))
            defaults.insert(engine.id, isOnByDefault(engine));
        m_states = defaults;
        Q_EMIT changed();
        co_return;
    }
    // While the user's engines cannot be read, their stored switches are kept, not dropped.
    QMap<QString, bool> states = m_storeError.isEmpty() ? QMap<QString, bool>() : stored;
    // Starting from an empty map drops the switches of engines no longer listed. With stored {a:
    // on, gone: off} and the list a plus a new plain user engine b, the result is {a: on, b: off};
    // if the store was unreadable, gone: off is kept too.
    for (const Engine &engine : std::as_const(m_engines))
        states.insert(engine.id, stored.value(engine.id, isOnByDefault(engine)));
    m_states = states;
    auto readingModes = m_settings.getEngineCollapsedStates();
    const std::optional<QMap<QString, QString>> modes = co_await std::move(readingModes);
    m_collapsed = modes.value_or(QMap<QString, QString>());
    saveEngineStates();
}

QList<Engine> EnginesProvider::availableEngines() const
{
    // No switches loaded yet means no filtering. Likewise, an engine missing from a filled map
    // counts as on until the check gives it an entry.
    if (m_states.isEmpty())
        return m_engines;
    QList<Engine> available;
    for (const Engine &engine : m_engines) {
        if (m_states.value(engine.id, true))
            available.append(engine);
    }
    return available;
}

QList<Engine> EnginesProvider::availableEnginesWithCollapsedStates() const
{
    QList<Engine> available = availableEngines();
    if (m_collapsed.isEmpty())
        return available;
    available.removeIf([this](const Engine &engine) {
        return m_collapsed.value(engine.id, kModeNormal) != kModeNormal;
    });
    return available;
}

// Searches the whole list, so switched-off engines are included. A known model decides by its own
// flag; without one, a non-empty custom model is enough.
QList<Engine> EnginesProvider::availableEnginesWithPolishing() const
{
    QList<Engine> polishing;
    for (const Engine &engine : m_engines) {
        const bool can = engine.model ? engine.model->supportPolishing
                                      : engine.customModel && !engine.customModel->isEmpty();
        if (can)
            polishing.append(engine);
    }
    return polishing;
}

QList<Engine> EnginesProvider::availableEnginesWithImageRecognition() const
{
    QList<Engine> recognising;
    for (const Engine &engine : m_engines) {
        // The engine's own flag wins even when it is false: an engine set to false is left out
        // although its model supports recognition. Only an unset flag falls back to the model.
        const bool can = engine.supportImageRecognition
                ? *engine.supportImageRecognition
                : engine.model && engine.model->supportImageRecognition;
        if (can)
            recognising.append(engine);
    }
    return recognising;
}

// Memory changes first and the save runs detached, so listeners of changed() see the new switch
// without waiting for the write.
void EnginesProvider::updateLocalEngineStates(const Engine &engine, bool enabled)
{
    m_states.insert(engine.id, enabled);
    saveEngineStates();
    Q_EMIT changed();
}

void EnginesProvider::updateLocalEngineCollapsedStates(const Engine &engine, const QString &mode)
{
    m_collapsed.insert(engine.id, mode);
    // Closing an engine also switches it off. Choosing another mode later does not switch it on
    // again; that takes updateLocalEngineStates().
    if (mode == kModeClosed) {
        m_states.insert(engine.id, false);
        saveEngineStates();
    }
    core::detach(m_settings.saveEngineCollapsedStates(m_collapsed)); // the store lives until exit
    Q_EMIT changed();
}

void EnginesProvider::saveEngineStates()
{
    core::detach(m_settings.saveEngineStates(m_states)); // the store lives until exit
}

// Searches the list in memory, switched-off engines included, and returns a copy that a later
// fetch does not change.
Result<Engine> EnginesProvider::getEngine(const QString &id) const
{
    const auto it = std::ranges::find(m_engines, id, &Engine::id);
    if (it == m_engines.end())
        return fail(ErrorKind::Failed, u"Engine not found: "_s + id);
    return *it;
}

// Reduces the result to an id or nothing; callers needing the reason of a failure use
// tryCreateLocalEngine().
QCoro::Task<std::optional<QString>> EnginesProvider::createLocalEngine(NewLocalEngine input)
{
    auto creating = tryCreateLocalEngine(std::move(input));
    const Result<QString> created = co_await std::move(creating);
    co_return created ? std::optional<QString>(*created) : std::nullopt;
}

QCoro::Task<Result<QString>> EnginesProvider::tryCreateLocalEngine(NewLocalEngine input)
{
    Engine engine;
    // This id, not the number returned by the insert, identifies the engine in the list and is
    // what the caller gets back.
    engine.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    engine.name = input.name;
    engine.isAvailable = true;
    engine.isActive = true;
    engine.type = input.company ? input.company->companyCode : QString();
    engine.version = 0;
    engine.icon = input.company ? input.company->icon : QString();
    engine.model = input.model;
    engine.company = input.company;
    // False for overrides as well; isBuiltInOverride alone makes them replace a built-in engine
    // and start on.
    engine.isBuiltIn = false;
    engine.isBuiltInOverride = input.isBuiltInOverride;
    engine.customModel = input.customModel;
    engine.supportImageRecognition = input.supportImageRecognition;
    engine.appId = input.appId;
    engine.apiKey = input.apiKey;
    engine.secretKey = input.secretKey;
    engine.supportLearningMode = input.supportLearningMode;
    // A given address wins, even an empty one; then the company's address; without a company it
    // stays unset.
    engine.baseUrl = input.baseUrl ? input.baseUrl
            : input.company        ? std::optional<QString>(input.company->baseUrl)
                                   : std::nullopt;

    auto inserting = m_store.insertEngine(m_store.fromEngineModel(engine, input.isBuiltInOverride));
    const Result<qint64> inserted = co_await std::move(inserting);
    if (!inserted)
        co_return inserted.error();
    // Awaited before returning, so the caller can look the new id up once the store has been
    // reread.
    auto fetching = fetchEngines();
    co_await std::move(fetching);
    co_return engine.id;
}

QCoro::Task<bool> EnginesProvider::updateLocalEngine(QString id, LocalEngineChanges changes)
{
    auto updating = tryUpdateLocalEngine(std::move(id), std::move(changes));
    const Result<void> updated = co_await std::move(updating);
    co_return updated.has_value();
}

QCoro::Task<Result<void>> EnginesProvider::tryUpdateLocalEngine(QString id,
                                                                LocalEngineChanges changes)
{
    PrivateEnginesCompanion row;
    row.name = changes.name;
    // A credential not given keeps its stored value; it cannot be cleared here.
    if (changes.appId)
        row.appId = changes.appId;
    if (changes.apiKey)
        row.apiKey = changes.apiKey;
    if (changes.secretKey)
        row.secretKey = changes.secretKey;
    if (changes.customModel)
        row.customModel = changes.customModel;
    if (changes.baseUrl)
        row.baseUrl = changes.baseUrl;
    if (changes.supportImageRecognition)
        row.supportImageRecognition = changes.supportImageRecognition;
    // Stamped on every update, even when only the name is given.
    row.updatedAt = m_clock.now();

    auto updating = m_store.updateEngine(id, row);
    const Result<int> updated = co_await std::move(updating);
    if (!updated)
        co_return updated.error();
    auto fetching = fetchEngines();
    co_await std::move(fetching);
    co_return {};
}

QCoro::Task<bool> EnginesProvider::deleteLocalEngine(QString id)
{
    auto deleting = m_store.deleteEngine(id);
    const Result<void> deleted = co_await std::move(deleting);
    if (!deleted)
        co_return false;
    // Deleting an override brings its built-in engine back, because the merge no longer finds a
    // pair to hide.
    auto fetching = fetchEngines();
    co_await std::move(fetching);
    co_return true;
}
