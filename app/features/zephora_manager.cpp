/*
 * Carries one key press from the permission check to a started feature or the chooser. go() gates
 * the press, numbers the run and awaits executeZephoraAction(), which reads selection and
 * clipboard, rates the features, keeps the first non-empty priority group and prunes it with up to
 * three time-limited probes running side by side. The run number ties detection records, cache
 * entries and launched actions to their run. The busy flag is raised before the first await and
 * lowered on each way out of the action. The rest serves the chooser's argument map, its
 * confirmation and the reordering of features.
 */
#include "features/zephora_manager.h"

#include "core/with_timeout.h"
#include "core/zephora_execution.h"
#include "desktop/helper.h"
#include "features/feature_manager.h"
#include "recognition/adaptive_timeout_manager.h"
#include "recognition/qr_code_probe.h"
#include "recognition/recognition_cache_manager.h"
#include "utils/bool_text.h"
#include "utils/log_service.h"

#include <algorithm>
#include <array>
#include <initializer_list>

using namespace Qt::StringLiterals;
using utils::boolText;

namespace {

void log(const QString &message, std::optional<QString> error = std::nullopt)
{
    LogService::logZephora(message, std::move(error));
}

QString number(qint64 value)
{
    return QString::number(value);
}

QString orNull(const std::optional<QString> &text)
{
    return text.value_or(u"null"_s);
}

qsizetype countOf(const std::optional<ClipboardItems> &items)
{
    return items ? items->size() : 0;
}

bool isTextItem(const ClipboardContentType &item)
{
    return item.contentType == ContentType::text;
}

// One priority group of a run: the rating that puts a candidate into it and its log name.
struct Group
{
    // Matched exactly, not as a threshold: a rating of 35 belongs to no group. The order of the
    // table decides which group wins, not the size of the number, so 30 comes before 40 and 10
    // before 20.
    qint64 priority;
    const char16_t *logName;
    // Ends open, because the number of candidates is appended when the group is chosen.
    const char16_t *choiceLine;
};

// In the order a group is chosen.
constexpr std::array<Group, 5> kGroups{{
        {30, u"precisionScreen", u"使用精准匹配屏幕文字功能，数量: "},
        {40, u"precisionClipboard", u"使用精准匹配剪贴板功能，数量: "},
        {10, u"priority2", u"使用屏幕文字优先级功能，数量: "},
        {20, u"priority1", u"使用剪贴板优先级功能，数量: "},
        {3, u"priority0", u"使用默认优先级功能，数量: "},
}};

// Gives the position in kGroups, or -1 for a rating outside the table, including the 0 of a
// feature that cannot handle the content. Callers must check for -1 before indexing.
qsizetype groupIndex(qint64 priority)
{
    const auto it = std::find_if(kGroups.cbegin(), kGroups.cend(),
                                 [priority](const Group &g) { return g.priority == priority; });
    return it == kGroups.cend() ? -1 : it - kGroups.cbegin();
}

bool hasCandidate(const QList<CandidatesResult> &candidates, FeatureKey key)
{
    return std::any_of(candidates.cbegin(), candidates.cend(),
                       [key](const CandidatesResult &c) { return c.feature.key == key; });
}

// Removes the candidates of the keys; the size before the removal.
qsizetype removeKeys(QList<CandidatesResult> &candidates, std::initializer_list<FeatureKey> keys)
{
    const qsizetype before = candidates.size();
    // Capturing the initializer_list copies only its handle. The keys live until the end of the
    // caller's full expression, which is long enough because removeIf() finishes within it.
    candidates.removeIf([keys](const CandidatesResult &c) {
        return std::find(keys.begin(), keys.end(), c.feature.key) != keys.end();
    });
    return before;
}

// The remaining count comes first: afterBefore(2, 5) gives "2 (过滤前: 5)".
QString afterBefore(qsizetype after, qsizetype before)
{
    return number(after) + u" (过滤前: "_s + number(before) + u')';
}

QVariant itemsVariant(const std::optional<ClipboardItems> &items)
{
    return items ? QVariant::fromValue(*items) : QVariant();
}

std::optional<ClipboardItems> itemsOf(const QVariant &value)
{
    // A missing key yields an invalid QVariant and ends here as no list. An empty but present list
    // passes, so the two stay distinct on the way through the route.
    if (!value.canConvert<ClipboardItems>() || value.isNull())
        return std::nullopt;
    return value.value<ClipboardItems>();
}

} // namespace

