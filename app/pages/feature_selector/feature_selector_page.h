#pragma once

#include "core/result.h"
#include "features/zephora_manager.h"
#include "widgets/page_lifecycle_mixin.h"

#include <QList>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class FeatureChip;
class PageWindow;
class QLabel;

// What the chooser reaches outside the page; the route table wires the navigation service and
// the one-key action's manager (pages do not reach into the router).
struct FeatureSelectorHooks
{
    // Starts the chosen feature with the run's content without waiting for it; an error when it
    // failed at once.
    std::function<Result<void>(const CandidatesResult &candidate,
                               std::optional<ClipboardItems> screenTexts,
                               std::optional<ClipboardItems> clipboard, qint64 version)>
            runCandidate;
    // The route shown, without its query.
    std::function<QString()> currentRouteName;
    // Back to the previous route.
    std::function<void()> goBack;
};

// The feature chooser, route "/feature-selector": one chip per candidate feature of a one-key
// run, picked with the arrows, Q, Enter or Space, or a click; Escape or losing the window focus
// dismisses it. Confirming runs the chosen feature with the run's content (the feature's own page
// then replaces this one); a single candidate is confirmed at once. Sizes the window to its
// content and centres it. Every exit clears the action's busy flag. Owned by the route stack;
// UI thread only.
class FeatureSelectorPage final : public QWidget, public PageLifecycleMixin
{
    Q_OBJECT

public:
    static inline const QString kRoute = QStringLiteral("/feature-selector");
    // The fixed instruction line above the chips.
    static inline const QString kInstructions =
            QStringLiteral("操作说明：←/→ 切换 · Enter/空格 确认 · Esc 取消 · Q 快速切换");
    static constexpr int kMinimumWindowWidth = 400;
    static constexpr int kWindowExtraWidth = 30;
    static constexpr int kWindowExtraHeight = 15;
    // Unscaled waits of the window fitting: after the frame, and before retrying an unplaced page.
    static constexpr std::chrono::milliseconds kFitDelay{50};
    static constexpr std::chrono::milliseconds kFitRetryDelay{100};
    // Attempts before the window is shown without fitting, so an unplaced page cannot retry
    // forever.
    static constexpr int kMaxFitAttempts = 20;

    FeatureSelectorPage(FeatureSelectorArguments arguments, FeatureSelectorHooks hooks,
                        QWidget *parent = nullptr);
    ~FeatureSelectorPage() override;

    // The window size for content of `content`: at least kMinimumWindowWidth wide.
    static QSize windowSizeFor(QSize content);

    const QList<CandidatesResult> &features() const { return m_features; }
    int selectedIndex() const { return m_selectedIndex; }
    // The padded column the window is fitted to.
    QWidget *content() const { return m_content; }
    // The attempts of the window fitting so far.
    int fitAttempts() const { return m_fitAttempts; }

    // The window lost the focus while the chooser is shown: it is dismissed.
    void onWindowBlur();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Without a title bar the window has no frame: the page draws its edge.
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void setSelectedIndex(int index);
    void changeIndex();
    void moveLeft();
    void moveRight();
    void confirm();
    void runFeature(const CandidatesResult &candidate);
    void back();
    void setUpWindow();
    void scheduleFit();
    void fitWindowToContent();
    bool contentLaidOut() const;

    QList<CandidatesResult> m_features;
    std::optional<ClipboardItems> m_screenTexts;
    std::optional<ClipboardItems> m_clipboard;
    std::optional<qint64> m_version;
    FeatureSelectorHooks m_hooks;
    int m_selectedIndex = 0;
    // One run per chooser: a second Enter or click before the feature's page replaces this one
    // must not start the feature again.
    bool m_confirmed = false;
    bool m_leaving = false;
    int m_fitAttempts = 0;
    PageWindow *m_window = nullptr;

    QWidget *m_content;
    QLabel *m_instructions;
    QList<FeatureChip *> m_chips;
};
