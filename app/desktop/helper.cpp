#include "desktop/helper.h"

#include "clipboard/async_clipboard_service.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/host.h"
#include "core/notifier.h"
#include "core/with_timeout.h"
#include "host_api/clipboard.h"
#include "host_api/file_revealer.h"
#include "host_api/method_channel.h"
#include "host_api/screen_capturer.h"
#include "host_api/url_launcher.h"
#include "i18n/translation_lookup.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kSelectionLimit = 1200ms;
constexpr qint64 kRecentClipboardSeconds = 10;
constexpr qint64 kScreenshotMaxAgeMs = 60 * 60 * 1000;
constexpr auto kClipboardImageLimit = 800ms;

// ECMAScript's \s: White_Space plus the BOM, without U+0085.
const QString kJsSpace =
        uR"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})"_s;
// ECMAScript's line terminators, where "." stops and multiline "^" and "$" match.
const QString kJsLineTerminators = uR"(\n\r\x{2028}\x{2029})"_s;

bool isDartSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680
            || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F
            || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

struct CodePattern
{
    const char16_t *pattern;
    bool multiline;
    bool ignoreCase;
};

// Line-start patterns that let mostly non-Latin text through to the full test.
const std::array<CodePattern, 7> kGatePatterns = {{
        {uR"(^(import|package)\s+[\w.]+;)", true, false},
        {uR"(^class\s+\w+)", true, false},
        {uR"(^func\s+\w+)", true, false},
        {uR"(^def\s+\w+)", true, false},
        {uR"(^#include)", true, false},
        {uR"(^using\s+namespace)", true, false},
        {uR"(^<\?php)", true, false},
}};

const std::array<CodePattern, 28> kCodePatterns = {{
        {uR"(^(import|export|package)\s+[\w.]+;)", true, false},
        {uR"(^(class|interface|enum|struct)\s+\w+)", true, false},
        {uR"(^(public|private|protected)\s+)", true, false},
        {uR"(function\s+\w+\s*\()", true, false},
        {uR"(def\s+\w+\s*\()", true, false},
        {uR"(fn\s+\w+\s*\()", true, false},
        {uR"(func\s+\w+\s*\()", true, false},
        {uR"(var\s+\w+\s*[:=])", true, false},
        {uR"(const\s+\w+\s*[:=])", true, false},
        {uR"(let\s+\w+\s*[:=])", true, false},
        {uR"(val\s+\w+\s*[:=])", true, false},
        {uR"(^\s*@\w+)", true, false},
        {uR"(^\s*(if|for|while|switch|try|catch)\s*\()", true, false},
        {uR"(^\s*return\s+)", true, false},
        {uR"(=>)", true, false},
        {uR"([{]\s*$)", true, false},
        {uR"([};]\s*$)", true, false},
        {uR"(^\s*<[a-zA-Z]+.*>.*</[a-zA-Z]+>\s*$)", true, false},
        {uR"(^\s*<[a-zA-Z]+[^>]*>$)", true, false},
        {uR"(^\s*//)", true, false},
        {uR"(^\s*#\s)", true, false},
        {uR"(/\*[\s\S]*?\*/)", false, false},
        {uR"(^\s*SELECT\s+.+\s+FROM\s+)", true, true},
        {uR"(\$\w+)", true, false},
        {uR"(console\.log\()", true, false},
        {uR"(System\.out\.print)", true, false},
        {uR"(fmt\.Print)", true, false},
        {uR"(print\()", true, false},
}};

template <std::size_t N>
std::array<QRegularExpression, N> compile(const std::array<CodePattern, N> &patterns)
{
    std::array<QRegularExpression, N> compiled;
    for (std::size_t i = 0; i < N; ++i)
        compiled[i] = Helper::ecmaRegex(QString::fromUtf16(patterns[i].pattern),
                                        patterns[i].multiline, patterns[i].ignoreCase);
    return compiled;
}

int countMatches(const QRegularExpression &regex, const QString &text)
{
    int count = 0;
    QRegularExpressionMatchIterator it = regex.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

const QRegularExpression &urlRegex()
{
    static const QRegularExpression regex =
            Helper::ecmaRegex(uR"(^[@]?[a-zA-Z][a-zA-Z0-9+.-]*://[^\s]+$)"_s, false, true);
    return regex;
}

} // namespace

