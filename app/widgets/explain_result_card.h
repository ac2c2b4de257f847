#pragma once

#include "models/engine.h"
#include "models/explain_result.h"
#include "widgets/polish_result_card.h"

#include <QFrame>
#include <QTimer>

#include <optional>

class EngineIcon;
class FoldBox;
class LoadingDotsWidget;
class PolishManagerProvider;
class QLabel;
class QToolButton;
class Speech;

// What an explanation card shows, selected from the polish holder for its engine.
struct ExplainCardValues
{
    std::optional<ExplainResult> result;
    bool isLoading = false;

    bool failed() const { return result && result->errorCode.has_value(); }
    QString explanation() const { return result ? result->explanation : QString(); }
    // The status icon and the arrow show once the engine is done with something to show.
    bool finished() const { return !isLoading && (failed() || !explanation().isEmpty()); }

    bool operator==(const ExplainCardValues &other) const;
};

// One engine's card in explain mode: the engine and its progress, then the explanation in
// blocks (explanation with phonetics and speech, key points, detailed analysis, context), or the
// failure in a red box. Keeps no results; a chunk of its own engine repaints this card alone, at
// most once a frame.
class ExplainResultCard final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;

    ExplainResultCard(Engine engine, PolishManagerProvider &polish, Speech *speech,
                      PolishCardHooks hooks, QWidget *parent = nullptr);

    static ExplainCardValues select(const PolishManagerProvider &polish, const QString &engineId);
    // "zh-CN" when the text holds a CJK ideograph (U+4E00 to U+9FA5), else "en-US".
    static QString detectLanguage(const QString &text);

    const Engine &engine() const { return m_engine; }
    const ExplainCardValues &values() const { return m_values; }
    bool isExpanded() const;
    int renderCount() const { return m_renders; }

    // The page took the card off: it follows the holder no more and asks the page for nothing.
    void detach();
    // Shows its texts in the interface language now in force.
    void retranslate() { render(); }
    // Shows `values` now; refresh() shows the holder's (its notifications end there).
    void apply(ExplainCardValues values);
    void refresh();
    // Re-reads the page's expansion entry; on screen the body folds and fades to it.
    void syncExpanded();
    FoldBox &fold() const { return *m_fold; }
    void pressArrow();
    void copyExplanation();
    // Speaks a text in the language its characters suggest.
    void speakText(const QString &text);
    void speakInput();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void schedule();
    void followEngine();
    void render();
    QWidget *block(const QString &name, const QString &icon, const QColor &color,
                   const QString &title, QLabel **titleLabel);

    Engine m_engine;
    PolishManagerProvider &m_polish;
    Speech *m_speech;
    PolishCardHooks m_hooks;
    ExplainCardValues m_values;
    int m_renders = 0;
    QTimer m_frame;

    EngineIcon *m_icon;
    QLabel *m_name;
    LoadingDotsWidget *m_dots;
    QLabel *m_model;
    QLabel *m_status;
    QToolButton *m_arrow;
    QWidget *m_body;
    FoldBox *m_fold = nullptr;
    QFrame *m_errorBox;
    QLabel *m_error;
    QWidget *m_content;
    QWidget *m_explanationBlock;
    QLabel *m_explainTitle = nullptr;
    QWidget *m_phoneticRow;
    QLabel *m_phonetic;
    QLabel *m_explanation;
    QToolButton *m_copy;
    QWidget *m_keyPointsBlock;
    QLabel *m_keyPoints;
    QWidget *m_analysisBlock;
    QLabel *m_analysis;
    QWidget *m_contextBlock;
    QLabel *m_context;
};
