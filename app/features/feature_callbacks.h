#pragma once

#include "features/default_features.h"
#include "features/feature_actions.h"
#include "models/clipboard_content_type.h"
#include "models/feature_key.h"
#include "models/key_type.h"

#include <QString>
#include <qcorotask.h>

#include <optional>

// How well a feature suits the given content: 0 refuses; higher groups are preferred by the
// one-key action. The label, translated, names what the feature would do with it.
struct CanHandleResult
{
    qint64 priority = 0;
    std::optional<QString> label;

    bool operator==(const CanHandleResult &) const = default;
};

namespace features {

// The optional, named inputs of a feature run. Hotkeys give only the key type, the menu-bar menu
// nothing, the one-key action the selection, the clipboard and its run number.
struct ExecuteArgs
{
    std::optional<ClipboardItems> screenTexts;
    std::optional<ClipboardItems> clipboard;
    std::optional<KeyType> keyType;
    std::optional<qint64> version;
};

// Rates the current selection and clipboard for one feature; labels are translated now.
CanHandleResult canHandle(FeatureKey key, const std::optional<ClipboardItems> &screenTexts,
                          const std::optional<ClipboardItems> &clipboard,
                          const Translate &translate);

// The rate, run and open callbacks of the built-in features, by feature key: the callbacks never
// change with what the user stores, so every record with a key shares them. Keeps no state
// between calls. One instance, made by the root and alive until exit (so `this` outlives every
// await); UI thread only.
class FeatureCallbacks
{
public:
    FeatureCallbacks(FeatureActions actions, Translate translate);
    ~FeatureCallbacks();
    FeatureCallbacks(const FeatureCallbacks &) = delete;
    FeatureCallbacks &operator=(const FeatureCallbacks &) = delete;

    static FeatureCallbacks &instance(); // glue code only: hotkeys, menu-bar menu, one-key action

    CanHandleResult canHandle(FeatureKey key, const std::optional<ClipboardItems> &screenTexts,
                              const std::optional<ClipboardItems> &clipboard) const;
    // Runs the feature; callers start it without waiting. A key release does nothing.
    QCoro::Task<> execute(FeatureKey key, ExecuteArgs args = {});
    // Whether the feature has an open callback at all (show-window and the one-key action do not).
    static bool hasOpen(FeatureKey key);
    // Shows the feature's page, when it has one that opens without input.
    void open(FeatureKey key);

private:
    using Items = std::optional<ClipboardItems>;

    bool signedIn();
    // The selection fetch: when neither list holds anything, both become the fetched items.
    QCoro::Task<ExecuteArgs> fetch(ExecuteArgs args);
    void goTo(const QString &route, const FeatureActions::RouteParameters &parameters = {});
    // Opens the route, then shows and focuses the window on it.
    void showPage(const QString &route, const FeatureActions::RouteParameters &parameters = {});

    QCoro::Task<> urlEncodeDecode(ExecuteArgs args);
    QCoro::Task<> qrCodeTool(ExecuteArgs args);
    QCoro::Task<> screenText(ExecuteArgs args);
    QCoro::Task<> clipboard(ExecuteArgs args);
    QCoro::Task<> polishOrExplain(FeatureKey key, ExecuteArgs args);
    QCoro::Task<> screenshotTranslate(ExecuteArgs args);
    QCoro::Task<> imageTextRecognition(ExecuteArgs args);
    QCoro::Task<> contentCompare(ExecuteArgs args);
    QCoro::Task<> imageCompress(ExecuteArgs args);
    QCoro::Task<> quickSearch(ExecuteArgs args);
    QCoro::Task<> openWithFetch(ExecuteArgs args, QString route);

    FeatureActions m_actions;
    Translate m_translate;
    static inline FeatureCallbacks *s_instance = nullptr;
};

} // namespace features
