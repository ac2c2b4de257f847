#pragma once

#include "models/explain_result.h"
#include "widgets/engine_result_card.h"
#include "widgets/long_text_view.h"

#include <memory>
#include <optional>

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
// failure in a red box.
class ExplainResultCard final : public EngineResultCard
{
    Q_OBJECT

public:
    ExplainResultCard(Engine engine, PolishManagerProvider &polish, Speech *speech,
                      PolishCardHooks hooks, QWidget *parent = nullptr);
    ~ExplainResultCard() override;

    static ExplainCardValues select(const PolishManagerProvider &polish, const QString &engineId);
    // "zh-CN" when the text holds a CJK ideograph (U+4E00 to U+9FA5), else "en-US".
    static QString detectLanguage(const QString &text);

    const ExplainCardValues &values() const { return m_values; }

    void retranslate() override { render(); }
    // Shows `values` now; refresh() shows the holder's (its notifications end there).
    void apply(ExplainCardValues values);
    void refresh() override;
    // On screen the body folds and fades to the page's entry.
    void syncExpanded() override;
    void pressArrow();
    void copyExplanation();
    // Speaks a text in the language its characters suggest.
    void speakText(const QString &text);
    void speakInput();

protected:
    bool isStale() const override;

private:
    void render();
    QWidget *block(const QString &name, const QString &icon, const QColor &color,
                   const QString &title, QLabel **titleLabel);

    // The page's speech with a voice of the card's own: a page that spoke before and goes
    // stops the engine only while the words are its own. None: no speech.
    std::unique_ptr<Speech> m_voice;
    ExplainCardValues m_values;

    QToolButton *m_arrow;
    QWidget *m_body;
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
    // A long text of a block reads in a view in its label's place.
    std::optional<LongTextSlot> m_explanationText;
    std::optional<LongTextSlot> m_keyPointsText;
    std::optional<LongTextSlot> m_analysisText;
    std::optional<LongTextSlot> m_contextText;
};
