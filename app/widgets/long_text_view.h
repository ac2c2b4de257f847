#pragma once

#include <QPlainTextEdit>

class QLabel;
class QMimeData;
class QTimer;

// A text too long for a label: a label lays all of it out again at every size question and
// grows past what a window can show, so a long answer reads in a box of its own height that
// lays out only what is in sight. Qt lays a paragraph out whole, and one without break points
// in far more than linear time, so the view's paragraphs are cut at a bound of their own (at a
// line feed or a blank where there is one; the text's own line feeds become line breaks inside
// them) and a long text goes in over several turns of the event loop, the first part at once:
// no turn holds the interface up however the text is shaped. A copy of a selection gives the
// text as it was, without the view's own cuts. UI thread only.
class LongTextView final : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Characters from which a label's layout costs more than a frame.
    static constexpr qsizetype kLongText = 16 * 1024;
    // The longest run without a place to break that a label may hold: a label lays a text that is
    // one such run out at many times its cost per character, again at every size question.
    static constexpr qsizetype kLongRun = 1024;
    static constexpr int kHeight = 480;
    // The most characters of one of the view's paragraphs.
    static constexpr qsizetype kMaxParagraph = 2048;
    // What one turn of the event loop puts into the view: pieces of a count of characters, for
    // as long as the time allows and at most a count of characters in all.
    static constexpr qsizetype kPieceChars = 64 * 1024;
    static constexpr qsizetype kTurnChars = 256 * 1024;
    static constexpr qint64 kTurnMs = 8;

    explicit LongTextView(QWidget *parent = nullptr);

    // Whether a text reads in this view rather than in a label: past kLongText, or holding a run
    // past kLongRun.
    static bool suits(const QString &text);

    // Shows `text`; a text that goes on from the one shown adds only its new end.
    void showText(const QString &text);
    const QString &text() const { return m_text; }
    // Whether all of the text is in the view (a long one goes in over several turns).
    bool isComplete() const { return m_shown == m_text.size(); }

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    void putMore();
    // The next piece of the view's text from where the text shown ends, at most `room` long.
    QString nextPiece(qsizetype room);
    qsizetype paragraphEnd(qsizetype from, qsizetype limit) const;
    // Where a position of the view's document stands in the text.
    qsizetype textOffset(int position) const;

    QString m_text;
    qsizetype m_shown = 0; // the text before this is in the document
    qsizetype m_paragraph = 0; // the characters of the document's last paragraph
    QTimer *m_more;
};

// A plain text read in a label while a label suits it and, once long (LongTextView::suits), in a
// LongTextView that stands in the label's place (made at the first long text). An empty text hides
// both.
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
