/*
 * Each run opens one stream per engine, and the streams' callbacks fill maps keyed by engine id,
 * which the page reads after a signal. handlePolish and handleExplain wipe the old state, pick the
 * engines and call the matching start method; from there items go to the take methods, errors to
 * the fail methods and the end to the end methods, which may add the answer to the history and
 * then drop the stream. m_streams owns the streams, so removing an entry also silences its
 * callbacks, and a full run relies on that before it cancels the old requests. The on/off
 * switches, display modes and last style come from the setting store through loadLocalSettings, at
 * construction and again after each engine fetch.
 */
#include "providers/polish_manager_provider.h"

#include "core/detach.h"
#include "core/json.h"
#include "core/notifier.h"
#include "core/print.h"
#include "db/setting_db.h"
#include "desktop/helper.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "services/ai_translate_service.h"
#include "services/protocol/raw_content.h"
#include "services/service_provider.h"
#include "services/translation_service.h"

#include <QDebug>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;
using core::print;

namespace {

QString modelNameOf(const Engine &engine)
{
    return models::shownModelName(engine);
}

// A history addition nobody waits for: whatever escapes it is printed, never shown.
QCoro::Task<> handOver(QCoro::Task<> adding, QString failureMessage)
{
    try {
        // The task and the message are parameters taken by value, so they live in this coroutine's
        // frame after endPolish or endExplain has returned. Awaiting inside the try is what brings
        // an exception thrown later by the addition back to these handlers.
        co_await std::move(adding);
    } catch (const std::exception &error) {
        print(failureMessage + QString::fromUtf8(error.what()));
    } catch (...) {
        print(failureMessage + u"unknown error"_s);
    }
}

} // namespace

PolishManagerProvider::PolishManagerProvider(ServiceProvider &services, EnginesProvider &engines,
                                             SettingProvider &settings, SettingDb &settingDb,
                                             PromptService &prompts, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_engines(engines)
    , m_settings(settings)
    , m_settingDb(settingDb)
    , m_ai(std::make_unique<AiTranslateService>(prompts))
{
    s_instance = this;
    // Every new engine list is matched against the stored switches again.
    connect(&m_engines, &EnginesProvider::enginesFetched, this,
            [this] { core::detach(loadLocalSettings()); });
    core::detach(loadLocalSettings()); // this object lives until exit
}

PolishManagerProvider::~PolishManagerProvider()
{
    // The streams go before the client that feeds some of them.
    m_streams.clear();
    // A newer instance may have taken over the pointer in its constructor; then it must stay as it
    // is.
    if (s_instance == this)
        s_instance = nullptr;
}

PolishManagerProvider &PolishManagerProvider::instance()
{
    Q_ASSERT_X(s_instance, "PolishManagerProvider", "created by the root");
    return *s_instance;
}

void PolishManagerProvider::notify(const QString &engineId)
{
    // Callers write the maps first, because directly connected listeners read them during the
    // emit.
    Q_EMIT resultChanged(engineId);
    Q_EMIT changed();
}

bool PolishManagerProvider::hasLetter(const QString &text)
{
    // Going through UCS-4 joins surrogate pairs, so a letter outside the basic plane counts too;
    // testing single QChars would miss it.
    for (const char32_t codePoint : text.toUcs4()) {
        if (QChar::isLetter(codePoint))
            return true;
    }
    return false;
}

// Decides by counting Chinese characters and ASCII letters in the trimmed text. "你好" fails with
// two characters and "你好吗" passes with three; "Hi你好" fails because 2 + 2 is below 5; "hello" fails
// as a single word, while "hello world" passes. Trimming comes first, so a trailing space cannot
// make one word look like two.
bool PolishManagerProvider::checkPolishTextIsValid(const QString &text)
{
    const QString trimmed = Helper::trimmed(text);
    if (trimmed.isEmpty() || Helper::isNumber(trimmed))
        return false;
    int chinese = 0;
    int latin = 0;
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        // The range U+4E00 to U+9FFF is tested on single UTF-16 units, so ideographs outside it,
        // accented letters and other scripts add to neither count. A text made only of those is
        // refused by the check below the loop.
        if (u >= 0x4E00 && u <= 0x9FFF)
            ++chinese;
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            ++latin;
    }
    if (chinese == 0 && latin == 0)
        return false;
    if (latin == 0 && chinese <= 2)
        return false;
    if (chinese > 0 && latin > 0 && chinese + latin < 5)
        return false;
    if (latin > 0 && chinese == 0 && !trimmed.contains(u' '))
        return false; // a single word
    return true;
}