ZephoraContext::~ZephoraContext() = default;

QVariantMap FeatureSelectorArguments::toVariantMap() const
{
    return {
            {u"features"_s, QVariant::fromValue(features)},
            {u"screenTexts"_s, itemsVariant(screenTexts)},
            {u"clipboard"_s, itemsVariant(clipboard)},
            {u"version"_s, version ? QVariant(*version) : QVariant()},
    };
}

FeatureSelectorArguments FeatureSelectorArguments::fromVariant(const QVariant &arguments)
{
    FeatureSelectorArguments result;
    if (arguments.typeId() != QMetaType::QVariantMap)
        return result;
    const QVariantMap map = arguments.toMap();
    const QVariant features = map.value(u"features"_s);
    // Each field is read on its own, so a missing or unconvertible one stays at its default
    // without discarding the others.
    if (features.canConvert<QList<CandidatesResult>>())
        result.features = features.value<QList<CandidatesResult>>();
    result.screenTexts = itemsOf(map.value(u"screenTexts"_s));
    result.clipboard = itemsOf(map.value(u"clipboard"_s));
    bool ok = false;
    const qint64 version = map.value(u"version"_s).toLongLong(&ok);
    // A null variant, which toVariantMap() writes for an absent version, fails the conversion and
    // leaves the version empty instead of turning it into 0.
    if (ok)
        result.version = version;
    return result;
}

ZephoraManager::ZephoraManager(ZephoraContext &context, FeatureManager &features,
                               RecognitionCacheManager &caches, AdaptiveTimeoutManager &timeouts,
                               Clock &clock)
    : m_context(context)
    , m_features(features)
    , m_caches(caches)
    , m_timeouts(timeouts)
    , m_clock(clock)
{
    // The manager constructed last is the one instance() returns.
    s_instance = this;
}

ZephoraManager::~ZephoraManager()
{
    // Clears the pointer only while it still refers to this object, so destroying an older manager
    // does not unregister a newer one.
    if (s_instance == this)
        s_instance = nullptr;
}

ZephoraManager &ZephoraManager::instance()
{
    // Precondition: a manager exists. Q_ASSERT_X is compiled out when QT_NO_DEBUG is defined, and
    // then nothing checks this.
    Q_ASSERT_X(s_instance, "ZephoraManager", "created by the root");
    return *s_instance;
}

bool ZephoraManager::isExecuting()
{
    // The flag is kept in ZephoraExecution rather than in the manager, so it does not belong to
    // any one instance.
    return ZephoraExecution::isExecuting();
}

void ZephoraManager::setExecuting(bool executing)
{
    ZephoraExecution::setExecuting(executing);
}

qint64 ZephoraManager::elapsedMs(qint64 since) const
{
    return m_clock.nowMs() - since;
}

// Checks permission, then the busy flag, then the gap. A refused press changes neither
// m_lastExecutionTime nor the version, so it does not prolong the gap: after a run accepted at 0
// ms, an unscaled gap refuses a press at 600 ms but lets one at 1100 ms through if the run is
// over.
QCoro::Task<> ZephoraManager::go()
{
    log(u"go() 被调用, keyType: KeyType.keyDown"_s);
    const bool allowed = m_context.isAccessAllowed();
    log(u"权限检查结果: screenTextIsAllowd="_s + boolText(allowed));
    if (!allowed) {
        log(u"权限未授权，请求权限"_s);
        // The press is used up by the request. The run does not resume once access is granted, so
        // another press is needed.
        m_context.requestAccess();
        co_return;
    }
    if (isExecuting()) {
        log(u"正在执行中，忽略本次调用"_s);
        co_return;
    }
    const QDateTime now = m_clock.now();
    if (m_lastExecutionTime) {
        const qint64 passed = m_lastExecutionTime->msecsTo(now);
        // A clock set back must not lock the action out until it catches up again.
        if (passed >= 0 && passed < intervals::scaled(kMinimumGap).count()) {
            log(u"防抖节流：忽略1秒内的重复调用"_s);
            co_return;
        }
    }

    // Taken at acceptance, not at completion, so the gap is measured from start to start.
    m_lastExecutionTime = now;
    log(u"开始执行，version: "_s + number(m_zephoraVersion + 1));
    ++m_zephoraVersion;
    // Must stay ahead of the first await: while the action is suspended the event loop can deliver
    // another key press, and this flag is what turns it away.
    setExecuting(true);
    log(u"设置执行状态: isExecuting=true"_s);

    log(u"开始执行 _executeZephoraAction()"_s);
    auto running = executeZephoraAction();
    co_await std::move(running);
    // The action has already lowered the flag on each of its exits. Keep awaits out of the stretch
    // between that and this line, or a newer run could start there and have its flag cleared here.
    setExecuting(false);
    log(u"重置执行状态: isExecuting=false"_s);
}

