/*
 * Translates a text with one or several engines and keeps what the page shows: results, loading
 * states and languages. A request is tidied, validated and cleared of old answers, then its
 * language is detected, and each engine is started on the plain or the learning road. An image
 * first goes through the recognizer and then takes the same path. Each engine's request is a
 * numbered run, and callbacks carrying a number that is no longer current are dropped, which is
 * how restarts and cancellations silence old streams. Starting needs an active page, and answers
 * that arrive after the page was left are not stored.
 */
#include "providers/translate_manager_provider.h"

#include "core/detach.h"
#include "core/json.h"
#include "core/print.h"
#include "db/setting_db.h"
#include "desktop/helper.h"
#include "models/language_data.h"
#include "providers/engines_provider.h"
#include "services/engine_stream.h"

#include <QDebug>
#include <QRegularExpression>
#include <qcorotimer.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using core::print;

namespace {

// ASCII only, unlike QChar::isUpper, so an accented capital does not start a new word in tidyText.
bool isAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isAsciiLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

// Covers the basic CJK ideograph block and Extension A. It looks at single UTF-16 units, so
// ideographs stored as surrogate pairs are not counted.
bool isHan(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF);
}

QString modelName(const Engine &engine)
{
    return models::shownModelName(engine);
}

// Awaits a history hand-over that nobody waits for and prints its failure.
QCoro::Task<> finishSave(QCoro::Task<Result<void>> saving, QString failureLine)
{
    const Result<void> saved = co_await std::move(saving);
    if (!saved)
        print(failureLine + saved.error().message);
}

} // namespace

