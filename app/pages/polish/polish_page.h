#pragma once

#include "widgets/page_lifecycle_mixin.h"

#include <QMap>
#include <QVariant>
#include <QWidget>

#include <functional>

class ActionButton;
class ExplainResultCard;
class PolishManagerProvider;
class PolishResultCard;
class QLabel;
class ExactTextEdit;
class QPushButton;
class QVBoxLayout;
class Speech;
class WorkspaceInputBox;

// The polish and explain page, route "/polish": the input, the main mode (explain or polish),
// the polish style, the explain counter and one result card per enabled polish engine. All work
// state lives in the polish holder; the page keeps only which cards are expanded and the run it
// last reset them for. Leaving the page (or half of it going out of sight) cancels the running
// requests. Owned by the route stack.
class PolishPage final : public QWidget, public PageLifecycleMixin
{
    Q_OBJECT

public:
    // The route side of the page; the route table wires it, tests record it.
    struct Navigation
    {
        std::function<void(QString route, QVariant arguments)> push;
        std::function<void(QString route)> go; // replaces the current page
    };

    static constexpr int kInputLines = 4;

    PolishPage(PolishManagerProvider &polish, Speech *speech, Navigation navigation,
               QWidget *parent = nullptr);
    ~PolishPage() override;

    // The counter's n: UTF-16 code units of the text without white space at both ends.
    static int counterLength(const QString &text);

    const QMap<QString, bool> &expandedStates() const { return m_expandedStates; }
    QList<PolishResultCard *> polishCards() const { return m_polishCards; }
    QList<ExplainResultCard *> explainCards() const { return m_explainCards; }
    PolishResultCard *polishCard(const QString &engineId) const;
    ExplainResultCard *explainCard(const QString &engineId) const;

    void toggleExpanded(const QString &engineId);
    void setExpanded(const QString &engineId, bool expanded);
    // The action button: explain or polish the trimmed input.
    void submit();

protected:
    void onPageDeactivated() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildInput();
    QWidget *buildActionRow();
    void retranslate();
    void render();
    void renderModes();
    void renderCounter();
    void renderResults();
    void resetExpandedForNewRun();
    void syncCards();
    void openEngineSettings();

    PolishManagerProvider &m_polish;
    Speech *m_speech;
    Navigation m_navigation;
    QMap<QString, bool> m_expandedStates;
    int m_lastSeenRunCounter = -1;
    QStringList m_cardIds;
    bool m_cardsExplain = false;
    int m_renderedModes = -1;

    QPushButton *m_explainMode = nullptr;
    QPushButton *m_polishMode = nullptr;
    ExactTextEdit *m_input = nullptr;
    WorkspaceInputBox *m_inputBox = nullptr;
    QLabel *m_submitHint = nullptr;
    QWidget *m_styles = nullptr;
    QList<QPushButton *> m_styleChips;
    QWidget *m_counter = nullptr;
    QLabel *m_counterIcon = nullptr;
    QLabel *m_counterText = nullptr;
    ActionButton *m_action = nullptr;
    QPushButton *m_addEngine = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QWidget *m_results = nullptr;
    QList<PolishResultCard *> m_polishCards;
    QList<ExplainResultCard *> m_explainCards;
};
