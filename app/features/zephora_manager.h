#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "models/clipboard_content_type.h"
#include "models/feature.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <qcorotask.h>

#include <chrono>
#include <optional>

class AdaptiveTimeoutManager;
class FeatureManager;
class QrCodeProbe;
class RecognitionCacheManager;

// How well a feature can handle the content of one run; 0 when it cannot.
struct ZephoraRating
{
    qint64 priority = 0;
    std::optional<QString> label;
};

// One feature that may handle the content of a run, with the label of its rating.
struct CandidatesResult
{
    Feature feature;
    std::optional<QString> label;

    // What the chooser shows: the label, or the feature's name when there is none.
    QString displayName() const { return label.value_or(feature.name); }
};

// What the action hands to the feature chooser when several features are left.
struct FeatureSelectorArguments
{
    QList<CandidatesResult> features;
    std::optional<ClipboardItems> screenTexts;
    std::optional<ClipboardItems> clipboard;
    std::optional<qint64> version;

    // The route's argument map: "features", "screenTexts", "clipboard", "version"; a missing list
    // is a null value.
    QVariantMap toVariantMap() const;
    // Anything that is not such a map gives no candidates.
    static FeatureSelectorArguments fromVariant(const QVariant &arguments);
};

Q_DECLARE_METATYPE(CandidatesResult)

// Everything a run reads from or starts in the rest of the application. ZephoraHolders
// implements it over the real holders; tests fake it. Lives as long as the manager.
class ZephoraContext
{
public:
    virtual ~ZephoraContext();

    // The last known accessibility permission; no new system query.
    virtual bool isAccessAllowed() const = 0;
    // Starts the permission request without waiting for it.
    virtual void requestAccess() = 0;
    // The selection of the frontmost application; none when nothing could be read.
    virtual QCoro::Task<std::optional<ClipboardItems>> readSelection() = 0;
    // The items of the latest clipboard read, none before the first; an error when unreadable.
    virtual Result<std::optional<ClipboardItems>> latestClipboard() = 0;

    // The registry's rating of one feature; an error skips that feature.
    virtual Result<ZephoraRating> canHandle(const Feature &feature,
                                            const std::optional<ClipboardItems> &screenTexts,
                                            const std::optional<ClipboardItems> &clipboard,
                                            qint64 version) = 0;
    // Starts the feature's action without waiting for it; an error when it failed at once.
    virtual Result<void> execute(const Feature &feature, std::optional<ClipboardItems> screenTexts,
                                 std::optional<ClipboardItems> clipboard, qint64 version) = 0;

    // Leaves a detection record tagged with the run number.
    virtual QCoro::Task<> detectLanguage(QString text, qint64 version) = 0;
    // The ISO code of the detection record of run `version`: none when there is no record of
    // that run, an empty inner value when the record has no language.
    virtual std::optional<std::optional<QString>> detectedLanguage(qint64 version) const = 0;
    virtual std::optional<QString> uiLanguageCode() const = 0;

    // Recognises the text in an image; the two getters hold the outcome once it completes.
    virtual QCoro::Task<> recognizeImage(QByteArray image) = 0;
    virtual std::optional<QString> recognizedText() const = 0;
    virtual std::optional<bool> recognitionSuccess() const = 0;

    virtual void showToast(const QString &text) = 0;
    // Pushes a route without waiting for its result. A route the navigation refuses counts as
    // pushed (the navigation brings the window forward instead); an error when the push failed.
    virtual Result<void> pushRoute(const QString &route, const QVariantMap &arguments) = 0;
};

// The one-key action: looks at the selection and the recent clipboard, asks the features that
// take part how well they handle it, keeps the best group, sharpens it with quick recognitions
// (the language of the selection, text and a QR code in an image), then runs the one feature
// left or opens the chooser. Runs never overlap: the busy flag and a gap between accepted calls
// gate every call. One instance, created by the root and alive until exit (so `this` outlives
// every await); UI thread only.
class ZephoraManager
{
public:
    // Accepted calls are at least this far apart.
    static constexpr std::chrono::milliseconds kMinimumGap{1000};
    // The selection read is abandoned after this long.
    static constexpr std::chrono::milliseconds kSelectionLimit{3000};
    // Clipboard contents older than this many whole seconds are left out.
    static constexpr qint64 kClipboardMaxAgeSeconds = 10;
    static inline const QString kFeatureSelectorRoute = QStringLiteral("/feature-selector");

    ZephoraManager(ZephoraContext &context, FeatureManager &features,
                   RecognitionCacheManager &caches, AdaptiveTimeoutManager &timeouts,
                   Clock &clock = Clock::system());
    ~ZephoraManager();
    ZephoraManager(const ZephoraManager &) = delete;
    ZephoraManager &operator=(const ZephoraManager &) = delete;

    static ZephoraManager &instance(); // the one the root made; glue code only

    // The QR holder; none prunes the QR tool wherever a QR recognition would have run.
    void setQrCodeProbe(QrCodeProbe *probe) { m_qrProbe = probe; }

    static bool isExecuting();
    static void setExecuting(bool executing);
    const std::optional<QDateTime> &lastExecutionTime() const { return m_lastExecutionTime; }
    qint64 zephoraVersion() const { return m_zephoraVersion; }

    // The hotkey's key-down: one run, or a refusal.
    QCoro::Task<> go();
    // Indices into getZephoraFeatures(), as a reorderable list reports them.
    void onReorder(int oldIndex, int newIndex);
    // The chooser's confirmation: starts the chosen feature with the run's content and clears
    // the busy flag, also when the start fails at once.
    Result<void> runCandidate(const CandidatesResult &candidate,
                              std::optional<ClipboardItems> screenTexts,
                              std::optional<ClipboardItems> clipboard, qint64 version);

private:
    QCoro::Task<> executeZephoraAction();
    QCoro::Task<std::optional<ClipboardItems>> readScreenTexts();
    std::optional<ClipboardItems> readClipboard();
    QCoro::Task<> runLanguageProbe(QString text, qint64 version, qint64 probeStart);
    QCoro::Task<> runImageProbe(QByteArray image, qint64 version, qint64 probeStart);
    QCoro::Task<> runQrProbe(QByteArray image, qint64 version, qint64 probeStart);
    // The work behind the time limits: it runs to its end even when the wait for it does not.
    QCoro::Task<bool> detectLanguageOf(QString text, qint64 version);
    QCoro::Task<bool> recognizeImageOf(QByteArray image, qint64 version);
    QCoro::Task<bool> recognizeQrCodeOf(QrCodeProbe *probe, QByteArray image, qint64 version);
    qint64 elapsedMs(qint64 since) const;

    ZephoraContext &m_context;
    FeatureManager &m_features;
    RecognitionCacheManager &m_caches;
    AdaptiveTimeoutManager &m_timeouts;
    Clock &m_clock;
    QrCodeProbe *m_qrProbe = nullptr;
    std::optional<QDateTime> m_lastExecutionTime;
    qint64 m_zephoraVersion = 0;
    static inline ZephoraManager *s_instance = nullptr;
};