QCoro::Task<std::optional<ClipboardItems>> ZephoraManager::readScreenTexts()
{
    log(u"开始获取屏幕选中文本"_s);
    const qint64 started = m_clock.nowMs();
    std::optional<ClipboardItems> screenTexts;
    // A read that takes longer is abandoned here and may still finish in the background.
    auto reading = core::withTimeout(m_context.readSelection(), intervals::limit(kSelectionLimit));
    const std::optional<std::optional<ClipboardItems>> read = co_await std::move(reading);
    // The outer optional is empty when the time limit struck, the inner one when the read finished
    // without a selection. Both leave screenTexts empty and differ only in the log.
    if (!read) {
        log(u"获取屏幕选中文本超时"_s);
    } else if (*read) {
        ClipboardItems kept;
        for (const ClipboardRecord &item : **read) {
            // Drops null records and text items that are blank after trimming; a text item without
            // text counts as blank. Other content types stay whatever their text. Later code
            // relies on this when it dereferences the first record unchecked.
            if (item
                && (!isTextItem(*item)
                    || !Helper::trimmed(item->text.value_or(QString())).isEmpty()))
                kept.append(item);
        }
        log(u"过滤后屏幕文本数量: "_s + afterBefore(kept.size(), (*read)->size()));
        if (kept.isEmpty())
            log(u"过滤后屏幕文本为空，设置为null"_s);
        else
            screenTexts = std::move(kept);
    }
    log(u"⚡ 获取屏幕选中文本完成，数量: "_s + number(countOf(screenTexts)) + u", 耗时: "_s
        + number(elapsedMs(started)) + u"ms"_s);
    co_return screenTexts;
}

std::optional<ClipboardItems> ZephoraManager::readClipboard()
{
    log(u"开始获取剪贴板内容"_s);
    std::optional<ClipboardItems> clipboard;
    Result<std::optional<ClipboardItems>> latest = m_context.latestClipboard();
    // A failed read is treated as no clipboard, so the run continues with the selection.
    if (!latest) {
        log(u"获取剪贴板内容失败: "_s + latest.error().message, latest.error().message);
        return std::nullopt;
    }
    if (*latest) {
        ClipboardItems items = **latest;
        // Null records go first, because both the age check below and the later image lookup
        // dereference the first record.
        items.removeIf([](const ClipboardRecord &item) { return !item; });
        // The time of the first record decides for the whole list. A time in the future gives a
        // negative age and passes the limit.
        if (!items.isEmpty()) {
            // Whole seconds, cut toward zero: 10.9 s still counts.
            const qint64 age = items.first()->time.msecsTo(m_clock.now()) / 1000;
            log(u"剪贴板内容年龄: "_s + number(age) + u"秒"_s);
            if (age > kClipboardMaxAgeSeconds)
                log(u"剪贴板内容超过10秒，设置为null"_s);
            else
                clipboard = std::move(items);
        } else {
            // An empty list has no first record to date. It is returned as present but empty,
            // which countOf() treats the same as no list.
            clipboard = std::move(items);
        }
    }
    log(u"获取剪贴板内容完成，数量: "_s + number(countOf(clipboard)));
    return clipboard;
}