// Looser than the polish check: a single word or a single Chinese character is enough, as long as
// some letter remains after trimming. The length limit is not tested here but in handleExplain.
bool PolishManagerProvider::checkExplainTextIsValid(const QString &text)
{
    const QString trimmed = Helper::trimmed(text);
    return !trimmed.isEmpty() && hasLetter(trimmed);
}

QList<Engine> PolishManagerProvider::enabledPolishEngines() const
{
    QList<Engine> enabled;
    for (const Engine &engine : m_engines.availableEnginesWithPolishing()) {
        // An engine without a stored switch counts as on, so engines are usable before
        // loadLocalSettings has filled the map. An engine record without a model passes the next
        // test as well; only a model that says it cannot polish is left out.
        if (!m_engineStates.value(engine.id, true))
            continue;
        if (engine.model && !engine.model->supportPolishing)
            continue;
        enabled.append(engine);
    }
    return enabled;
}

std::optional<Engine> PolishManagerProvider::currentEngine(const QString &engineId) const
{
    Result<Engine> engine = m_engines.getEngine(engineId);
    if (!engine)
        return std::nullopt;
    // The result is moved from because it is a local copy; the error of a failed lookup is
    // dropped, and callers just see an empty optional.
    return std::move(engine).value();
}

QList<Engine> PolishManagerProvider::enabledPolishEnginesWithCollapsedStates() const
{
    QList<Engine> shown = enabledPolishEngines();
    shown.removeIf([this](const Engine &engine) {
        // An engine with no stored display mode falls back to kModeShown and stays in the list;
        // any other stored value takes it out of full runs.
        return m_collapsedStates.value(engine.id, kModeShown) != kModeShown;
    });
    return shown;
}

// A real change of mode wipes the answers and flags of all engines, even when handlePolish was
// called for one engine only. With the same mode nothing happens and no signal goes out, which is
// why the handlers call resetResults themselves first.
void PolishManagerProvider::setMainMode(MainMode mode)
{
    if (mode == m_mainMode)
        return;
    m_mainMode = mode;
    m_polishResults.clear();
    m_explainResults.clear();
    m_loading.clear();
    m_completed.clear();
    Q_EMIT changed();
}

void PolishManagerProvider::setPolishMode(PolishMode mode)
{
    if (mode == m_polishMode)
        return;
    m_polishMode = mode;
    core::detach(m_settingDb.saveLastPolishMode(models::value(mode))); // the store lives until exit
    Q_EMIT changed();
}

void PolishManagerProvider::setInputText(const QString &text)
{
    if (text != m_inputText)
        m_inputText = text;
}

// For one engine the entries are overwritten with "no answer yet" and false, so its keys remain
// and the other engines keep theirs. Without an engine all four maps are emptied. Streams are not
// touched here; the caller deals with them.
void PolishManagerProvider::resetResults(const std::optional<Engine> &engine)
{
    if (engine) {
        m_polishResults.insert(engine->id, std::nullopt);
        m_explainResults.insert(engine->id, std::nullopt);
        m_loading.insert(engine->id, false);
        m_completed.insert(engine->id, false);
        notify(engine->id);
        return;
    }
    m_polishResults.clear();
    m_explainResults.clear();
    m_loading.clear();
    m_completed.clear();
    Q_EMIT changed();
}

void PolishManagerProvider::cancelRunning()
{
    // Both clients are cancelled whatever the current setting is, since direct mode may have been
    // switched after the running requests were started.
    m_services.translationService().cancelCurrentRequest();
    m_ai->cancelCurrentRequest();
}

void PolishManagerProvider::cancelAndReset()
{
    // Cleared before the cancelling, so an item that still arrives is turned away by takePolish or
    // takeExplain.
    m_pageActive = false;
    // The streams stay: their ends still set the flags and store finished answers.
    cancelRunning();
    m_loading.clear();
}

