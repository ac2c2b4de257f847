/*
 * Turns finished engine answers into history entries and passes them to the base holder, which
 * stores them and keeps the loaded list. An answer enters through a sink callback, runs through a
 * free coroutine that owns its arguments, and reaches one of the two add methods. Both fill an
 * entry and meet in addEntryOf, which adds the rule for replacing an engine's earlier entry.
 * Clearing works the other way round: the store goes first, and the list in memory is emptied
 * after it succeeds.
 */
#include "providers/translation_history_provider.h"

using namespace Qt::StringLiterals;

namespace {

HistoryMessages translationMessages()
{
    // These strings are matched by position, so their order must follow the fields of
    // HistoryMessages. The last two are fragments rather than whole messages: they begin with a
    // space, and the first of them leaves a bracket open.
    return HistoryMessages{u"❌ 加载翻译历史失败: "_s,     u"❌ 加载下一页失败: "_s,
                           u"❌ 删除翻译历史失败: "_s,     u"❌ 清空翻译历史失败: "_s,
                           u"❌ 清理过期翻译历史失败: "_s, u" 条翻译历史记录（第 "_s,
                           u" 条过期翻译历史记录"_s};
}

// The sink's calls as coroutines of their own: they hold their arguments by value, so nothing
// the caller passed dangles while the store works.
QCoro::Task<Result<void>> handTranslation(TranslationHistoryProvider *history, QString engineId,
                                          QString engineName, QString modelName, QString text,
                                          TranslationResult result, QString sourceName,
                                          QString targetName, QString dst)
{
    // The history pointer is not owned: the provider has to stay alive until this coroutine ends.
    auto adding = history->addTranslationResult(
            std::move(engineId), std::move(engineName), std::move(modelName), std::move(text),
            std::move(result), std::move(sourceName), std::move(targetName), std::move(dst));
    co_await std::move(adding);
    // The add method returns no outcome, so there is nothing to pass on and the caller gets
    // success even when storing failed.
    co_return Result<void>();
}

QCoro::Task<Result<void>> handLearning(TranslationHistoryProvider *history, QString engineId,
                                       QString engineName, QString modelName, QString text,
                                       LearningTranslationResult result, QString sourceName,
                                       QString targetName)
{
    auto adding = history->addLearningTranslationResult(
            std::move(engineId), std::move(engineName), std::move(modelName), std::move(text),
            std::move(result), std::move(sourceName), std::move(targetName));
    co_await std::move(adding);
    co_return Result<void>();
}

} // namespace

TranslationHistoryProvider::TranslationHistoryProvider(TranslationHistoryDatabase &database,
                                                       Clock &clock, QObject *parent)
    : HistoryProvider(database, clock, translationMessages(), parent)
{
    // The latest provider constructed becomes the one that instance() returns.
    s_instance = this;
}

TranslationHistoryProvider::~TranslationHistoryProvider()
{
    // With two providers, A and then B, destroying A must leave B registered; the comparison keeps
    // A from clearing B's pointer.
    if (s_instance == this)
        s_instance = nullptr;
}

TranslationHistoryProvider &TranslationHistoryProvider::instance()
{
    // Call this while a provider exists. The assertion checks that in builds with assertions
    // enabled; other builds dereference the pointer unchecked.
    Q_ASSERT(s_instance);
    return *s_instance;
}

QCoro::Task<>
TranslationHistoryProvider::addTranslationResult(QString engineId, QString engineName,
                                                 QString modelName, QString originalText,
                                                 TranslationResult result, QString sourceLanguage,
                                                 QString targetLanguage, QString translatedText)
{
    TranslationHistory entry;
    entry.id = result.id;
    entry.translatedText = std::move(translatedText);
    entry.sourceLanguage = std::move(sourceLanguage);
    entry.targetLanguage = std::move(targetLanguage);
    // Copied rather than moved, because the id is needed once more below, where addEntryOf matches
    // existing entries by it.
    entry.engineId = engineId;
    entry.engineName = std::move(engineName);
    entry.modelName = std::move(modelName);
    // The time is taken before the store starts working, so a slow write does not shift it.
    entry.createdAt = m_clock.now();
    auto adding = addEntryOf(std::move(engineId), std::move(originalText), std::move(entry),
                             u"❌ 添加翻译历史失败: "_s);
    co_await std::move(adding);
}

