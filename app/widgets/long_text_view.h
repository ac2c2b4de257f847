#pragma once

#include <QPlainTextEdit>

class QLabel;

// A text too long for a label: a label lays all of it out again at every size question and
// grows past what a window can show, so a long answer reads in a box of its own height that
// lays out only what is in sight and takes a streamed answer's new end without laying out the
// rest again.
class LongTextView final : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Characters from which a label's layout costs more than a frame.
    static constexpr qsizetype kLongText = 16 * 1024;
    static constexpr int kHeight = 480;

    explicit LongTextView(QWidget *parent = nullptr);

    // Shows `text`; a text that goes on from the one shown adds only its new end.
    void showText(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// A plain text read in a label while short and, once long, in a LongTextView that stands in the
// label's place (made at the first long text). An empty text hides both.
class LongTextSlot final
{
public:
    // `label` sits in a box layout of its parent; the view is named `viewName`.
    LongTextSlot(QLabel *label, QString viewName);

    void show(const QString &text);
    QLabel *label() const { return m_label; }
    LongTextView *view() const { return m_view; }

private:
    LongTextView *ensureView();

    QLabel *m_label;
    QString m_viewName;
    LongTextView *m_view = nullptr;
};