// Polishes with one engine or, without one, with the engines that are switched on and shown. A
// single-engine call neither cancels the others nor raises m_runCounter; its own earlier stream is
// replaced in keepStream. It also skips the switch and display mode filters, so a collapsed engine
// can be asked on its own.
void PolishManagerProvider::handlePolish(const QString &text, const std::optional<Engine> &engine)
{
    if (Helper::trimmed(text).isEmpty() || !hasLetter(text))
        return;
    resetResults(engine);
    setMainMode(MainMode::Polish);
    m_inputText = text;
    Q_EMIT changed();
    // Has to come before the streams start: after cancelAndReset the flag is false, and takePolish
    // would drop the answers.
    onPageActivated();

    if (!engine) {
        // The earlier run's streams end without a word, so that none of them touches the flags
        // of the run that replaces it.
        m_streams.clear();
        cancelRunning();
        m_loading.clear();
        ++m_runCounter;
        Q_EMIT changed();
    }

    const QList<Engine> engines =
            engine ? QList<Engine>{*engine} : enabledPolishEnginesWithCollapsedStates();
    if (engines.isEmpty()) {
        Notifier::toast(u"没有启用的润色引擎"_s);
        return;
    }
    for (const Engine &each : engines) {
        // Set before the start, because the stream's callbacks write false; setting true
        // afterwards could overwrite an end that had already come.
        m_loading.insert(each.id, true);
        notify(each.id);
        startPolish(each);
    }
}

void PolishManagerProvider::handleExplain(const QString &text)
{
    const QString trimmed = Helper::trimmed(text);
    if (trimmed.isEmpty() || !hasLetter(text))
        return;
    // Measured on the trimmed text: 200 units pass and 201 are refused. Refusing before
    // resetResults leaves the previous answers on the page. The untrimmed text is what gets stored
    // and sent.
    if (trimmed.size() > kMaxExplainLength) {
        Notifier::toast(u"解释的文本不能超过 "_s + QString::number(kMaxExplainLength)
                                + u" 个字符，当前 "_s + QString::number(trimmed.size())
                                + u" 个字符"_s,
                        kTooLongToastDuration);
        return;
    }
    resetResults();
    setMainMode(MainMode::Explain);
    m_inputText = text;
    onPageActivated();

    // As in handlePolish, the old streams are destroyed before the requests are cancelled, so no
    // late end can clear a flag of the new run.
    m_streams.clear();
    cancelRunning();
    m_loading.clear();
    ++m_runCounter;
    Q_EMIT changed();

    const QList<Engine> engines = enabledPolishEnginesWithCollapsedStates();
    if (engines.isEmpty()) {
        Notifier::toast(u"没有启用的引擎"_s);
        return;
    }
    for (const Engine &each : engines) {
        m_loading.insert(each.id, true);
        notify(each.id);
        startExplain(each);
    }
}

void PolishManagerProvider::keepStream(const QString &engineId,
                                       std::unique_ptr<EngineStream> stream)
{
    // The first run of an engine creates the slot. Later the assignment destroys the previous
    // stream, and its connections go with it.
    m_streams[engineId] = std::move(stream);
}

void PolishManagerProvider::dropStream(const QString &engineId, EngineStream *stream)
{
    // The pointer is compared as well as the id, so that the end of a stream which has since been
    // replaced cannot remove its successor.
    const auto it = m_streams.find(engineId);
    if (it == m_streams.end() || it->second.get() != stream)
        return;
    // It may be inside its own signal right now.
    it->second.release()->deleteLater();
    m_streams.erase(it);
}

