/*
 * Holds the working list of features in memory, reconciles it with the stored list at start-up,
 * and writes edits back to the database. initFeatures must run first: until it finishes loading,
 * the working list is empty and only some lookups fall back to the defaults. Queries hand out
 * copies, while switches, reordering and resets alter the working list at once and save it
 * asynchronously. Listeners hear of edits through the changed signal, and the menu bar through its
 * own sync callback.
 */
#include "features/feature_manager.h"

#include "core/detach.h"
#include "db/setting_db.h"
#include "db/setting_db_records.h"
#include "i18n/translation_lookup.h"
#include "utils/bool_text.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;
using utils::boolText;

namespace {

// Returns -1 when no record has the key; with duplicates the first one wins.
qsizetype positionOf(const QList<Feature> &features, FeatureKey key)
{
    const auto it = std::find_if(features.cbegin(), features.cend(),
                                 [key](const Feature &f) { return f.key == key; });
    return it == features.cend() ? -1 : it - features.cbegin();
}

// Returns a copy, so the caller's record stays usable after the list is reordered or replaced.
template <typename Predicate>
std::optional<Feature> firstOf(const QList<Feature> &features, Predicate predicate)
{
    const auto it = std::find_if(features.cbegin(), features.cend(), predicate);
    return it == features.cend() ? std::nullopt : std::optional<Feature>(*it);
}

// reorderFeatures uses this test both to pull records out and to put them back; both passes must
// agree, or the slots and the records no longer match in number.
bool isReorderable(const Feature &feature)
{
    return feature.isEnabled && feature.key != FeatureKey::zephora;
}

} // namespace

