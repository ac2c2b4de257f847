#pragma once

#include <QFrame>

class LoadingDotsWidget;
class QLabel;

// A fold-out box for an engine's reasoning text. The header shows a brain icon, "thinking" while
// the text is still growing (with pulsing dots) or "think" with "expand"/"collapse" otherwise,
// and an arrow; clicking the header folds the text in or out, also while thinking. Hovering tints
// the header blue.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    QString m_text;
    bool m_thinking;
    bool m_expanded = false;
    bool m_hovered = false;
    QFrame *m_header;
    QLabel *m_brain;
    QLabel *m_label;
    LoadingDotsWidget *m_dots;
    QLabel *m_hint;
    QLabel *m_arrow;
    QLabel *m_body;
};
