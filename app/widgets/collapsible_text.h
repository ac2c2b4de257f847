#pragma once

#include "widgets/long_text_view.h"

#include <QFrame>

class FoldAnimation;
class LoadingDotsWidget;
class QLabel;
class RotatingIcon;

// A fold-out box for an engine's reasoning text. The header shows a brain icon, "thinking" while
// the text is still growing (with pulsing dots) or "think" with "expand"/"collapse" otherwise,
// and an arrow; clicking the header folds the text in or out, also while thinking, and turns the
// arrow half a turn (FoldAnimation, reversing from where it is). Hovering tints the header blue.
// The text is laid out only while unfolded, and a long one reads in a LongTextView.
class CollapsibleText final : public QFrame
{
    Q_OBJECT

public:
    CollapsibleText(const QString &text, bool isThinking, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setThinking(bool isThinking);
    bool isExpanded() const { return m_expanded; }
    bool isHovered() const { return m_hovered; }
    void toggle();
    // Shows its labels in the interface language now in force.
    void retranslate() { render(); }
    // Degrees the down arrow is turned: 0 folded, 180 unfolded, in between while it turns.
    double arrowAngle() const;
    FoldAnimation &arrowTurn() { return *m_turn; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void showBody();

    QString m_text;
    bool m_thinking;
    bool m_expanded = false;
    bool m_hovered = false;
    QFrame *m_header;
    QLabel *m_brain;
    QLabel *m_label;
    LoadingDotsWidget *m_dots;
    QLabel *m_hint;
    RotatingIcon *m_arrow;
    QLabel *m_body;
    LongTextSlot m_bodyText;
    FoldAnimation *m_turn;
};
