/*
 * Turns finished polishes and explanations into history entries and hands them to the shared
 * history base, which stores them and refreshes the list. Both kinds share one entry type, told
 * apart by the mode, and each passes a predicate that picks the existing entry to replace.
 * Clearing empties the store first and resets the state in memory only if that succeeded.
 */
#include "providers/polish_history_provider.h"

using namespace Qt::StringLiterals;

namespace {

HistoryMessages polishMessages()
{
    // The strings are matched to the fields by position, so their order matters. The last two are
    // fragments with a leading space, and one of them leaves a bracket open for the text that
    // follows.
    return HistoryMessages{u"❌ 加载润色历史失败: "_s,     u"❌ 加载下一页失败: "_s,
                           u"❌ 删除润色历史失败: "_s,     u"❌ 清空润色历史失败: "_s,
                           u"❌ 清理过期润色历史失败: "_s, u" 条润色历史记录（第 "_s,
                           u" 条过期润色历史记录"_s};
}

} // namespace

PolishHistoryProvider::PolishHistoryProvider(PolishHistoryDatabase &database, Clock &clock,
                                             QObject *parent)
    : HistoryProvider(database, clock, polishMessages(), parent)
{
    s_instance = this;
}

PolishHistoryProvider::~PolishHistoryProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

PolishHistoryProvider &PolishHistoryProvider::instance()
{
    Q_ASSERT(s_instance);
    return *s_instance;
}

QCoro::Task<> PolishHistoryProvider::addPolishResult(QString engineId, QString engineName,
                                                     PolishMode mode, QString modelName,
                                                     QString originalText, QString polishedText)
{
    PolishHistory entry =
            PolishHistory::create(engineId, std::move(engineName), models::value(mode),
                                  std::move(modelName), std::move(polishedText), m_clock.now());
    // A polish takes the place of the engine's first entry, whatever its mode.
    std::function<bool(const PolishHistory &)> sameEngine =
            [engineId](const PolishHistory &existing) {
                return existing.engineId == engineId;
            };
    auto adding = addEntry(std::move(originalText), std::move(entry), std::move(sameEngine),
                           u"❌ 添加润色历史失败: "_s);
    co_await std::move(adding);
}

QCoro::Task<> PolishHistoryProvider::addExplainResult(
        std::optional<QString> context, std::optional<QString> detailedAnalysis, QString engineId,
        QString engineName, QString explanation, std::optional<QStringList> keyPoints,
        QString modelName, QString originalText, std::optional<QString> phonetic)
{
    // The polished text stays empty, as the explanation has its own argument. The optional
    // arguments follow in another order than this method's parameters; phonetic, analysis and
    // context share one type, so swapping them would still compile.
    PolishHistory entry = PolishHistory::create(
            engineId, std::move(engineName), kExplanationMode, std::move(modelName), QString(),
            m_clock.now(), std::move(explanation), std::move(phonetic), std::move(detailedAnalysis),
            std::move(keyPoints), std::move(context));
    // An explanation replaces only the engine's explanation, never its polish.
    std::function<bool(const PolishHistory &)> sameExplanation =
            [engineId](const PolishHistory &existing) {
                // With entries of one engine in modes 2 and 0, in that order, the first is passed
                // over and the second matches.
                return existing.engineId == engineId && existing.mode == kExplanationMode;
            };
    auto adding = addEntry(std::move(originalText), std::move(entry), std::move(sameExplanation),
                           u"❌ 添加解析历史失败: "_s);
    co_await std::move(adding);
}

QCoro::Task<bool> PolishHistoryProvider::clearAllHistoryGroups()
{
    auto clearing = clearStore();
    const Result<int> cleared = co_await std::move(clearing);
    // Leaving before the reset keeps the loaded list in line with a store that was not cleared.
    if (!cleared)
        co_return false;
    clearLocalCache();
    co_return true;
}

void PolishHistoryProvider::clearLocalCache()
{
    ++m_loadRun; // a load still under way must not bring the old list back
    m_loading = false;
    m_currentPage = 0;
    m_totalCount = 0;
    // True although the list becomes empty: called on its own, this leaves the store untouched, so
    // there may still be groups to load.
    m_hasMore = true;
    m_searchText.clear();
    m_timeFilter = u"all"_s;
    // Comes after the resets, so whoever reacts to the empty list already finds page 0, no search
    // text and the default filter.
    publish({});
    Q_EMIT changed();
}