QString Helper::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isDartSpace(text.at(begin)))
        ++begin;
    while (end > begin && isDartSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QRegularExpression Helper::ecmaRegex(const QString &pattern, bool multiline, bool ignoreCase)
{
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar escaped = pattern.at(++i);
            if (escaped == u's')
                out += inClass ? kJsSpace : u'[' + kJsSpace + u']';
            else if (escaped == u'S')
                out += inClass ? u"\\S"_s : u"[^"_s + kJsSpace + u']';
            else
                out += u'\\' + escaped;
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            out += c;
            continue;
        }
        if (c == u'[')
            inClass = true;
        if (c == u'.')
            out += u"[^"_s + kJsLineTerminators + u']';
        else if (c == u'^')
            out += multiline ? u"(?<![^"_s + kJsLineTerminators + u"])"_s : u"\\A"_s;
        else if (c == u'$')
            out += multiline ? u"(?![^"_s + kJsLineTerminators + u"])"_s : u"\\z"_s;
        else
            out += c;
    }
    QRegularExpression regex(out,
                             ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                        : QRegularExpression::NoPatternOption);
    regex.optimize();
    return regex;
}

bool Helper::isCode(const QString &text)
{
    static const auto gates = compile(kGatePatterns);
    static const auto patterns = compile(kCodePatterns);
    static const QRegularExpression symbols(uR"([{}[\]();:=<>&|!.,+\-*/%^])"_s);

    const QString stripped = trimmed(text);
    if (stripped.isEmpty())
        return false;

    const qsizetype length = text.size();
    const qsizetype nonAscii =
            std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 127; });
    if (length > 0 && double(nonAscii) / double(length) > 0.3) {
        const bool passes =
                std::any_of(gates.cbegin(), gates.cend(), [&](const QRegularExpression &gate) {
                    return gate.match(text).hasMatch();
                });
        if (!passes)
            return false;
    }

    int matches = 0;
    for (const QRegularExpression &pattern : patterns)
        matches += countMatches(pattern, text);
    if (matches >= 2)
        return true;

    const int symbolCount = countMatches(symbols, text);
    const QStringList lines = text.split(u'\n');
    int nonBlank = 0;
    int indented = 0;
    for (const QString &line : lines) {
        if (!trimmed(line).isEmpty())
            ++nonBlank;
        if (line.startsWith(u"  "_s) || line.startsWith(u'\t'))
            ++indented;
    }
    if (nonBlank == 0)
        return false;

    if (stripped.startsWith(u'{') && stripped.endsWith(u'}') && text.contains(u':')
        && text.contains(u'"'))
        return true;
    if (stripped.startsWith(u'[') && stripped.endsWith(u']') && text.contains(u','))
        return true;

    const double symbolRatio = double(symbolCount) / double(length);
    int score = symbolRatio > 0.1 ? 2 : symbolRatio > 0.05 ? 1 : 0;
    score += 3 * matches;
    if (double(indented) / double(nonBlank) > 0.3)
        score += 1;
    return length >= 50 ? score >= 2 : score >= 4;
}

bool Helper::isJson(const QString &text)
{
    if (text.isEmpty())
        return false;
    return (text.startsWith(u'{') && text.endsWith(u'}'))
            || (text.startsWith(u'[') && text.endsWith(u']'));
}

bool Helper::isUrl(const QString &text)
{
    if (text.isEmpty())
        return false;
    return urlRegex().match(trimmed(text)).hasMatch();
}

bool Helper::isEncodedUrl(const QString &text)
{
    static const QRegularExpression encoded(u"%[0-9A-Fa-f]{2}"_s);
    return encoded.match(text).hasMatch();
}

bool Helper::isNumber(const QString &text)
{
    static const QRegularExpression number(
            uR"(\A[+-]?(?:NaN|Infinity|(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\z)"_s);
    if (text.isEmpty())
        return false;
    return number.match(trimmed(text)).hasMatch();
}

QCoro::Task<std::optional<ClipboardItems>> Helper::getScreenSelectedText()
{
    auto reading = AsyncClipboardService::safeGetScreenSelectedText();
    std::optional<ClipboardItems> items = co_await std::move(reading);
    co_return items;
}

QCoro::Task<std::optional<ClipboardItems>> Helper::getScreenSelectedTextOrClipboardText()
{
    // A read that takes longer is abandoned here and may still finish in the background.
    auto reading = core::withTimeout(getScreenSelectedText(), intervals::limit(kSelectionLimit));
    const auto selection = co_await std::move(reading);
    if (!selection)
        qDebug().noquote() << u"🟡 获取屏幕选中文本超时"_s;
    else if (*selection && !(*selection)->isEmpty())
        co_return **selection;

    if (!s_latestClipboard)
        co_return std::nullopt;
    const ClipboardRecord latest = s_latestClipboard();
    if (latest && isRecentClipboardRead(latest->time, Clock::system().now()))
        co_return ClipboardItems{latest};
    co_return std::nullopt;
}