// Both lists start empty; the defaults are built later, by initDefaultFeatures.
FeatureManager::FeatureManager(SettingDb &db, features::Translate translate, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_translate(std::move(translate))
{
    s_instance = this;
}

// A registry must have been constructed before this is called, because the result is a
// dereferenced pointer.
FeatureManager &FeatureManager::instance()
{
    Q_ASSERT_X(s_instance, "FeatureManager", "created by start-up");
    return *s_instance;
}

FeatureManager::~FeatureManager()
{
    // A registry constructed later takes over the pointer, so an older one must not clear it on
    // its way out.
    if (s_instance == this)
        s_instance = nullptr;
}

void FeatureManager::initDefaultFeatures()
{
    m_defaultFeatures = features::defaultFeatures(m_translate);
}

QCoro::Task<> FeatureManager::initFeatures()
{
    // Has to precede the read: the callback below resolves keys through getFeature, which searches
    // the defaults as long as the working list is empty.
    initDefaultFeatures();
    // Named first: g++ 12 mishandles a capturing lambda inside a co_await expression.
    db::BuiltInFeature builtIn = [this](FeatureKey key) {
        return getFeature(key);
    };
    auto reading = db::getFeatureList(m_db, std::move(builtIn));
    const std::optional<QList<Feature>> stored = co_await std::move(reading);
    if (!stored || stored->isEmpty()) {
        qDebug().noquote() << u"未找到已保存的功能配置，使用默认配置"_s;
        m_features = m_defaultFeatures;
        auto saving = db::saveFeatureList(m_db, m_features);
        co_await std::move(saving);
        qDebug().noquote() << u"默认配置已保存到数据库"_s;
    } else {
        qDebug().noquote() << u"从数据库加载到 "_s + QString::number(stored->size())
                        + u" 个已保存的功能"_s;
        // Gathered in default order, which mergeNewFeatures relies on to find a new feature's
        // predecessor already placed. Stored records whose key has no default are kept.
        QList<FeatureKey> newKeys;
        for (const Feature &feature : std::as_const(m_defaultFeatures)) {
            if (positionOf(*stored, feature.key) < 0)
                newKeys.append(feature.key);
        }
        if (newKeys.isEmpty()) {
            m_features = *stored;
            qDebug().noquote() << u"直接使用已保存的功能配置"_s;
        } else {
            qDebug().noquote() << u"发现 "_s + QString::number(newKeys.size())
                            + u" 个新功能需要合并"_s;
            m_features = mergeNewFeatures(*stored, m_defaultFeatures, newKeys);
            auto saving = db::saveFeatureList(m_db, m_features);
            co_await std::move(saving);
            qDebug().noquote() << u"新功能合并完成并保存到数据库"_s;
        }
    }
    syncFeaturesWithMenuBar();
    qDebug().noquote() << u"功能管理器初始化完成，最终共 "_s + QString::number(m_features.size())
                    + u" 个功能"_s;
    for (const Feature &feature : std::as_const(m_features)) {
        qDebug().noquote() << u"功能: "_s + feature.name + u", 启用: "_s
                        + boolText(feature.isEnabled) + u", Zephora: "_s
                        + boolText(feature.isZephoraEnabled) + u", 菜单栏: "_s
                        + boolText(feature.isShowInMenuBar);
    }
}

QList<Feature> FeatureManager::mergeNewFeatures(QList<Feature> merged,
                                                const QList<Feature> &defaults,
                                                const QList<FeatureKey> &newKeys)
{
    const qsizetype n = defaults.size();
    for (const FeatureKey key : newKeys) {
        const qsizetype i = positionOf(defaults, key);
        if (i < 0)
            continue;
        const Feature &feature = defaults.at(i);
        if (i == 0) {
            merged.prepend(feature);
        } else if (i == n - 1) {
            merged.append(feature);
        } else {
            // The user may have moved the neighbours, so both are looked up in the merged list.
            // Normally the feature goes right after its predecessor; if the successor now stands
            // before the predecessor, it goes in front of the successor. With defaults A, B, C, D
            // and stored C, A, D, the new B finds j = 1 and k = 0, giving B, C, A, D.
            const qsizetype j = positionOf(merged, defaults.at(i - 1).key);
            const qsizetype k = positionOf(merged, defaults.at(i + 1).key);
            if (j >= 0 && (k < 0 || j < k))
                merged.insert(j + 1, feature);
            else if (k < 0)
                merged.append(feature);
            else
                merged.insert(k, feature);
        }
    }
    return merged;
}

std::optional<Feature> FeatureManager::getFeature(FeatureKey key) const
{
    const QList<Feature> &list = m_features.isEmpty() ? m_defaultFeatures : m_features;
    return firstOf(list, [key](const Feature &f) { return f.key == key; });
}

// Has no fallback to the defaults, so the result is empty before initialisation.
QList<Feature> FeatureManager::getMenuBarFeatures() const
{
    QList<Feature> result;
    std::copy_if(m_features.cbegin(), m_features.cend(), std::back_inserter(result),
                 [](const Feature &f) { return f.isEnabled && f.isShowInMenuBar; });
    return result;
}

QList<Feature> FeatureManager::getZephoraFeatures() const
{
    QList<Feature> result;
    std::copy_if(m_features.cbegin(), m_features.cend(), std::back_inserter(result),
                 [](const Feature &f) { return f.isEnabled && f.isZephoraEnabled; });
    // Smaller numbers come first, and the stable sort leaves equal priorities in the user's order:
    // 2, 1, 2 becomes the 1, then both 2s as they stood.
    std::stable_sort(result.begin(), result.end(), [](const Feature &a, const Feature &b) {
        return a.zephoraPriority < b.zephoraPriority;
    });
    return result;
}

std::optional<Feature> FeatureManager::getFeatureByRouteName(const QString &routeName) const
{
    const QList<Feature> &list = m_features.isEmpty() ? m_defaultFeatures : m_features;
    return firstOf(list, [&routeName](const Feature &f) { return f.routeName == routeName; });
}

// Unlike getFeatureByRouteName, this searches the working list alone and finds nothing while it is
// empty.
std::optional<Feature> FeatureManager::getFeatureByRoute(const QString &route) const
{
    return firstOf(m_features, [&route](const Feature &f) { return f.routeName == route; });
}

std::optional<QString> FeatureManager::getPageKeyForRoute(const QString &route) const
{
    const std::optional<Feature> feature = getFeatureByRoute(route);
    return feature ? feature->routeName : std::nullopt;
}

// An empty result means either an unknown route or a feature without a window configuration.
std::optional<PageWindowConfig> FeatureManager::getWindowConfigForRoute(const QString &route) const
{
    const std::optional<Feature> feature = getFeatureByRoute(route);
    return feature ? feature->windowConfig : std::nullopt;
}

// Empty for an unknown route, which callers can thus tell apart from a feature that has auto-hide
// off.
std::optional<bool> FeatureManager::checkAutoHideFeature(const QString &routeName) const
{
    const std::optional<Feature> feature = getFeatureByRouteName(routeName);
    return feature ? std::optional<bool>(feature->isAutoHide) : std::nullopt;
}

void FeatureManager::reorderFeatures(int oldIndex, int newIndex)
{
    QList<Feature> reorderable;
    std::copy_if(m_features.cbegin(), m_features.cend(), std::back_inserter(reorderable),
                 isReorderable);
    // newIndex is an insertion slot counted before the record is taken out, so moving down shifts
    // it by one. Taking index 0 to slot 3 of a, b, c becomes move(0, 2), giving b, c, a.
    if (oldIndex < newIndex)
        --newIndex;
    if (oldIndex < 0 || oldIndex >= reorderable.size() || newIndex < 0
        || newIndex >= reorderable.size()) {
        return;
    }
    reorderable.move(oldIndex, newIndex);

    QList<Feature> reordered;
    qsizetype next = 0;
    // Disabled features and zephora stay put while the others fill the remaining slots in their
    // new order: a, zephora, b, c with the move above becomes b, zephora, c, a.
    for (const Feature &feature : std::as_const(m_features))
        reordered.append(isReorderable(feature) ? reorderable.at(next++) : feature);
    m_features = std::move(reordered);
    core::detach(saveFeatureConfig());
    Q_EMIT changed();
}

QCoro::Task<> FeatureManager::saveFeatureConfig()
{
    qDebug().noquote() << u"开始保存功能配置到数据库..."_s;
    // Started and left to run: the registry may be gone when the write is through.
    const QPointer<FeatureManager> alive = this;
    auto saving = db::saveFeatureList(m_db, m_features);
    co_await std::move(saving);
    if (!alive)
        co_return;
    qDebug().noquote() << u"功能配置保存成功，共 "_s + QString::number(m_features.size())
                    + u" 个功能"_s;
    syncFeaturesWithMenuBar();
    Q_EMIT changed();
}

void FeatureManager::syncFeaturesWithMenuBar()
{
    // Calling an empty std::function throws, so nothing happens until a callback has been set.
    if (m_menuBarSync)
        m_menuBarSync();
}

// The non-const index detaches the list from storage it may share with the defaults, so edits
// through the pointer leave those untouched. The pointer holds only until the list is next changed
// in size or replaced.
Feature *FeatureManager::findWorking(FeatureKey key)
{
    const qsizetype i = positionOf(m_features, key);
    return i < 0 ? nullptr : &m_features[i];
}

// Listeners are notified twice: here, straight after the edit, and again by saveFeatureConfig once
// the write is done.
void FeatureManager::change(FeatureKey key, const std::function<void(Feature &)> &apply)
{
    Feature *feature = findWorking(key);
    if (!feature)
        return;
    apply(*feature);
    core::detach(saveFeatureConfig());
    Q_EMIT changed();
}

void FeatureManager::changeShown(FeatureKey key, const std::function<void(Feature &)> &apply)
{
    // Capturing apply by reference works because change runs the lambda before it returns.
    change(key, [this, &apply](Feature &f) {
        apply(f);
        syncFeaturesWithMenuBar();
    });
}

void FeatureManager::toggleFeatureEnabled(FeatureKey key, bool value)
{
    changeShown(key, [value](Feature &f) { f.isEnabled = value; });
}

void FeatureManager::toggleMenuBarShowEnabled(FeatureKey key, bool value)
{
    changeShown(key, [value](Feature &f) { f.isShowInMenuBar = value; });
}

void FeatureManager::toggleZephoraEnabled(FeatureKey key, bool value)
{
    change(key, [value](Feature &f) { f.isZephoraEnabled = value; });
}

void FeatureManager::updateZephoraPriority(FeatureKey key, qint64 value)
{
    change(key, [value](Feature &f) { f.zephoraPriority = value; });
}

QCoro::Task<> FeatureManager::resetToDefault()
{
    m_features = m_defaultFeatures;
    auto saving = db::saveFeatureList(m_db, m_features);
    // The working list is already reset during this wait, but the menu bar and listeners learn of
    // it only afterwards.
    co_await std::move(saving);
    syncFeaturesWithMenuBar();
    Q_EMIT changed();
}

void FeatureManager::resetFeaturesLanguage()
{
    initDefaultFeatures();
    for (Feature &feature : m_features) {
        const std::optional<Feature> builtIn = firstOf(
                m_defaultFeatures, [&feature](const Feature &f) { return f.key == feature.key; });
        if (builtIn) {
            // Only the translated texts are replaced; order and the user's switches stay. Records
            // without a default keep their old texts, and nothing is saved here.
            feature = feature.copyWith(builtIn->name, builtIn->description, builtIn->menuBarName,
                                       builtIn->zephoraRuleDescription);
        }
    }
    Q_EMIT changed();
}