QCoro::Task<> ZephoraManager::executeZephoraAction()
{
    // Copied once, so everything this run tags or launches carries the same number across all
    // awaits.
    const qint64 run = m_zephoraVersion;
    const qint64 started = m_clock.nowMs();
    log(u"⚡ Zephora开始执行"_s);

    auto reading = readScreenTexts();
    const std::optional<ClipboardItems> screenTexts = co_await std::move(reading);
    const std::optional<ClipboardItems> clipboard = readClipboard();

    log(u"开始获取支持Zephora的功能列表"_s);
    const QList<Feature> features = m_features.getZephoraFeatures();
    log(u"支持Zephora的功能数量: "_s + number(features.size()));
    // This is the one exit that tells the user something. When features are listed but all are
    // disabled, the run ends further down with a log line only.
    if (features.isEmpty()) {
        log(u"没有配置任何Zephora功能"_s);
        m_context.showToast(u"您尚未配置任何Zephora功能，请前往设置页面进行配置"_s);
        setExecuting(false);
        co_return;
    }

    log(u"screenTexts count: "_s + number(countOf(screenTexts)) + u", clipboard count: "_s
        + number(countOf(clipboard)));
    log(u"⚡ 开始检查功能匹配"_s);
    // countOf() maps both an absent and an empty list to 0, so either form of having no content
    // stops here before any feature is asked.
    if (countOf(screenTexts) == 0 && countOf(clipboard) == 0) {
        log(u"没有任何内容，跳过功能匹配"_s);
        setExecuting(false);
        co_return;
    }

    const qint64 ratingStarted = m_clock.nowMs();
    // Runs parallel to kGroups: groups[i] collects the features whose rating equals
    // kGroups[i].priority.
    std::array<QList<CandidatesResult>, kGroups.size()> groups;
    for (const Feature &feature : features) {
        if (!feature.isZephoraEnabled)
            continue;
        const Result<ZephoraRating> rating =
                m_context.canHandle(feature, screenTexts, clipboard, run);
        // One feature's failure must not end the run, so it is logged and the next feature is
        // rated.
        if (!rating) {
            log(u"功能检查失败 "_s + feature.name + u": "_s + rating.error().message,
                rating.error().message);
            continue;
        }
        if (rating->priority != 0)
            log(u"功能 "_s + feature.name + u" 匹配: priority="_s + number(rating->priority));
        const qsizetype group = groupIndex(rating->priority);
        // A rating outside the table gives -1, and the feature drops out here.
        if (group >= 0)
            groups[group].append(CandidatesResult{feature, rating->label});
    }
    // Pass only priorities listed in kGroups; any other gives -1 and would index outside the
    // array.
    const auto sizeOf = [&groups](qint64 priority) {
        return number(groups[groupIndex(priority)].size());
    };
    log(u"⚡ 功能匹配完成: priority0="_s + sizeOf(3) + u", priority1="_s + sizeOf(20)
        + u", priority2="_s + sizeOf(10) + u", precisionScreen="_s + sizeOf(30)
        + u", precisionClipboard="_s + sizeOf(40) + u", 耗时: "_s + number(elapsedMs(ratingStarted))
        + u"ms"_s);

    QList<CandidatesResult> candidates;
    // Only the first non-empty group goes on. With two features rated 30 and one rated 40, the two
    // are kept and the third is not offered, even if pruning later removes both.
    for (std::size_t i = 0; i < kGroups.size(); ++i) {
        if (!groups[i].isEmpty()) {
            candidates = groups[i];
            log(QString::fromUtf16(kGroups[i].choiceLine) + number(candidates.size()));
            break;
        }
    }
    if (candidates.isEmpty()) {
        log(u"没有功能能够处理当前内容"_s);
        setExecuting(false);
        co_return;
    }

    log(u"最终候选功能数量: "_s + number(candidates.size()));
    m_caches.clearExpiredCache();
    const qint64 probeStart = m_clock.nowMs();
    const bool hasScreenText = hasCandidate(candidates, FeatureKey::screenText);
    const bool hasImageRecognition = hasCandidate(candidates, FeatureKey::imageTextRecognition);
    const bool hasQrCode = hasCandidate(candidates, FeatureKey::qrCodeTool);
    std::optional<QByteArray> imageBytes;
    // The selection's first item has precedence, and the clipboard's first item is used only if
    // that one has no image. Images in later items are not looked at.
    if (screenTexts && !screenTexts->isEmpty())
        imageBytes = screenTexts->first()->imageBytes;
    if (!imageBytes && clipboard && !clipboard->isEmpty())
        imageBytes = clipboard->first()->imageBytes;
    log(u"获取图片数据: "_s + (imageBytes ? u"有图片数据"_s : u"无图片数据"_s));
    // The probe object outlives the run, so its last finding is reset before qrDetected() is read
    // for the pruning below.
    if (m_qrProbe)
        m_qrProbe->resetQrDetected();
    log(u"开始并行执行识别任务: hasScreenText="_s + boolText(hasScreenText)
        + u", hasImageRecognition="_s + boolText(hasImageRecognition) + u", hasQrCode="_s
        + boolText(hasQrCode));
    std::optional<QString> probeText;
    if (hasScreenText && screenTexts && !screenTexts->isEmpty()) {
        probeText = screenTexts->first()->text;
        log(u"屏幕文本内容长度: "_s + number(probeText ? probeText->size() : 0));
    }

    // Started together (tasks run until their first suspension at once), joined below.
    const bool languageProbe = probeText && !probeText->isEmpty();
    // A probe runs only when a candidate depends on its outcome and there is input for it. For
    // language the first condition is already contained in probeText, which is set only when the
    // screen text feature is a candidate.
    const bool imageProbe = hasImageRecognition && imageBytes;
    const bool qrProbe = hasQrCode && imageBytes;
    std::optional<QCoro::Task<>> language, image, qr;
    if (languageProbe)
        language = runLanguageProbe(*probeText, run, probeStart);
    if (imageProbe)
        image = runImageProbe(*imageBytes, run, probeStart);
    if (qrProbe && m_qrProbe)
        qr = runQrProbe(*imageBytes, run, probeStart);
    // Awaiting in sequence costs about as much as the slowest probe, since all of them are already
    // under way: 100, 300 and 200 ms take roughly 300 ms, not 600.
    if (language)
        co_await std::move(*language);
    if (image)
        co_await std::move(*image);
    if (qr)
        co_await std::move(*qr);
    log(u"所有识别任务耗时: "_s + number(elapsedMs(probeStart)) + u" 毫秒"_s);

    // Without a QR holder an image counts as holding no code.
    std::optional<bool> qrDetected;
    if (m_qrProbe)
        qrDetected = m_qrProbe->qrDetected();
    else if (qrProbe)
        qrDetected = false;
    // Only this run's recognition counts: an earlier failure must not prune this run.
    const std::optional<bool> imageSuccess =
            imageProbe ? m_context.recognitionSuccess() : std::nullopt;

    // Three states matter here: true removes the image text features, false removes the QR tool,
    // and an empty value removes nothing. Testing with ! instead of == false would mix up the last
    // two.
    if (qrDetected == true) {
        const qsizetype before = removeKeys(
                candidates, {FeatureKey::screenshotTranslate, FeatureKey::imageTextRecognition});
        log(u"检测到二维码，过滤后候选数量: "_s + afterBefore(candidates.size(), before));
    } else if (qrDetected == false) {
        const qsizetype before = removeKeys(candidates, {FeatureKey::qrCodeTool});
        log(u"未检测到二维码，移除二维码工具，过滤后候选数量: "_s
            + afterBefore(candidates.size(), before));
    }
    // An empty value, as when no image probe ran, is not a failure and keeps the candidates.
    if (imageSuccess == false) {
        const qsizetype before = removeKeys(
                candidates, {FeatureKey::screenshotTranslate, FeatureKey::imageTextRecognition});
        log(u"图片文字识别失败，移除相关功能，过滤后候选数量: "_s
            + afterBefore(candidates.size(), before));
    }
    if (candidates.isEmpty()) {
        log(u"⚡ 过滤后没有可用功能 - 总耗时: "_s + number(elapsedMs(started)) + u"ms"_s);
        setExecuting(false);
        co_return;
    }
    log(u"过滤后剩余候选功能数量: "_s + number(candidates.size()));

    // Empty when there is no record for this run, for example because the language probe never
    // started; the language filter is then skipped altogether.
    if (const auto detected = m_context.detectedLanguage(run)) {
        const std::optional<QString> ui = m_context.uiLanguageCode();
        log(u"语言检测结果: "_s + orNull(*detected) + u", 当前语言: "_s + orNull(ui));
        // Compares two optionals, so a detection without a language equals an unknown interface
        // language. If only one of them is empty they differ, and the other branch applies.
        if (*detected == ui) {
            const qsizetype before = removeKeys(candidates, {FeatureKey::screenText});
            log(u"检测语言与当前语言相同，移除屏幕文本功能，过滤后: "_s
                + afterBefore(candidates.size(), before));
        } else {
            const qsizetype before =
                    removeKeys(candidates, {FeatureKey::polish, FeatureKey::explain});
            log(u"检测语言与当前语言不同，移除润色和解释功能，过滤后: "_s
                + afterBefore(candidates.size(), before));
        }
    }

    // The language filter can remove the last candidate: if only the screen text feature was left
    // and the selection is in the interface language, nothing is started.
    if (candidates.isEmpty()) {
        log(u"⚡ 语言过滤后没有可用功能 - 总耗时: "_s + number(elapsedMs(started)) + u"ms"_s);
        setExecuting(false);
        co_return;
    }
    log(u"最终候选功能数量: "_s + number(candidates.size()));

    if (candidates.size() == 1) {
        const CandidatesResult &only = candidates.first();
        const QString label = orNull(only.label);
        log(u"只有一个候选功能，直接执行: "_s + label);
        // The action gets copies of both lists, because the originals are const. A failure is only
        // logged, and the flag is lowered below either way.
        const Result<void> launched = m_context.execute(only.feature, screenTexts, clipboard, run);
        if (launched)
            log(u"功能执行成功: "_s + label);
        else
            log(u"功能执行失败 "_s + label + u": "_s + launched.error().message,
                launched.error().message);
        log(u"⚡ Zephora执行完成 - 总耗时: "_s + number(elapsedMs(started)) + u"ms"_s);
        setExecuting(false);
        co_return;
    }

    log(u"⚡ 多个候选功能，跳转到功能选择页 - 总耗时: "_s + number(elapsedMs(started)) + u"ms"_s);
    // Lowered before the chooser opens, so while it is on screen a new press is held back only by
    // the permission check and the gap.
    setExecuting(false);
    // Carries the run number along, so the chosen feature can later be started under the number
    // its content was collected for.
    const FeatureSelectorArguments arguments{candidates, screenTexts, clipboard, run};
    const Result<void> pushed =
            m_context.pushRoute(kFeatureSelectorRoute, arguments.toVariantMap());
    if (pushed)
        log(u"跳转功能选择页成功"_s);
    else
        log(u"跳转功能选择页失败: "_s + pushed.error().message, pushed.error().message);
}

