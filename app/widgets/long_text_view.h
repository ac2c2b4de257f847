#pragma once

#include <QPlainTextEdit>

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
