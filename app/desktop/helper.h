#pragma once

#include "core/result.h"
#include "models/clipboard_content_type.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QVariantMap>
#include <qcorotask.h>

#include <functional>
#include <optional>

// The screen-recording permission a screenshot needs; the settings holder keeps it.
class ScreenRecordingPermission
{
public:
    virtual ~ScreenRecordingPermission() = default;
    virtual bool isScreenRecordingAllowed() const = 0;
    // Asks the system; whether it is granted afterwards.
    virtual QCoro::Task<bool> requestScreenRecordingAllowed() = 0;
};

// What the host's language detection said: the language code, its probability and every
// candidate map the host sent.
struct LanguageDetection
{
    QString lang = QStringLiteral("en");
    double prob = 0.0;
    QList<QVariantMap> candidates;
};

// Shared static helpers: the selection (with a fallback to what was just copied), classifying
// text, region screenshots, the host's text recognition and language detection, removing stale
// temporary screenshots, opening URLs, copying text and revealing files. UI thread only.
class Helper
{
public:
    using LatestClipboardSource = std::function<ClipboardRecord()>;

    static QCoro::Task<std::optional<ClipboardItems>> getScreenSelectedText();
    static QCoro::Task<std::optional<ClipboardItems>> getScreenSelectedTextOrClipboardText();
    // Where the latest clipboard contents kept in memory come from (the clipboard history).
    static void setLatestClipboardSource(LatestClipboardSource source);
    // A clipboard read counts as recent for 10 whole seconds.
    static bool isRecentClipboardRead(const QDateTime &readAt, const QDateTime &now);

    // Texts are measured in UTF-16 code units; patterns follow ECMAScript.
    static bool isCode(const QString &text);
    static bool isJson(const QString &text);
    static bool isUrl(const QString &text);
    static bool isEncodedUrl(const QString &text);
    static bool isNumber(const QString &text);

    // The selected region as encoded image bytes; none when canceled or failed, or after asking
    // for the screen-recording permission that is not granted yet.
    static QCoro::Task<std::optional<QByteArray>>
    takeScreenshot(ScreenRecordingPermission &permission);
    // The recognised text; none when the host answered with an error. Other failures (no
    // channel, a malformed answer) are returned as errors.
    static QCoro::Task<Result<std::optional<QString>>> ocrImage(QByteArray imageBytes);
    static QCoro::Task<Result<std::optional<QString>>> ocrImageNative(QByteArray imageBytes);
    static QCoro::Task<LanguageDetection> detectLanguageMacOS(QString text,
                                                              QHash<QString, double> hints);
    // Deletes "screenshot_*.png" older than an hour, directly inside the app's temporary folder.
    static QCoro::Task<> cleanupOldScreenshots();
    static QCoro::Task<Result<void>> openDefaultBrowser(QString url);
    static void copyToClipboard(const QString &text);
    // Takes a path or a file:// URL; percent-encoded paths are decoded.
    static QCoro::Task<bool> openFileLocation(QString path);

    // White space as Dart's trim() knows it (Unicode White_Space and the BOM).
    static QString trimmed(const QString &text);
    // An ECMAScript pattern as an equivalent PCRE pattern ("\s", ".", "^", "$" as JS has them).
    static QRegularExpression ecmaRegex(const QString &pattern, bool multiline,
                                        bool ignoreCase = false);

private:
    static inline LatestClipboardSource s_latestClipboard;
};
