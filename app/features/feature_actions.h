#pragma once

#include "models/clipboard_content_type.h"
#include "models/feature_key.h"
#include "models/main_mode.h"
#include "models/search_engine_config.h"
#include "recognition/recognition_cache_manager.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <qcorotask.h>

#include <functional>
#include <optional>

class ClipboardManager;
class ImageRecognitionProvider;
class PolishManagerProvider;
class ScreenRecordingPermission;
class SettingDb;
class TranslateManagerProvider;
class UserInfoProvider;

namespace features {

// What the built-in features' callbacks do to the rest of the application. The features sit
// below the router and the window rules, so the composition root fills this in once; tests fill
// it with fakes. Every member must be set before a callback runs.
struct FeatureActions
{
    using RouteParameters = QMap<QString, QString>;

    // Interface layer: navigation by route name, and the show-window toggle.
    std::function<void(const QString &route, const RouteParameters &parameters)> goNamed;
    std::function<void()> switchWindowShowAndFocus;
    // The one-key action (its manager needs the other holders, so the root wires it).
    std::function<void()> runZephora;
    // Shows and focuses the main window; returns once it is shown.
    std::function<void()> windowShowAndFocus;

    std::function<bool()> isLoggedIn;
    // Starts the automatic sign-in without waiting for it.
    std::function<void()> autoLogin;

    // The selection, else a clipboard read of the last few seconds.
    std::function<QCoro::Task<std::optional<ClipboardItems>>()>
            getScreenSelectedTextOrClipboardText;
    // Reads the clipboard now.
    std::function<QCoro::Task<ClipboardItems>()> checkClipboardContentType;
    // The latest clipboard contents the clipboard history keeps in memory; null without any.
    std::function<ClipboardRecord()> latestClipboardContent;
    // Whether the registry holds the feature switched on.
    std::function<bool(FeatureKey key)> isFeatureEnabled;
    // A region capture; none when canceled or not allowed.
    std::function<QCoro::Task<std::optional<QByteArray>>()> takeScreenshot;

    // Each starts its work and returns without waiting for it.
    std::function<void(std::optional<QString> text)> handleTranslate;
    std::function<void(QByteArray image)> handleImageTranslate;
    std::function<void(QString text)> handlePolish;
    std::function<void(QString text)> handleExplain;
    // Turns the polish page to polishing or explaining, for a call that hands over no text.
    std::function<void(MainMode mode)> showPolishMainMode;
    std::function<void(QByteArray image, std::optional<qint64> version)> recognizeWithImageCached;
    // The QR tool's holder: draws a code of the text, or reads the code in an image (through the
    // one-key action's cache of run `version` when it has one).
    std::function<void(QString text)> generateQrCode;
    std::function<void(QByteArray image, std::optional<qint64> version)> recognizeQrCodeCached;

    // What the one-key action's run `version` already recognised in its capture.
    std::function<std::optional<RecognitionCache>(std::optional<qint64> version)> recognitionCache;
    // Shows a recognised text from that cache as a successful recognition.
    std::function<void(QString text)> useCachedRecognition;

    std::function<QCoro::Task<SearchEngineConfig>()> getQuickSearchEngine;
    // Whether the desktop has an application for the URL, and opening it there.
    std::function<QCoro::Task<bool>(QUrl url)> canLaunchUrl;
    std::function<QCoro::Task<bool>(QUrl url)> launchUrl;
};

// Every action the state holders and desktop helpers of this layer answer; the root still fills
// goNamed and switchWindowShowAndFocus. The referenced objects must live until exit; the feature
// registry and the clipboard history are the ones the root made (their instances), looked up
// when an action runs.
FeatureActions bindFeatureActions(UserInfoProvider &user, TranslateManagerProvider &translate,
                                  PolishManagerProvider &polish,
                                  ImageRecognitionProvider &recognition,
                                  RecognitionCacheManager &caches, ClipboardManager &clipboard,
                                  SettingDb &settings, ScreenRecordingPermission &permission);

} // namespace features