QCoro::Task<> TranslationHistoryProvider::addLearningTranslationResult(
        QString engineId, QString engineName, QString modelName, QString originalText,
        LearningTranslationResult result, QString sourceLanguage, QString targetLanguage)
{
    TranslationHistory entry;
    entry.id = result.id;
    // The basic translation fills the same field as a plain answer's text, so code that reads
    // translatedText works for both kinds of entry.
    entry.translatedText = result.basicTranslation;
    entry.sourceLanguage = std::move(sourceLanguage);
    entry.targetLanguage = std::move(targetLanguage);
    entry.engineId = engineId;
    entry.engineName = std::move(engineName);
    entry.modelName = std::move(modelName);
    entry.createdAt = m_clock.now();
    // Marks the entry as a study. The plain path does not touch this flag or the study fields
    // below.
    entry.isLearningMode = true;
    entry.wordDetails = result.wordDetails;
    // An empty summary is not copied: the entry keeps its default value for that field.
    if (!result.contextSummary.isEmpty())
        entry.contextSummary = result.contextSummary;
    entry.phoneticUs = result.phoneticUs;
    entry.phoneticUk = result.phoneticUk;
    entry.phonetic = result.phonetic;
    auto adding = addEntryOf(std::move(engineId), std::move(originalText), std::move(entry),
                             u"❌ 添加学习模式翻译历史失败: "_s);
    co_await std::move(adding);
}

QCoro::Task<> TranslationHistoryProvider::addEntryOf(QString engineId, QString originalText,
                                                     TranslationHistory entry,
                                                     QString failureMessage)
{
    // An engine has one entry per group: a plain and a learning-mode answer replace each other.
    std::function<bool(const TranslationHistory &)> sameEngine =
            [engineId](const TranslationHistory &existing) {
                // Compares engines, not entry ids, so a repeated answer with a new id still
                // matches the engine's old entry. The lambda holds its own copy of the id and
                // stays valid after this function's parameters are moved from.
                return existing.engineId == engineId;
            };
    auto adding = addEntry(std::move(originalText), std::move(entry), std::move(sameEngine),
                           std::move(failureMessage));
    co_await std::move(adding);
}

QCoro::Task<bool> TranslationHistoryProvider::clearAllHistoryGroups()
{
    auto clearing = clearStore();
    const Result<int> cleared = co_await std::move(clearing);
    // Returns before any member is touched, so a failed clear leaves the page, the count and the
    // list as they were. The number of deleted rows is not used.
    if (!cleared)
        co_return false;
    // The counters are reset before the empty list is published and changed() is emitted, so a
    // listener that reads them on the signal finds no old count or further page.
    m_currentPage = 0;
    m_totalCount = 0;
    m_hasMore = false;
    publish({});
    Q_EMIT changed();
    co_return true;
}

void TranslationHistoryProvider::dispose()
{
    stopCleanupTimer();
}

TranslationHistorySink TranslationHistoryProvider::historySink()
{
    // Both callbacks capture this without owning it. Designated initialisers have to keep the
    // order in which the struct declares its members.
    return {
            .addTranslationResult =
                    [this](QString engineId, QString engineName, QString modelName, QString text,
                           TranslationResult result, QString sourceName, QString targetName,
                           QString dst) {
                        // The lambda is no coroutine itself; it returns the task of a free
                        // function whose parameters live in that task's own frame. The work can
                        // therefore go on after the sink and its lambdas are destroyed.
                        return handTranslation(this, std::move(engineId), std::move(engineName),
                                               std::move(modelName), std::move(text),
                                               std::move(result), std::move(sourceName),
                                               std::move(targetName), std::move(dst));
                    },
            .addLearningTranslationResult =
                    [this](QString engineId, QString engineName, QString modelName, QString text,
                           LearningTranslationResult result, QString sourceName,
                           QString targetName) {
                        return handLearning(this, std::move(engineId), std::move(engineName),
                                            std::move(modelName), std::move(text),
                                            std::move(result), std::move(sourceName),
                                            std::move(targetName));
                    },
    };
}