// Both sources yield the same stream type here, so the wiring below is shared; they differ in how
// the style is passed, as a prompt key to the direct client and as a number to the service.
void PolishManagerProvider::startPolish(const Engine &engine)
{
    std::unique_ptr<ResultStream<PolishResult>> stream;
    if (m_settings.useClientDirectMode()) {
        print(u"🚀 使用客户端直连模式 - 润色"_s);
        stream = m_ai->polish(engine, models::promptKey(m_polishMode), m_inputText);
    } else {
        print(u"🌐 使用服务器端润色"_s);
        stream = m_services.translationService().polishWithEngineStream(
                engine, models::value(m_polishMode), m_inputText);
    }
    // Taken before ownership moves to m_streams in keepStream. The callbacks may hold this bare
    // pointer because they belong to the stream itself or are cut when it is destroyed.
    ResultStream<PolishResult> *raw = stream.get();
    const QString id = engine.id;
    raw->onItem([this, id](const PolishResult &result) { takePolish(id, result); });
    connect(raw, &EngineStream::failed, this,
            [this, engine](const Error &error) { failPolish(engine, error.message); });
    connect(raw, &EngineStream::finished, this, [this, engine, raw] { endPolish(engine, raw); });
    keepStream(id, std::move(stream));
}

// The two sources differ more than for polishing: the direct client sends raw JSON events that
// must be gathered and converted here, while the service stream already carries finished
// ExplainResult items.
void PolishManagerProvider::startExplain(const Engine &engine)
{
    const QString id = engine.id;
    if (m_settings.useClientDirectMode()) {
        print(u"🚀 使用客户端直连模式 - 解析"_s);
        std::unique_ptr<ResultStream<Json>> stream = m_ai->explain(engine, m_inputText);
        ResultStream<Json> *raw = stream.get();
        // The text gathered so far is shared by the item and the finish callbacks and lives as
        // long as either of them. Being made per stream, it starts empty for each run.
        auto text = std::make_shared<QString>();
        raw->onItem([this, engine, raw, text](const Json &event) {
            bool endStream = false;
            const std::optional<ExplainResult> result =
                    convertAiStreamToExplainResult(event, *text, endStream);
            if (result)
                takeExplain(engine.id, *result);
            if (endStream) {
                // An error event ends the run from within the item callback. dropStream defers the
                // deletion, so this callback and its captures stay valid until it returns.
                raw->stop();
                endExplain(engine, raw);
            }
        });
        connect(raw, &EngineStream::failed, this,
                [this, engine](const Error &error) { failExplain(engine, error.message); });
        connect(raw, &EngineStream::finished, this, [this, engine, raw, text] {
            // An answer that never read as an explanation fails with what it said.
            if (!text->isEmpty() && !raw_content::isExplanation(raw_content::explainResult(*text)))
                takeExplain(engine.id, raw_content::unreadableExplanation(*text));
            endExplain(engine, raw);
        });
        keepStream(id, std::move(stream));
        return;
    }
    print(u"🌐 使用服务器端解析"_s);
    std::unique_ptr<ResultStream<ExplainResult>> stream =
            m_services.translationService().explainWithEngineStream(engine, m_inputText);
    ResultStream<ExplainResult> *raw = stream.get();
    raw->onItem([this, id](const ExplainResult &result) { takeExplain(id, result); });
    connect(raw, &EngineStream::failed, this,
            [this, engine](const Error &error) { failExplain(engine, error.message); });
    connect(raw, &EngineStream::finished, this, [this, engine, raw] { endExplain(engine, raw); });
    keepStream(id, std::move(stream));
}

void PolishManagerProvider::takePolish(const QString &engineId, const PolishResult &result)
{
    // Items arriving after the page was left are dropped, so the map keeps what it held before. A
    // non-partial item stops the running flag early, but the completed flag waits for endPolish.
    if (!m_pageActive)
        return;
    m_polishResults.insert(engineId, result);
    if (!result.isPartial)
        m_loading.insert(engineId, false);
    notify(engineId);
}

void PolishManagerProvider::takeExplain(const QString &engineId, const ExplainResult &result)
{
    if (!m_pageActive)
        return;
    m_explainResults.insert(engineId, result);
    if (!result.isPartial)
        m_loading.insert(engineId, false);
    notify(engineId);
}

void PolishManagerProvider::failPolish(const Engine &engine, const QString &message)
{
    // Unlike takePolish, this does not ask whether the page is active. The new record replaces
    // partial text, and its errorCode keeps endPolish from adding the answer to the history.
    m_loading.insert(engine.id, false);
    m_polishResults.insert(engine.id,
                           PolishResult{.errorCode = -1, .errorMsg = u"润色出错: "_s + message});
    m_completed.insert(engine.id, true);
    notify(engine.id);
}