QCoro::Task<bool> ZephoraManager::detectLanguageOf(QString text, qint64 version)
{
    auto detecting = m_context.detectLanguage(std::move(text), version);
    co_await std::move(detecting);
    // The constant gives the time limit a value to deliver, which lets runLanguageProbe() read an
    // empty result as a timeout.
    co_return true;
}

QCoro::Task<bool> ZephoraManager::recognizeImageOf(QByteArray image, qint64 version)
{
    auto recognising = m_context.recognizeImage(std::move(image));
    co_await std::move(recognising);
    // Reached also when the result arrives after the time limit. The cache entry is filed under
    // the run that asked, not under the current m_zephoraVersion. A success state that is still
    // empty is stored as false.
    m_caches.updateImageOcr(version, m_context.recognizedText(),
                            m_context.recognitionSuccess() == true);
    co_return true;
}

// The probe comes in as a parameter, so the calls after the await use the same object even if
// setQrCodeProbe() has been called in between.
QCoro::Task<bool> ZephoraManager::recognizeQrCodeOf(QrCodeProbe *probe, QByteArray image,
                                                    qint64 version)
{
    // The QR holder lives until exit.
    auto recognising = probe->recognizeQrCode(std::move(image));
    co_await std::move(recognising);
    m_caches.updateQrCode(version, probe->scanResult(), probe->qrDetected() == true);
    co_return true;
}

