#pragma once

#include "models/polish_result.h"
#include "widgets/engine_result_card.h"
#include "widgets/long_text_view.h"

#include <optional>

class CollapsibleText;
class QLabel;
class QMenu;
class QToolButton;
class RotatingIcon;

// What a polish card shows, selected from the polish holder for its engine.
struct PolishCardValues
{
    std::optional<PolishResult> result;
    bool isLoading = false;
    bool isDone = false;
    QString storedMode; // empty when the engine has none

    QString displayMode() const { return storedMode.isEmpty() ? QStringLiteral("1") : storedMode; }
    bool failed() const { return result && result->errorCode.has_value(); }
    QString answer() const { return result ? result->text : QString(); }
    QString reasoning() const
    {
        return result ? result->reasoningContent.value_or(QString()) : QString();
    }
    bool thinking() const { return !reasoning().isEmpty() && answer().isEmpty(); }

    bool operator==(const PolishCardValues &other) const;
};

// One engine's card in polish mode: the engine, its progress and its streamed rewrite, with
// retry, copy, expand/collapse and the display-mode menu. Expanding and collapsing fold the body
// (FoldBox) and turn the arrow together.
class PolishResultCard final : public EngineResultCard
{
    Q_OBJECT

public:
    enum class Body {
        empty,
        error,
        answer
    };

    PolishResultCard(Engine engine, PolishManagerProvider &polish, PolishCardHooks hooks,
                     QWidget *parent = nullptr);

    static PolishCardValues select(const PolishManagerProvider &polish, const QString &engineId);
    static Body bodyKind(const PolishCardValues &values);
    // The display-mode menu's text of a mode ("1", "2" or "3").
    static QString modeText(const QString &mode);

    const PolishCardValues &values() const { return m_values; }
    Body shownBody() const { return m_shownBody; }
    QMenu *modeMenu() const { return m_menuList; }

    void retranslate() override;
    // Shows `values` now; refresh() shows the holder's (its notifications end there).
    void apply(PolishCardValues values);
    void refresh() override;
    // On screen the body folds to the page's entry.
    void syncExpanded() override;
    // Degrees the right-pointing arrow is turned: 90 (down) expanded, 180 (left) collapsed.
    double arrowAngle() const;
    void pressArrow();
    void chooseMode(const QString &mode);
    void retry();
    void copyAnswer();

protected:
    bool isStale() const override;

private:
    void render();

    PolishCardValues m_values;
    Body m_shownBody = Body::empty;

    QToolButton *m_retry;
    QToolButton *m_copy;
    QToolButton *m_arrow;
    RotatingIcon *m_arrowIcon;
    QToolButton *m_menu;
    QMenu *m_menuList;
    QWidget *m_body;
    QLabel *m_error;
    CollapsibleText *m_reasoning;
    QLabel *m_answer;
    // A long answer reads in a view in the label's place.
    LongTextSlot m_answerText;
};