void Helper::setLatestClipboardSource(LatestClipboardSource source)
{
    s_latestClipboard = std::move(source);
}

bool Helper::isRecentClipboardRead(const QDateTime &readAt, const QDateTime &now)
{
    // Whole seconds, cut toward zero: 10.9 s still counts, 11 s does not.
    return readAt.msecsTo(now) / 1000 <= kRecentClipboardSeconds;
}

QCoro::Task<std::optional<QByteArray>> Helper::takeScreenshot(ScreenRecordingPermission &permission)
{
    // The permission's holder (the settings holder) lives until exit.
    if (!permission.isScreenRecordingAllowed()) {
        auto requesting = permission.requestScreenRecordingAllowed();
        co_await std::move(requesting);
        co_return std::nullopt;
    }
    const std::shared_ptr<ScreenCapturer> capturer = host::plugin<ScreenCapturer>();
    const std::shared_ptr<Clipboard> clipboard = host::plugin<Clipboard>();
    if (!capturer || !clipboard)
        co_return std::nullopt;
    auto capturing = capturer->captureRegion(localizedText(u"capture_region_hint"_s));
    const ScreenCapturer::Outcome outcome = co_await std::move(capturing);
    if (outcome.status == ScreenCapturer::Status::Failed && Notifier::current())
        Notifier::current()->showToast(outcome.error);
    if (outcome.status != ScreenCapturer::Status::Captured)
        co_return std::nullopt;

    // The capture hands its image over through the clipboard.
    auto listing = core::withTimeout(clipboard->items(), intervals::limit(kClipboardImageLimit));
    const auto items = co_await std::move(listing);
    if (!items || !*items)
        co_return std::nullopt;
    for (qsizetype i = 0; i < (*items)->size(); ++i) {
        if (!(*items)->at(i).offers(Clipboard::Format::Png))
            continue;
        auto reading = core::withTimeout(clipboard->readImage(i, Clipboard::Format::Png),
                                         intervals::limit(kClipboardImageLimit));
        const auto bytes = co_await std::move(reading);
        if (bytes && *bytes && !(*bytes)->isEmpty())
            co_return **bytes;
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<Result<std::optional<QString>>> Helper::ocrImage(QByteArray imageBytes)
{
    auto recognising = ocrImageNative(std::move(imageBytes));
    Result<std::optional<QString>> text = co_await std::move(recognising);
    co_return text;
}

QCoro::Task<Result<std::optional<QString>>> Helper::ocrImageNative(QByteArray imageBytes)
{
    BinaryMessenger *messenger = host::messenger();
    if (!messenger)
        co_return fail(ErrorKind::Failed, u"native_ocr: no host messenger"_s);
    const MethodChannel channel(*messenger, u"native_ocr"_s);
    const QVariantMap arguments{{u"imageBytes"_s, imageBytes}};
    auto calling = channel.invokeMethod(u"recognizeText"_s, arguments);
    const MethodResult result = co_await std::move(calling);
    if (result.isError()) {
        qDebug().noquote() << u"Native OCR error: "_s + result.errorMessage();
        co_return std::optional<QString>();
    }
    if (result.isNotImplemented())
        co_return fail(ErrorKind::Failed, u"native_ocr: recognizeText is not implemented"_s);
    if (result.value().typeId() != QMetaType::QString)
        co_return fail(ErrorKind::Parse, u"native_ocr: the answer is not a string"_s);
    co_return std::optional<QString>(result.value().toString());
}

QCoro::Task<LanguageDetection> Helper::detectLanguageMacOS(QString text,
                                                           QHash<QString, double> hints)
{
    BinaryMessenger *messenger = host::messenger();
    if (!messenger)
        co_return LanguageDetection();
    QVariantMap arguments{{u"text"_s, text}};
    if (!hints.isEmpty()) {
        QVariantMap hintMap;
        for (auto it = hints.cbegin(); it != hints.cend(); ++it)
            hintMap.insert(it.key(), it.value());
        arguments.insert(u"hints"_s, hintMap);
    }
    arguments.insert(u"max"_s, 4);

    const MethodChannel channel(*messenger, u"tavolune/macos_language"_s);
    auto calling = channel.invokeMethod(u"detectLanguage"_s, arguments);
    const MethodResult result = co_await std::move(calling);
    if (!result.isSuccess() || result.value().typeId() != QMetaType::QVariantMap)
        co_return LanguageDetection();

    const auto isNumber = [](const QVariant &value) {
        const int type = value.typeId();
        return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                || type == QMetaType::ULongLong || type == QMetaType::Double
                || type == QMetaType::Float;
    };
    const QVariantMap answer = result.value().toMap();
    LanguageDetection detection;
    if (answer.contains(u"lang"_s)) {
        if (answer.value(u"lang"_s).typeId() != QMetaType::QString)
            co_return LanguageDetection();
        detection.lang = answer.value(u"lang"_s).toString();
    }
    if (answer.contains(u"prob"_s)) {
        if (!isNumber(answer.value(u"prob"_s)))
            co_return LanguageDetection();
        detection.prob = answer.value(u"prob"_s).toDouble();
    }
    if (answer.contains(u"topN"_s)) {
        if (answer.value(u"topN"_s).typeId() != QMetaType::QVariantList)
            co_return LanguageDetection();
        for (const QVariant &candidate : answer.value(u"topN"_s).toList()) {
            if (candidate.typeId() != QMetaType::QVariantMap)
                co_return LanguageDetection();
            detection.candidates.append(candidate.toMap());
        }
    }
    co_return detection;
}

QCoro::Task<> Helper::cleanupOldScreenshots()
{
    // Only the app's own temporary folder: the shared temp root holds other users' files.
    const QDir folder(app_paths::temporaryDirectory());
    if (!folder.exists()) {
        qDebug().noquote() << u"清理临时截图文件失败: "_s + u"no temporary folder"_s;
        co_return;
    }
    const QDateTime now = Clock::system().now();
    int deleted = 0;
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (!name.startsWith(u"screenshot_"_s) || !name.endsWith(u".png"_s))
            continue;
        const QDateTime modified = file.lastModified();
        if (!modified.isValid()) {
            qDebug().noquote() << u"删除过期截图文件失败: "_s + file.filePath() + u", "_s
                            + u"no modification time"_s;
            continue;
        }
        if (modified.msecsTo(now) <= kScreenshotMaxAgeMs)
            continue;
        QFile victim(file.filePath());
        if (!victim.remove()) {
            qDebug().noquote() << u"删除过期截图文件失败: "_s + file.filePath() + u", "_s
                            + victim.errorString();
            continue;
        }
        ++deleted;
    }
    if (deleted > 0)
        qDebug().noquote() << u"清理了 "_s + QString::number(deleted) + u" 个过期的临时截图文件"_s;
}

QCoro::Task<Result<void>> Helper::openDefaultBrowser(QString url)
{
    if (url.isEmpty())
        co_return Result<void>();
    const QUrl uri(url, QUrl::StrictMode);
    if (!uri.isValid())
        co_return fail(ErrorKind::Parse, u"Invalid URI: "_s + uri.errorString());
    const std::shared_ptr<UrlLauncher> launcher = host::plugin<UrlLauncher>();
    if (!launcher)
        co_return fail(ErrorKind::Failed, u"no URL launcher"_s);
    auto asking = launcher->canLaunch(uri);
    const bool launchable = co_await std::move(asking);
    if (!launchable)
        co_return Result<void>();
    auto launching = launcher->launch(uri);
    const bool launched = co_await std::move(launching);
    if (!launched)
        co_return fail(ErrorKind::Failed, u"Could not launch "_s + url);
    co_return Result<void>();
}

void Helper::copyToClipboard(const QString &text)
{
    if (const std::shared_ptr<Clipboard> clipboard = host::plugin<Clipboard>())
        clipboard->setText(text);
    if (Notifier *notifier = Notifier::current())
        notifier->showToast(localizedText(u"copied_to_clipboard"_s));
}

QCoro::Task<bool> Helper::openFileLocation(QString path)
{
    if (path.isEmpty()) {
        qDebug().noquote() << u"文件路径为空"_s;
        co_return false;
    }
    // Paths often arrive as file URLs or percent-encoded ("my%20file.txt"); check the real name.
    QString local = path;
    if (path.startsWith(u"file:"_s)) {
        const QUrl url(path);
        if (url.isLocalFile())
            local = url.toLocalFile();
    } else if (!QFileInfo::exists(path)) {
        const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
        if (QFileInfo::exists(decoded))
            local = decoded;
    }

    const std::shared_ptr<FileRevealer> revealer = host::plugin<FileRevealer>();
    if (!revealer) {
        qDebug().noquote() << u"打开文件位置异常: "_s + u"no file revealer"_s;
        co_return false;
    }
    auto revealing = revealer->reveal(local);
    const FileRevealer::Outcome outcome = co_await std::move(revealing);
    if (!outcome.ran) {
        qDebug().noquote() << u"open -R 失败: "_s + outcome.error;
        co_return false;
    }
    qDebug().noquote() << u"macOS open -R 结果: "_s + QString::number(outcome.exitCode);
    co_return outcome.exitCode == 0;
}