// Asks for the adaptive limit first and reports the duration afterwards, so a measurement can only
// influence later runs. The text is taken by value because a coroutine keeps its parameters across
// suspension, whereas a reference could outlive its target.
QCoro::Task<> ZephoraManager::runLanguageProbe(QString text, qint64 version, qint64 probeStart)
{
    const auto kind = RecognitionTaskType::LanguageDetection;
    auto waiting = core::withTimeout(detectLanguageOf(std::move(text), version),
                                     intervals::limit(m_timeouts.getAdaptiveTimeout(kind)));
    if (!co_await std::move(waiting))
        log(u"语言检测超时"_s);
    // Measured from the common start of all probes and recorded after a timeout as well; the value
    // is then at least about the length of the limit.
    const qint64 ms = elapsedMs(probeStart);
    m_timeouts.recordDuration(kind, ms);
    log(u"语言检测完成: "_s + number(ms) + u"ms"_s);
}

QCoro::Task<> ZephoraManager::runImageProbe(QByteArray image, qint64 version, qint64 probeStart)
{
    const auto kind = RecognitionTaskType::ImageRecognition;
    auto waiting = core::withTimeout(recognizeImageOf(std::move(image), version),
                                     intervals::limit(m_timeouts.getAdaptiveTimeout(kind)));
    if (!co_await std::move(waiting))
        log(u"图片识别超时"_s);
    const qint64 ms = elapsedMs(probeStart);
    m_timeouts.recordDuration(kind, ms);
    log(u"图片识别完成: "_s + number(ms) + u"ms"_s);
}