// The learning-mode settings load in the background. A translation started before they arrive uses
// the initial switch values.
TranslateManagerProvider::TranslateManagerProvider(
        ServiceProvider &services, EnginesProvider &engines, SettingProvider &settings,
        SettingDb &settingDb, PromptService &prompts, TranslationHistorySink history,
        ImageTextRecognizer recognizer, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_engines(engines)
    , m_settingDb(settingDb)
    , m_history(std::move(history))
    , m_recognizer(std::move(recognizer))
    , m_clock(clock)
    , m_roads(services, settings, prompts)
    , m_lastUpdateTime(clock.nowMs())
{
    s_instance = this;
    core::detach(loadLearningModeSettings()); // this object lives until exit
}

TranslateManagerProvider::~TranslateManagerProvider()
{
    // The streams are stopped before the map is cleared, because clearing it destroys the streams
    // it owns.
    for (auto &[id, run] : m_runs) {
        if (run.stream)
            run.stream->stop();
    }
    m_runs.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

TranslateManagerProvider &TranslateManagerProvider::instance()
{
    Q_ASSERT_X(s_instance, "TranslateManagerProvider", "created by the root of the interface");
    return *s_instance;
}

// Emits nothing, unlike the setters below.
void TranslateManagerProvider::setInputText(const QString &text)
{
    m_inputText = text;
}

void TranslateManagerProvider::setSourceLanguage(OptionalLanguage language)
{
    m_sourceLanguage = std::move(language);
    Q_EMIT changed();
}

void TranslateManagerProvider::setTargetLanguage(OptionalLanguage language)
{
    m_targetLanguage = std::move(language);
    Q_EMIT changed();
}

void TranslateManagerProvider::setImageOrcDone(bool done)
{
    m_imageOrcDone = done;
    Q_EMIT changed();
}

// With nothing stored both flags stay as they are and no signal is sent. In a stored object the
// two keys fall back separately, the first to false and the second to true.
QCoro::Task<> TranslateManagerProvider::loadLearningModeSettings()
{
    auto reading = m_settingDb.getLearningModeSettings();
    const std::optional<Json> stored = co_await std::move(reading);
    if (!stored)
        co_return; // switchEnabled keeps its initial true
    if (!stored->is_object()) {
        print(u"加载学习模式设置失败: "_s + u"not an object"_s);
        m_switchEnabled = true;
        co_return;
    }
    m_enabled = json::boolean(*stored, "enabled").value_or(false);
    m_switchEnabled = json::boolean(*stored, "switchEnabled").value_or(true);
    Q_EMIT changed();
}

// Writes both flags together, so changing the switch also writes back the other flag as it was
// loaded.
void TranslateManagerProvider::saveLearningModeSettings()
{
    // The settings store lives until exit.
    core::detach(m_settingDb.saveLearningModeSettings(
            Json{{"enabled", m_enabled}, {"switchEnabled", m_switchEnabled}}));
}

// Takes effect with the next handleTranslate, which decides the mode once per request.
void TranslateManagerProvider::setLearningModeSwitchEnabled(bool enabled)
{
    m_switchEnabled = enabled;
    saveLearningModeSettings();
    Q_EMIT changed();
}

// One letter of any script is enough: "a1" passes, while "123 !?" is refused.
bool TranslateManagerProvider::checkTranslateTextIsValid(const QString &text)
{
    static const QRegularExpression letter(u"[\\p{L}]"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    return text.contains(letter);
}

// Splits joined-up identifiers into words: "getHTTPResponse" becomes "get HTTP Response". Text
// that already has a space, or has no ASCII capital, is returned unchanged.
QString TranslateManagerProvider::tidyText(const QString &text)
{
    if (text.isEmpty() || text.contains(u' ')
        || std::ranges::none_of(text, [](QChar c) { return isAsciiUpper(c); }))
        return text;
    if (text.size() < 2)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    out += text[0];
    for (qsizetype k = 1; k < text.size(); ++k) {
        const QChar c = text[k];
        const QChar before = text[k - 1];
        // A capital starts a word after a small letter, or as the last capital of a run when a
        // small letter follows. In "HTTPResponse" the R qualifies by the second rule and the P
        // does not. A capital after a digit is not split off.
        const bool split = isAsciiUpper(c)
                && (isAsciiLower(before)
                    || (isAsciiUpper(before) && k + 1 < text.size() && isAsciiLower(text[k + 1])));
        if (split)
            out += u' ';
        out += c;
    }
    return out;
}

// Decides whether the text looks like a word or short phrase to study instead of a sentence to
// translate. The tests on the text run first and each can only refuse; the engine is asked last.
bool TranslateManagerProvider::shouldUseLearningMode(const QString &text,
                                                     const std::optional<Engine> &engine) const
{
    if (!m_switchEnabled || text.isEmpty())
        return false;
    if (!checkTranslateTextIsValid(text))
        return false;
    const QString trimmed = Helper::trimmed(text);
    if (trimmed.size() > kMaxLearningModeLength)
        return false;
    static const QString sentenceEnds = u".!?。！？"_s;
    // The emptiness test protects back(), which must not be called on an empty string.
    if (!trimmed.isEmpty() && sentenceEnds.contains(trimmed.back()))
        return false;
    const qsizetype chinese = std::ranges::count_if(trimmed, isHan);
    // Doubling the count avoids a rounded division: 3 ideographs among 6 characters are exactly
    // half and do not count as Chinese text. Spaces and punctuation count towards the size.
    if (chinese * 2 > trimmed.size() && chinese > kMaxLearningModeChineseCharacters) {
        print(u"检测到中文文本且超过4个字（"_s + QString::number(chinese)
              + u"字），使用普通翻译模式"_s);
        return false;
    }
    static const QRegularExpression whiteSpace(u"\\s+"_s,
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = trimmed.split(whiteSpace, Qt::SkipEmptyParts);
    if (words.size() >= 4)
        return false;
    // Only three-word texts get here. "this is it" is refused for its function words, "machine
    // learning model" passes, and a two-word text such as "the cat" is not tested.
    if (words.size() > 2) {
        static const QStringList structural{u"is"_s,   u"are"_s,   u"was"_s,  u"were"_s,
                                            u"the"_s,  u"a"_s,     u"an"_s,   u"this"_s,
                                            u"that"_s, u"these"_s, u"those"_s};
        for (const QString &word : words) {
            // Lower case and without punctuation, so that "The" and "is," match the list too.
            QString bare;
            for (const QChar c : word.toLower()) {
                if (c.isLetterOrNumber() || c == u'_')
                    bare += c;
            }
            if (structural.contains(bare))
                return false;
        }
    }
    // A request to several engines is judged by its text alone; startLearning then sorts the
    // engines one by one.
    if (!engine)
        return true;
    // Looser than the test in startLearning: an engine that supports the mode passes here even if
    // its chosen model does not, and is sent down the plain road there.
    if (engine->supportLearningMode.value_or(false)
        || (engine->model && engine->model->supportLearningMode))
        return true;
    print(u"检测到单词但引擎不支持学习模式，使用普通翻译模式"_s);
    return false;
}

// Weighs likely languages by the scripts found in the text. The order of the tests matters, since
// scripts mix: "東京へ行く" has more ideographs than kana, yet one kana is enough to favour Japanese.
// The weights need not add up to 1.
QHash<QString, double> TranslateManagerProvider::languageHints(const QString &text)
{
    qsizetype han = 0;
    qsizetype kana = 0;
    qsizetype hangul = 0;
    qsizetype ascii = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isHan(c))
            ++han;
        else if (u >= 0x3040 && u <= 0x30FF)
            ++kana;
        else if (u >= 0xAC00 && u <= 0xD7AF)
            ++hangul;
        else if (isAsciiUpper(c) || isAsciiLower(c))
            ++ascii;
    }
    // Counts everything, spaces and digits included. In "iPhone手机壳套" 4 of 10 characters are
    // ideographs, more than 0.3, so Chinese wins although the 6 Latin letters would pass the test
    // after it. Empty text fails both comparisons and gets the default mix.
    const double length = double(text.size());
    if (kana > 0)
        return {{u"ja"_s, 0.9}, {u"zh-Hans"_s, 0.1}, {u"zh-Hant"_s, 0.1}, {u"en"_s, 0.1}};
    if (hangul > 0)
        return {{u"ko"_s, 0.9}, {u"en"_s, 0.1}};
    if (double(han) > 0.3 * length)
        return {{u"zh-Hans"_s, 0.8}, {u"zh-Hant"_s, 0.3}, {u"ja"_s, 0.1}, {u"en"_s, 0.2}};
    if (double(ascii) > 0.5 * length)
        return {{u"en"_s, 0.8}, {u"de"_s, 0.3}, {u"fr"_s, 0.3}, {u"es"_s, 0.3}};
    return {{u"en"_s, 0.5}, {u"zh-Hans"_s, 0.4}, {u"ja"_s, 0.3}};
}

// Detects the source and derives the target. A call with a run number leaves only a record; a
// second call with the same number takes that record over for the page and clears it, without
// another detection. A call without a number sets the page's languages directly.
QCoro::Task<> TranslateManagerProvider::detectLanguageMacOS(QString text,
                                                            std::optional<int> version)
{
    if (m_languageDetectingVersion && version && m_languageDetectingVersion->version == *version) {
        m_detectedSourceLanguage = m_languageDetectingVersion->sourceLanguage;
        m_detectedTargetLanguage = m_languageDetectingVersion->targetLanguage;
        m_languageDetectingVersion.reset();
        Q_EMIT changed();
        co_return;
    }
    auto detecting = Helper::detectLanguageMacOS(text, languageHints(text));
    const LanguageDetection detection = co_await std::move(detecting);
    QString code = detection.lang;
    // The Chinese variants are folded into one code, because the choice of the target below
    // compares with "zh" only.
    if (code == u"zh-tw"_s || code == u"zh-Hans"_s || code == u"zh-Hant"_s || code == u"zh-yue"_s)
        code = u"zh"_s;
    OptionalLanguage source = LanguageData::getLanguagesByISOCode(code);
    const bool chinese = source && source->isoCode() == u"zh"_s;
    // Chinese is translated into English and everything else into Chinese, including a code that
    // matched no language.
    OptionalLanguage target = LanguageData::getLanguagesByISOCode(chinese ? u"en" : u"zh");
    // Stores copies, as source and target may be moved into the page's members right after.
    m_languageDetectingVersion = LanguageDetectingVersion{version.value_or(0), source, target};
    // A run number marks the one-key action rating a text of its own (a selection it may hand to
    // the polish page): the page's languages stay those of the text it shows until that run's
    // record is taken.
    if (!version) {
        m_detectedSourceLanguage = std::move(source);
        m_detectedTargetLanguage = std::move(target);
    }
}

// Entry point for typed and recognised text. With an engine given, only that engine's card is
// redone; without one, everything running is cancelled and the available engines start afresh.
QCoro::Task<> TranslateManagerProvider::handleTranslate(QString text, std::optional<Engine> engine,
                                                        bool isImageTranslate)
{
    const QDateTime now = m_clock.now();
    // Measured from the last accepted call that had text. A call that comes too soon is dropped,
    // not queued.
    if (m_lastTranslateTime
        && m_lastTranslateTime->msecsTo(now) < qint64(kTranslateThrottle.count()))
        co_return;
    // handleImageTranslate sets this flag just before it calls here, so its own request must not
    // clear it.
    if (!isImageTranslate)
        setImageOrcDone(false);
    // A call without text (the page opened for typing) starts nothing, so it holds back nothing:
    // the user's first Enter comes well within the throttle.
    if (text.isEmpty())
        co_return;
    m_lastTranslateTime = now;

    const QString tidied = tidyText(text);
    QList<Engine> engines =
            engine ? QList<Engine>{*engine} : m_engines.availableEnginesWithCollapsedStates();
    // Engines are fetched only when none are known. The list above was read before the fetch and
    // has to be read again, unless the caller named its engine.
    if (m_engines.availableEngines().isEmpty()) {
        co_await m_engines.fetchEngines();
        if (!engine)
            engines = m_engines.availableEnginesWithCollapsedStates();
    }

    // Text without a letter is not sent anywhere: each chosen engine's card shows the error, and
    // the input text and languages stay as they were.
    if (!checkTranslateTextIsValid(tidied)) {
        if (!m_translationResults)
            m_translationResults.emplace();
        for (const Engine &each : engines) {
            m_translationResults->insert(each.id, errorResult(u"翻译出错: 输入不合法"_s));
            m_loadingStates.insert(each.id, false);
            Q_EMIT outputChanged(each.id);
        }
        Q_EMIT changed();
        co_return;
    }

    m_inputText = tidied;
    // The engine's running answer would land in the emptied card while the language is detected.
    if (engine)
        stopRun(engine->id);
    // Answers are cleared before the new runs begin, since a run writes into these same maps.
    resetState(engine);
    onPageActivated();
    if (!engine) {
        cancelAll();
        m_loadingStates.clear();
        Q_EMIT changed();
        ++m_translateVersion;
    }
    // Judged on the tidied text: "thisIsATest" has become four words by now and therefore goes
    // down the plain road.
    m_isLearningMode = shouldUseLearningMode(tidied, engine);
    Q_EMIT changed();

    // Awaited before any engine starts, because roadRequest hands the detected languages to the
    // engine.
    co_await detectLanguageMacOS(tidied);
    if (m_isLearningMode)
        co_await startLearning(tidied, engines);
    else
        co_await startPlain(tidied, engines);
}

// Clears the page, has the image recognised and passes the text on to handleTranslate. An empty
// image only marks the page as active and leaves its content alone.
void TranslateManagerProvider::handleImageTranslate(QByteArray image)
{
    onPageActivated();
    if (image.isEmpty())
        return;
    cancelAll();
    m_imageOrcDone = false;
    // The last text's answers, word studies included, are no answer to the image.
    m_translationResults = TranslationResults();
    m_learningResults = LearningResults();
    m_loadingStates.clear();
    m_inputText.clear();
    m_detectedSourceLanguage.reset();
    m_isRecognizingImage = true;
    Q_EMIT changed();

    // A newer image makes the callbacks of an older recognition stale.
    const quint64 run = ++m_imageRun;
    auto recognised = [this, run](QString text) {
        if (run != m_imageRun)
            return;
        m_inputText = std::move(text);
        Q_EMIT changed();
    };
    // Reads m_inputText to see whether any text was found, so the recognizer has to deliver the
    // text before it calls this.
    auto done = [this, run] {
        if (run != m_imageRun)
            return;
        m_isRecognizingImage = false;
        if (!m_inputText.isEmpty()) {
            m_imageOrcDone = true;
            // The last argument marks the text as coming from an image, which keeps m_imageOrcDone
            // set.
            core::detach(handleTranslate(m_inputText, std::nullopt, true));
        } else {
            if (!m_translationResults)
                m_translationResults.emplace();
            // No engine has run at this point, so the message is stored under a key of its own.
            m_translationResults->insert(kImageResultKey, errorResult(u"未识别到图片中的文字"_s));
            Q_EMIT outputChanged(kImageResultKey);
        }
        Q_EMIT changed();
    };
    // Without a recognizer the input text is still empty, so calling done() directly ends the
    // recognition with the "no text" message.
    if (!m_recognizer) {
        done();
        return;
    }
    m_recognizer(std::move(image), std::move(done), std::move(recognised));
}

// Without an engine, results, loading states and the detected source language go. With one, only
// that engine's entries are emptied and the languages stay for the other cards.
void TranslateManagerProvider::resetState(const std::optional<Engine> &engine)
{
    if (!engine) {
        m_translationResults = TranslationResults();
        m_learningResults = LearningResults();
        m_loadingStates.clear();
        m_detectedSourceLanguage.reset();
    } else {
        // The entry is kept with no value instead of being removed, so the engine remains listed
        // without a result.
        if (m_translationResults)
            m_translationResults->insert(engine->id, std::nullopt);
        if (m_learningResults)
            m_learningResults->insert(engine->id, std::nullopt);
        m_loadingStates.insert(engine->id, false);
        Q_EMIT outputChanged(engine->id);
    }
    Q_EMIT changed();
}

// Lets waiting starts proceed and answers be stored again; both look at this flag.
void TranslateManagerProvider::onPageActivated()
{
    m_isPageActive = true;
    print(u"🟢 翻译页面激活 - 页面状态已更新"_s);
}

// The flag falls before the requests are cancelled, so a callback that still fires during the
// cancelling finds the page inactive.
void TranslateManagerProvider::cancelAndResetOnPageLeave()
{
    m_isPageActive = false;
    cancelAll();
    m_loadingStates.clear();
    m_isRecognizingImage = false;
    Q_EMIT changed();
    print(u"🔴 翻译页面离开 - 已取消所有翻译请求并重置状态"_s);
}

void TranslateManagerProvider::cancelAll()
{
    // Only this manager's requests: the polish manager shares the service instance.
    for (auto &[id, run] : m_runs) {
        // Ownership is released first. Otherwise clearing the map would destroy the stream at
        // once, possibly while it is emitting.
        if (EngineStream *stream = run.stream.release()) {
            stream->stop();
            stream->deleteLater(); // it may be inside one of its own signals right now
        }
    }
    m_runs.clear();
    m_roads.cancelDirect();
}

// The single-engine form of cancelAll; an engine without a run is ignored.
void TranslateManagerProvider::stopRun(const QString &engineId)
{
    const auto it = m_runs.find(engineId);
    if (it == m_runs.end())
        return;
    if (EngineStream *stream = it->second.stream.release()) {
        stream->stop();
        stream->deleteLater();
    }
    m_runs.erase(it);
}

// Replaces whatever the engine was doing. Numbers come from one counter shared by the engines: if
// run 4 is restarted as run 5, a late callback carrying 4 fails isCurrent and changes nothing.
quint64 TranslateManagerProvider::beginRun(const QString &engineId)
{
    stopRun(engineId);
    const quint64 number = ++m_lastRun;
    m_runs[engineId].number = number;
    return number;
}

void TranslateManagerProvider::keepStream(const QString &engineId, quint64 run,
                                          std::unique_ptr<EngineStream> stream)
{
    // The run may have been ended or replaced since it began. Its stream is then stopped, and
    // destroyed when the pointer goes out of scope.
    if (!isCurrent(engineId, run)) {
        stream->stop();
        return;
    }
    m_runs[engineId].stream = std::move(stream);
}

void TranslateManagerProvider::endRun(const QString &engineId, quint64 run)
{
    const auto it = m_runs.find(engineId);
    // The number is compared so that the end of an old run cannot erase the newer one under the
    // same engine.
    if (it == m_runs.end() || it->second.number != run)
        return;
    if (EngineStream *stream = it->second.stream.release())
        stream->deleteLater(); // we are inside its finished signal
    m_runs.erase(it);
}

// Also false once the run was cancelled or has ended, because its entry is then gone.
bool TranslateManagerProvider::isCurrent(const QString &engineId, quint64 run) const
{
    const auto it = m_runs.find(engineId);
    return it != m_runs.end() && it->second.number == run;
}

// Gives a page that is just opening one chance to become active. The flag is read once more after
// the pause, and a false result means the caller starts nothing.
QCoro::Task<bool> TranslateManagerProvider::waitForActivePage(QString waitingLine,
                                                              QString givingUpLine)
{
    if (m_isPageActive)
        co_return true;
    print(waitingLine);
    co_await QCoro::sleepFor(intervals::scaled(kPageActiveWait));
    if (m_isPageActive)
        co_return true;
    print(givingUpLine);
    co_return false;
}

// The engines are started in turn without waiting for answers, so their streams run side by side.
QCoro::Task<> TranslateManagerProvider::startPlain(QString text, QList<Engine> engines)
{
    if (!co_await waitForActivePage(u"🟡 翻译页面未激活，等待激活..."_s,
                                    u"🟡 翻译页面仍未激活，终止翻译"_s))
        co_return;
    for (const Engine &engine : engines)
        startPlainEngine(text, engine);
}

void TranslateManagerProvider::startPlainEngine(const QString &text, const Engine &engine)
{
    const QString id = engine.id;
    // The run is registered before the stream is opened, so that a result delivered during the
    // opening already counts as current.
    const quint64 run = beginRun(id);
    setLoading(id, true);
    notify(id);

    std::unique_ptr<EngineStream> stream = m_roads.openPlain(
            roadRequest(engine, text),
            [this, id, run](const TranslationResult &result) { onResult(id, run, result); });

    // Without a stream no finished signal will come, so the loading state, the error and the end
    // of the run are settled here.
    if (!stream) {
        setLoading(id, false);
        storeResult(id, errorResult(u"翻译出错: "_s + u"no stream"_s));
        print(u"stream-catch-notifyListeners"_s);
        endRun(id, run);
        touch(id);
        return;
    }
    connect(stream.get(), &EngineStream::failed, this,
            [this, id, run](const Error &error) { onError(id, run, error.message); });
    // Engine and text are captured by value, since the signal arrives after this method has
    // returned.
    connect(stream.get(), &EngineStream::finished, this,
            [this, engine, run, text] { onEnd(engine, run, text); });
    keepStream(id, run, std::move(stream));
}

// Handles partial and final answers alike. A partial one leaves the loading state on; the first
// that is not partial turns it off.
void TranslateManagerProvider::onResult(const QString &engineId, quint64 run,
                                        const TranslationResult &result)
{
    if (!isCurrent(engineId, run))
        return;
    if (!m_isPageActive) {
        print(u"🟡 页面已失活，跳过UI更新"_s);
        return;
    }
    if (!result.isPartial)
        setLoading(engineId, false);
    // An answer cut off or broken off keeps its text beside the reason: it replaces as well.
    const bool replaces = !result.errorCode || *result.errorCode == -1;
    // An error code other than -1 is stored only when the card has no result yet. Text already
    // shown thus survives a code of, say, 500, whereas -1 overwrites it.
    const bool hasResult = m_translationResults && m_translationResults->value(engineId);
    if (replaces || !hasResult)
        storeResult(engineId, result);
    touch(engineId);
}

// Does not end the run, so a finished signal that follows is still accepted by onEnd. The error
// code stored here keeps that answer out of the history.
void TranslateManagerProvider::onError(const QString &engineId, quint64 run, const QString &message)
{
    if (!isCurrent(engineId, run))
        return;
    print(u"stream-error"_s);
    if (!m_isPageActive) {
        print(u"🟡 页面已失活，跳过错误处理UI更新"_s);
        return;
    }
    setLoading(engineId, false);
    storeResult(engineId, errorResult(u"翻译出错: "_s + message));
    touch(engineId);
}

void TranslateManagerProvider::onEnd(const Engine &engine, quint64 run, const QString &text)
{
    const QString id = engine.id;
    if (!isCurrent(id, run))
        return;
    // Done before the page is checked, so the run is removed even when the page has been left.
    endRun(id, run);
    if (!m_isPageActive) {
        print(u"🟡 页面已失活，跳过onDone处理"_s);
        return;
    }
    setLoading(id, false);
    if (!m_translationResults)
        m_translationResults.emplace();
    // An engine that finished without an answer still gets an entry, one without a value.
    if (!m_translationResults->contains(id))
        m_translationResults->insert(id, std::nullopt);
    const std::optional<TranslationResult> result = m_translationResults->value(id);
    // Only a complete answer goes to the history: no error, at least one translation, both
    // languages named. The test for translations also protects first() below.
    if (result && !result->errorCode && !result->transResults.isEmpty() && !result->from.isEmpty()
        && !result->to.isEmpty() && m_history.addTranslationResult) {
        // The history holder lives until exit; a failure only prints.
        core::detach(
                finishSave(m_history.addTranslationResult(engine.id, engine.name, modelName(engine),
                                                          text, *result, sourceName(), targetName(),
                                                          result->transResults.first().dst),
                           u"保存翻译历史失败: "_s));
    }
    touch(id);
}

// Sends each engine down the road it can take, so a single request may mix word studies and plain
// translations.
QCoro::Task<> TranslateManagerProvider::startLearning(QString text, QList<Engine> engines)
{
    if (!co_await waitForActivePage(
                u"🟡 学习模式流式翻译页面未激活，等待激活..."_s,
                u"🟡 学习模式流式翻译页面仍未激活，终止翻译"_s))
        co_return;
    for (const Engine &engine : engines) {
        // g++ 12 cannot keep a braced list in a coroutine frame: name the list.
        const QList<Engine> single(1, engine);
        const bool own = engine.supportLearningMode.value_or(false);
        const bool byModel = engine.model && engine.model->supportLearningMode;
        // If the engine has a model, the model decides; the engine's own flag counts only when
        // there is no model. An engine with the flag but an unsupporting model takes the next
        // branch, to the plain road.
        if ((own || byModel) && (!engine.model || byModel)) {
            startLearningEngine(text, engine);
        } else if (own) {
            setLoading(engine.id, false);
            print(u"引擎 "_s + engine.name + u" 的模型不支持学习模式，使用普通翻译模式"_s);
            co_await startPlain(text, single);
        } else {
            print(u"引擎 "_s + engine.name + u" 不支持学习模式，使用普通翻译模式"_s);
            co_await startPlain(text, single);
        }
    }
    Q_EMIT changed();
}

// Runs in the same order as startPlainEngine: register the run, open the stream, connect, then
// keep it.
void TranslateManagerProvider::startLearningEngine(const QString &text, const Engine &engine)
{
    const QString id = engine.id;
    const quint64 run = beginRun(id);
    setLoading(id, true);
    notify(id);

    std::unique_ptr<EngineStream> stream = m_roads.openLearning(
            roadRequest(engine, text), [this, id, run](const LearningTranslationResult &result) {
                onLearningResult(id, run, result);
            });

    if (!stream) {
        setLoading(id, false);
        // The failure carries the input text too, so the stored entry still says which text it
        // belongs to.
        LearningTranslationResult failed;
        failed.inputText = text;
        failed.errorCode = -1;
        failed.errorMsg = u"学习模式翻译出错: "_s + u"no stream"_s;
        storeLearningResult(id, failed);
        endRun(id, run);
        notify(id);
        return;
    }
    connect(stream.get(), &EngineStream::failed, this, [this, id, run, text](const Error &error) {
        onLearningError(id, run, error.message, text);
    });
    connect(stream.get(), &EngineStream::finished, this,
            [this, engine, run, text] { onLearningEnd(engine, run, text); });
    keepStream(id, run, std::move(stream));
}

// Unlike onResult it stores each accepted result, errors included, even over an earlier good one.
void TranslateManagerProvider::onLearningResult(const QString &engineId, quint64 run,
                                                const LearningTranslationResult &result)
{
    if (!isCurrent(engineId, run))
        return;
    if (!m_isPageActive) {
        print(u"🟡 页面已失活，跳过学习模式UI更新"_s);
        return;
    }
    if (!result.isPartial)
        setLoading(engineId, false);
    storeLearningResult(engineId, result);
    notify(engineId);
}

void TranslateManagerProvider::onLearningError(const QString &engineId, quint64 run,
                                               const QString &message, const QString &text)
{
    if (!isCurrent(engineId, run))
        return;
    if (!m_isPageActive) {
        print(u"🟡 页面已失活，跳过学习模式错误处理UI更新"_s);
        return;
    }
    setLoading(engineId, false);
    LearningTranslationResult failed;
    failed.inputText = text;
    failed.errorCode = -1;
    failed.errorMsg = u"学习模式翻译出错: "_s + message;
    storeLearningResult(engineId, failed);
    notify(engineId);
}

void TranslateManagerProvider::onLearningEnd(const Engine &engine, quint64 run, const QString &text)
{
    const QString id = engine.id;
    if (!isCurrent(id, run))
        return;
    // As in onEnd, the run goes before the page is checked.
    endRun(id, run);
    if (!m_isPageActive) {
        print(u"🟡 页面已失活，跳过学习模式onDone处理"_s);
        return;
    }
    setLoading(id, false);
    const std::optional<LearningTranslationResult> result =
            m_learningResults ? m_learningResults->value(id) : std::nullopt;
    // Needs only an error-free result and a history sink; the languages are not checked as they
    // are for plain answers.
    if (result && !result->errorCode && m_history.addLearningTranslationResult) {
        // The history holder lives until exit; a failure only prints.
        core::detach(finishSave(
                m_history.addLearningTranslationResult(engine.id, engine.name, modelName(engine),
                                                       text, *result, sourceName(), targetName()),
                u"保存学习模式翻译历史失败: "_s));
    }
    notify(id);
}

// Emits nothing, so callers follow it with notify() or touch().
void TranslateManagerProvider::setLoading(const QString &engineId, bool loading)
{
    m_loadingStates.insert(engineId, loading);
}

void TranslateManagerProvider::storeResult(const QString &engineId,
                                           std::optional<TranslationResult> result)
{
    // The map itself is optional and must exist before an entry can go in.
    if (!m_translationResults)
        m_translationResults.emplace();
    m_translationResults->insert(engineId, std::move(result));
}

void TranslateManagerProvider::storeLearningResult(const QString &engineId,
                                                   LearningTranslationResult result)
{
    if (!m_learningResults)
        m_learningResults.emplace();
    m_learningResults->insert(engineId, std::move(result));
}

// Used where a plain answer has arrived or failed. The learning road calls notify() instead, so
// word studies do not move m_lastUpdateTime.
void TranslateManagerProvider::touch(const QString &engineId)
{
    m_lastUpdateTime = m_clock.nowMs();
    notify(engineId);
}

// Two signals with different reach: the first names the one engine whose output changed, the
// second reports a change of the whole state.
void TranslateManagerProvider::notify(const QString &engineId)
{
    Q_EMIT outputChanged(engineId);
    Q_EMIT changed();
}

// For the history records. What was detected takes precedence over what the user chose, and
// "unknown" is used when there is neither.
QString TranslateManagerProvider::sourceName() const
{
    if (m_detectedSourceLanguage)
        return m_detectedSourceLanguage->name().toString();
    if (m_sourceLanguage)
        return m_sourceLanguage->name().toString();
    return u"unknown"_s;
}

QString TranslateManagerProvider::targetName() const
{
    return m_detectedTargetLanguage ? m_detectedTargetLanguage->name().toString() : u"unknown"_s;
}

TranslateRoads::Request TranslateManagerProvider::roadRequest(const Engine &engine,
                                                              const QString &text) const
{
    return TranslateRoads::Request{engine,
                                   text,
                                   m_sourceLanguage,
                                   m_targetLanguage,
                                   m_detectedSourceLanguage,
                                   m_detectedTargetLanguage};
}

// The code -1 makes the message replace an earlier answer in onResult's terms and keeps it out of
// the history; not being partial marks it as final.
TranslationResult TranslateManagerProvider::errorResult(const QString &message)
{
    TranslationResult result;
    result.errorCode = -1;
    result.errorMsg = message;
    result.isPartial = false;
    return result;
}