void PolishManagerProvider::failExplain(const Engine &engine, const QString &message)
{
    m_loading.insert(engine.id, false);
    m_explainResults.insert(engine.id,
                            ExplainResult{.errorCode = -1, .errorMsg = u"解析出错: "_s + message});
    // The stream is left in m_streams here; dropping it is up to endExplain.
    m_completed.insert(engine.id, true);
    notify(engine.id);
}

void PolishManagerProvider::endPolish(const Engine &engine, EngineStream *stream)
{
    m_loading.insert(engine.id, false);
    m_completed.insert(engine.id, true);
    const std::optional<PolishResult> result = m_polishResults.value(engine.id);
    // Stored only if there is an answer, without an error code, with some text, and the root has
    // wired a history function; calling an empty std::function would throw. value() gives an empty
    // optional for an engine without an entry.
    if (result && !result->errorCode && !result->text.isEmpty() && m_history.addPolishResult) {
        core::detach(handOver(
                m_history.addPolishResult(engine.id, engine.name, models::value(m_polishMode),
                                          modelNameOf(engine), m_inputText, result->text),
                u"❌ 添加润色历史失败: "_s));
    }
    dropStream(engine.id, stream);
    notify(engine.id);
}

void PolishManagerProvider::endExplain(const Engine &engine, EngineStream *stream)
{
    m_loading.insert(engine.id, false);
    m_completed.insert(engine.id, true);
    const std::optional<ExplainResult> result = m_explainResults.value(engine.id);
    if (result && !result->errorCode && !result->explanation.isEmpty()
        && m_history.addExplainResult) {
        // The order must match PolishHistoryHandOver exactly: several neighbours share a type, so
        // swapping context with detailedAnalysis, or engineId with engineName, would still
        // compile.
        core::detach(handOver(
                m_history.addExplainResult(result->context, result->detailedAnalysis, engine.id,
                                           engine.name, result->explanation, result->keyPoints,
                                           modelNameOf(engine), m_inputText, result->phonetic),
                u"❌ 添加解析历史失败: "_s));
    }
    dropStream(engine.id, stream);
    notify(engine.id);
}

std::optional<Json> PolishManagerProvider::extractExplainResultFromRawContent(const QString &raw)
{
    // The text is tried as it stands first, and only then in the form completeStreamingJson gives
    // it. Both attempts insist on an object, so a text that parses as a bare number or an array is
    // not taken for an explanation.
    if (std::optional<Json> whole = json::parse(raw); whole && whole->is_object())
        return whole;
    if (std::optional<Json> completed = json::parse(TranslationService::completeStreamingJson(raw));
        completed && completed->is_object())
        return completed;
    return std::nullopt;
}

// Each event adds to the text, and the whole text is parsed again, since a single piece is rarely
// valid JSON by itself. An empty return means there is nothing to show yet and leaves the earlier
// result in place.
std::optional<ExplainResult>
PolishManagerProvider::convertAiStreamToExplainResult(const Json &event, QString &text,
                                                      bool &endStream)
{
    endStream = false;
    if (!event.is_object()) {
        const QString failure = u"the event is not an object"_s;
        print(u"❌ 解析解释 AI 响应失败: "_s + failure);
        return ExplainResult{.errorCode = -1, .errorMsg = u"解析响应失败: "_s + failure};
    }
    if (const Json *error = json::nonNull(event, "error")) {
        endStream = true;
        // An explanation cut off or broken off keeps what came of it beside the reason.
        ExplainResult failed;
        if (const std::optional<Json> object = extractExplainResultFromRawContent(text)) {
            if (Result<ExplainResult> built = ExplainResult::fromJson(*object))
                failed = std::move(built).value();
        }
        failed.errorCode = -1;
        failed.errorMsg = error->is_string() ? json::toQString(*error) : json::dump(*error);
        // Non-partial, so that takeExplain turns off the running flag.
        failed.isPartial = false;
        return failed;
    }
    // A replacement gives the whole text: thinking was told apart late.
    const bool replaces = json::boolean(event, "replace").value_or(false);
    // With "ab" gathered, a piece "cd" gives "abcd", or just "cd" when replace is set. An empty
    // piece is ignored unless it replaces, in which case it clears the text.
    if (const std::optional<QString> piece = json::string(event, "text");
        piece && (!piece->isEmpty() || replaces))
        text = replaces ? *piece : text + *piece;
    const std::optional<Json> object = extractExplainResultFromRawContent(text);
    if (!object)
        return std::nullopt;
    Result<ExplainResult> built = ExplainResult::fromJson(*object);
    if (!built) {
        print(u"📝 JSON 未完整，继续累积..."_s);
        // The object parses but cannot be built into a result yet, so a partial placeholder is
        // shown and the next event tries again.
        return ExplainResult{.explanation = u"正在解析中..."_s, .isPartial = true};
    }
    ExplainResult result = std::move(built).value();
    // The object was written by the model, so error fields inside it must not mark the answer as
    // failed; endExplain would then keep it out of the history.
    result.errorCode.reset();
    result.errorMsg.reset();
    // An event that does not say counts as partial, which leaves the running flag on until a later
    // event or endExplain clears it.
    result.isPartial = json::boolean(event, "isPartial").value_or(true);
    return result;
}

