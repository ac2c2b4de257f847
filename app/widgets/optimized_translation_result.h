#pragma once

#include "models/engine.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"
#include "widgets/frame_repaint.h"
#include "widgets/speaker_voice.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <optional>

class ActionButton;
class CollapsibleText;
class EngineIcon;
class EnginesProvider;
class FavoriteProvider;
class FoldBox;
class LoadingDotsWidget;
class QLabel;
class QToolButton;
class QVBoxLayout;
class RotatingIcon;
class TranslateManagerProvider;

// What one card shows, selected from the state holders for its engine.
struct CardValues
{
    int currentTranslationId = 0;
    bool isLoading = false;
    std::optional<TranslationResult> result;
    std::optional<LearningTranslationResult> learningResult;
    QString storedMode; // the engine's stored display mode; empty when it has none
    bool outsideRun = false; // the translation shown was made before the engine took part

    QString displayMode() const { return storedMode.isEmpty() ? QStringLiteral("1") : storedMode; }
    bool failed() const;
    bool succeeded() const;
    // No result, because the engine was added or switched on after the translation shown.
    bool awaitsItsFirstRun() const;
};

// One engine's result card on the translate page: the engine, its progress and its streamed
// answer (a translation or a word study), with expand/collapse, display modes, retry, copy,
// speech and the favorite star. It keeps no results: every value comes from the state holders.
// A streamed chunk of its own engine repaints this card alone, at most once per frame (16 ms).
// Expanding and collapsing fold the body (FoldBox) and turn the arrow together; a fold ends by
// asking the page for a window resize.
class OptimizedTranslationResult final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = FrameRepaint::kFrameMs;
    static constexpr int kHeaderHeight = 50;
    // The learning answer's code that collapses the card at a new run.
    static constexpr int kCollapseErrorCode = -99;

    enum class Body {
        empty,
        error,
        learning,
        learningError,
        normal
    };

    // The page's side of the card.
    struct PageHooks
    {
        std::function<bool(const QString &engineId)> isExpanded; // absent counts as expanded
        std::function<void(const QString &engineId, std::optional<bool> status)> expand;
        std::function<QString()> inputText; // the input field's text, untrimmed
        std::function<void()> resize;
        std::shared_ptr<SpeechTurn> speechTurn; // shared with the page; none: the engine's
    };

    OptimizedTranslationResult(Engine engine, TranslateManagerProvider &translate,
                               EnginesProvider &engines, FavoriteProvider &favorites,
                               Speech *speech, PageHooks hooks, QWidget *parent = nullptr);
    ~OptimizedTranslationResult() override;

    static CardValues select(const TranslateManagerProvider &translate,
                             const EnginesProvider &engines, const QString &engineId);
    static Body bodyKind(const CardValues &values);
    // The small grey line under the engine's name; empty when there is none.
    static QString modelLine(const Engine &engine);
    // The display-mode menu's text of a mode ("1", "2" or "3").
    static QString modeText(const QString &mode);

    const Engine &engine() const { return m_engine; }
    const CardValues &values() const { return m_values; }
    bool isExpanded() const;
    Body shownBody() const { return m_shownBody; }
    int renderCount() const { return m_renders; }

    // The page took the card off: it follows the holders no more and asks the page for nothing.
    void detach();
    // Shows its texts in the interface language now in force.
    void retranslate();
    // Shows `values` now (the holders' notifications end here, one frame later).
    void apply(CardValues values);
    // Re-reads the page's expansion entry; on screen the body folds to it.
    void syncExpanded();
    FoldBox &fold() const { return *m_fold; }
    // What the body's height still changes by before its running fold ends; 0 when none runs.
    int foldRemaining() const;
    // Degrees the right-pointing arrow is turned: 90 (down) expanded, 180 (left) collapsed.
    double arrowAngle() const;
    void clickHeader();
    void chooseMode(const QString &mode);
    void retry();
    void toggleFavorite();
    void toggleLearningFavorite();
    void copyTranslation();
    void speakTranslation();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void schedule() { m_frame.schedule(); }
    void refresh();
    void followEngine();
    void renderHeader();
    void renderBody();
    void renderNormal();
    void renderReasoning(const TranslationResult &result);
    QLabel *itemLabel();
    void renderLearning();
    QString starName() const;
    void renderFavorite();
    void translateAlone();
    QString sourceLanguageName(const QString &unknown) const;
    QString targetLanguageName(const QString &unknown) const;

    Engine m_engine;
    TranslateManagerProvider &m_translate;
    EnginesProvider &m_engines;
    FavoriteProvider &m_favorites;
    Speech *m_speech;
    std::unique_ptr<Speech> m_voice; // m_speech, marking this card as the speaker
    PageHooks m_hooks;
    CardValues m_values;
    int m_lastTranslationId = -1;
    int m_renders = 0;
    Body m_shownBody = Body::empty;
    QString m_shownLearningId;
    FrameRepaint m_frame{this, &OptimizedTranslationResult::refresh};

    EngineIcon *m_icon;
    QLabel *m_name;
    LoadingDotsWidget *m_dots;
    QLabel *m_model;
    QLabel *m_status;
    QToolButton *m_retry;
    RotatingIcon *m_arrow;
    QToolButton *m_menu;
    QWidget *m_body;
    FoldBox *m_fold = nullptr;
    QLabel *m_error;
    QLabel *m_outsideHint;
    QFrame *m_reasoningBox;
    CollapsibleText *m_reasoning;
    QWidget *m_items;
    QVBoxLayout *m_itemsLayout;
    QWidget *m_actions;
    ActionButton *m_favorite;
    ActionButton *m_speak;
    ActionButton *m_copy;
    QWidget *m_learning;
    QWidget *m_learningContent = nullptr;
    ActionButton *m_learningFavorite;
    ActionButton *m_learningCopy;
};