QCoro::Task<> ZephoraManager::runQrProbe(QByteArray image, qint64 version, qint64 probeStart)
{
    const auto kind = RecognitionTaskType::QrCodeRecognition;
    // m_qrProbe must not be null here; the caller starts this probe only after checking it.
    auto waiting = core::withTimeout(recognizeQrCodeOf(m_qrProbe, std::move(image), version),
                                     intervals::limit(m_timeouts.getAdaptiveTimeout(kind)));
    if (!co_await std::move(waiting))
        log(u"二维码识别超时"_s);
    const qint64 ms = elapsedMs(probeStart);
    m_timeouts.recordDuration(kind, ms);
    log(u"二维码识别完成: "_s + number(ms) + u"ms"_s);
}

void ZephoraManager::onReorder(int oldIndex, int newIndex)
{
    const QList<Feature> features = m_features.getZephoraFeatures();
    // A reorderable list reports the target as it was before the moved row is taken out, so a
    // downward move is one too high. Moving row 0 behind row 2 arrives as (0, 3) and becomes 2;
    // with five rows, a drop at the end arrives as 5 and becomes 4.
    if (oldIndex < newIndex)
        --newIndex;
    // Checked after the adjustment, so a drop at the very end is valid. An empty feature list
    // fails for any index.
    if (oldIndex < 0 || oldIndex >= features.size() || newIndex < 0
        || newIndex >= features.size()) {
        return;
    }
    // Both keys are taken from the list fetched above before the first update, so that update
    // cannot change which feature the second one addresses.
    const FeatureKey moved = features.at(oldIndex).key;
    const FeatureKey displaced = features.at(newIndex).key;
    m_features.updateZephoraPriority(moved, newIndex);
    m_features.updateZephoraPriority(displaced, oldIndex);
}

Result<void> ZephoraManager::runCandidate(const CandidatesResult &candidate,
                                          std::optional<ClipboardItems> screenTexts,
                                          std::optional<ClipboardItems> clipboard, qint64 version)
{
    // The version comes from the caller and not from m_zephoraVersion, which a later run may have
    // raised while the chooser was open. The result is held until the flag is cleared, so an error
    // reaches the caller with the flag already down.
    Result<void> started = m_context.execute(candidate.feature, std::move(screenTexts),
                                             std::move(clipboard), version);
    setExecuting(false);
    return started;
}