// Reads switches and style, matches the switches against the present engines, then reads the
// display modes. The object may vanish during any await, so self is tested after each one before a
// member is touched.
QCoro::Task<> PolishManagerProvider::loadLocalSettings()
{
    // A load started by an engine reload may outlive a short-lived holder (tests).
    QPointer<PolishManagerProvider> self(this);
    auto readingStates = m_settingDb.getPolishEngineStates();
    // A failed read looks the same as nothing stored, so it leads to the defaults branch, which
    // writes nothing over the stored switches.
    const QMap<QString, bool> stored =
            (co_await std::move(readingStates)).value_or(QMap<QString, bool>());
    if (!self)
        co_return;
    auto readingMode = m_settingDb.getLastPolishMode();
    const std::optional<int> mode = co_await std::move(readingMode);
    if (!self)
        co_return;
    if (mode) {
        // A number that matches no known style leaves the current one.
        if (const std::optional<PolishMode> known = models::polishModeFromValue(*mode))
            m_polishMode = *known;
    }

    // Asked for after the awaits, so the list is the one in force now and not the one from when
    // the load began.
    const QList<Engine> engines = m_engines.availableEnginesWithPolishing();
    if (engines.isEmpty()) {
        m_engineStates.clear();
    } else if (stored.isEmpty()) {
        // Defaults only: nothing is written, and display modes wait for stored switches.
        QMap<QString, bool> defaults;
        for (const Engine &engine : engines)
            defaults.insert(engine.id, EnginesProvider::isOnByDefault(engine));
        m_engineStates = defaults;
    } else {
        // Rebuilt from the present engines: with a=false and b=true stored and engines a and c
        // available, the map becomes a=false plus c at its default. The entry of b is gone from
        // the map that is then saved.
        QMap<QString, bool> states;
        for (const Engine &engine : engines)
            states.insert(engine.id,
                          stored.value(engine.id, EnginesProvider::isOnByDefault(engine)));
        m_engineStates = states;
        auto saving = m_settingDb.savePolishEngineStates(states);
        co_await std::move(saving);
        if (!self)
            co_return;
        auto readingModes = m_settingDb.getPolishEngineCollapsedStates();
        const auto modes = co_await std::move(readingModes);
        if (!self)
            co_return;
        m_collapsedStates = modes.value_or(QMap<QString, QString>());
    }
    Q_EMIT changed();
}

void PolishManagerProvider::updateLocalPolishEngineState(const Engine &engine, bool enabled)
{
    m_engineStates.insert(engine.id, enabled);
    // The whole map is written each time, not just the changed entry.
    core::detach(m_settingDb.savePolishEngineStates(m_engineStates)); // the store lives until exit
    notify(engine.id);
}

void PolishManagerProvider::updateLocalPolishEngineCollapsedState(const Engine &engine,
                                                                  const QString &mode)
{
    // Affects full runs only through enabledPolishEnginesWithCollapsedStates; a stream already
    // running for this engine goes on.
    m_collapsedStates.insert(engine.id, mode);
    core::detach(m_settingDb.savePolishEngineCollapsedStates(m_collapsedStates));
    notify(engine.id);
}
