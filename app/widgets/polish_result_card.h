#pragma once

#include "models/engine.h"
#include "models/polish_result.h"

#include <QFrame>
#include <QTimer>

#include <functional>
#include <optional>

class CollapsibleText;
class EngineIcon;
class FoldBox;
class LoadingDotsWidget;
class PolishManagerProvider;
class QLabel;
class QMenu;
class QToolButton;
class RotatingIcon;

// The page's side of a polish or explanation card: which cards are expanded lives in the page.
struct PolishCardHooks
{
    std::function<bool(const QString &engineId)> isExpanded; // absent counts as expanded
    std::function<void(const QString &engineId)> toggle;
    std::function<void(const QString &engineId, bool expanded)> setExpanded;
};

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
// retry, copy, expand/collapse and the display-mode menu. It keeps no results: every value comes
// from the holder, and a chunk of its own engine repaints this card alone, at most once a frame.
// Expanding and collapsing fold the body (FoldBox) and turn the arrow together.
class PolishResultCard final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;

    enum class Body {
        empty,
        error,
        answer
    };

    PolishResultCard(Engine engine, PolishManagerProvider &polish, PolishCardHooks hooks,
                     QWidget *parent = nullptr);

    static PolishCardValues select(const PolishManagerProvider &polish, const QString &engineId);
    static Body bodyKind(const PolishCardValues &values);
    // The small grey line under the name: the model's name, else the custom model, else empty.
    static QString modelLine(const Engine &engine);
    // A card's header (icon, name, model line) brought up to date with its engine's record.
    static void showEngine(const Engine &engine, EngineIcon &icon, QLabel &name, QLabel &model);
    // Copies a non-empty text and tells the user how it went; an empty text does nothing.
    static void copyText(const QString &text);
    // The display-mode menu's text of a mode ("1", "2" or "3").
    static QString modeText(const QString &mode);

    const Engine &engine() const { return m_engine; }
    const PolishCardValues &values() const { return m_values; }
    bool isExpanded() const;
    Body shownBody() const { return m_shownBody; }
    int renderCount() const { return m_renders; }
    QMenu *modeMenu() const { return m_menuList; }

    // The page took the card off: it follows the holder no more and asks the page for nothing.
    void detach();
    // Shows its texts in the interface language now in force.
    void retranslate();
    // Shows `values` now; refresh() shows the holder's (its notifications end there).
    void apply(PolishCardValues values);
    void refresh();
    // Re-reads the page's expansion entry; on screen the body folds to it.
    void syncExpanded();
    FoldBox &fold() const { return *m_fold; }
    // Degrees the right-pointing arrow is turned: 90 (down) expanded, 180 (left) collapsed.
    double arrowAngle() const;
    void pressArrow();
    void chooseMode(const QString &mode);
    void retry();
    void copyAnswer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void schedule();
    void followEngine();
    void render();

    Engine m_engine;
    PolishManagerProvider &m_polish;
    PolishCardHooks m_hooks;
    PolishCardValues m_values;
    int m_renders = 0;
    Body m_shownBody = Body::empty;
    QTimer m_frame;

    EngineIcon *m_icon;
    QLabel *m_name;
    LoadingDotsWidget *m_dots;
    QLabel *m_model;
    QLabel *m_status;
    QToolButton *m_retry;
    QToolButton *m_copy;
    QToolButton *m_arrow;
    RotatingIcon *m_arrowIcon;
    QToolButton *m_menu;
    QMenu *m_menuList;
    QWidget *m_body;
    FoldBox *m_fold = nullptr;
    QLabel *m_error;
    CollapsibleText *m_reasoning;
    QLabel *m_answer;
};
