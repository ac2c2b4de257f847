#include "widgets/long_text_view.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

namespace {

// The box layout, at any depth under `layout`, that holds `widget`.
QBoxLayout *boxHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout *inner = boxHolding(layout->itemAt(i)->layout(), widget))
            return inner;
    }
    return nullptr;
}

} // namespace

LongTextView::LongTextView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_more(new QTimer(this))
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFixedHeight(kHeight);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    // The rest of a long text goes in at the next turns, once the events waiting are handled.
    m_more->setInterval(0);
    connect(m_more, &QTimer::timeout, this, &LongTextView::putMore);
}

bool LongTextView::suits(const QString &text)
{
    if (text.size() > kLongText)
        return true;
    if (text.size() <= kLongRun)
        return false;
    // A place to break comes after the blanks that end a run.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype last = 0, at = 0; (at = breaks.toNextBoundary()) >= 0; last = at) {
        qsizetype end = at;
        while (end > last && text.at(end - 1).isSpace())
            --end;
        if (end - last > kLongRun)
            return true;
    }
    return false;
}

void LongTextView::showText(const QString &text)
{
    if (text == m_text)
        return;
    if (m_text.isEmpty() || !text.startsWith(m_text)) {
        clear();
        m_shown = 0;
        m_paragraph = 0;
    }
    m_text = text;
    putMore();
}

void LongTextView::putMore()
{
    QElapsedTimer turn;
    turn.start();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const qsizetype until = m_shown + kTurnChars;
    while (!isComplete() && m_shown < until && turn.elapsed() < kTurnMs)
        end.insertText(nextPiece(kPieceChars));
    if (isComplete())
        m_more->stop();
    else if (!m_more->isActive())
        m_more->start();
}

QString LongTextView::nextPiece(qsizetype room)
{
    QString piece;
    while (m_shown < m_text.size() && piece.size() < room) {
        if (m_paragraph >= kMaxParagraph) {
            if (m_text.at(m_shown - 1).isHighSurrogate()) {
                piece += m_text.at(m_shown++); // a pair stays in one paragraph
                ++m_paragraph;
                continue;
            }
            piece += QChar::ParagraphSeparator;
            m_paragraph = 0;
        }
        const qsizetype start = m_shown - m_paragraph; // of the last paragraph, in the text
        const qsizetype bound = start + kMaxParagraph;
        qsizetype until = std::min(m_text.size(), m_shown + room - piece.size());
        bool ends = false;
        if (bound < m_text.size() && until >= bound) {
            until = paragraphEnd(std::max(m_shown, start + kMaxParagraph / 2), bound);
            ends = true;
        } else if (until < m_text.size() && until > m_shown
                   && m_text.at(until - 1).isHighSurrogate()) {
            --until; // a pair stays in one piece
        }
        if (until <= m_shown)
            break;
        const qsizetype from = piece.size();
        piece += QStringView(m_text).sliced(m_shown, until - m_shown);
        // One character for each of the text's: offsets map to the text by the paragraph count.
        for (qsizetype i = from; i < piece.size(); ++i) {
            switch (piece.at(i).unicode()) {
            case u'\n':
            case QChar::ParagraphSeparator:
                piece[i] = QChar::LineSeparator; // a line break inside the paragraph
                break;
            case u'\r': // a line break follows or none is meant
                piece[i] = QChar(0x200b);
                break;
            case 0xfdd0: // Qt's frame marks would cut the paragraph
            case 0xfdd1:
                piece[i] = QChar::ReplacementCharacter;
                break;
            default:
                break;
            }
        }
        // A paragraph ending at a line feed ends the line already.
        if (ends && piece.back() == QChar::LineSeparator)
            piece.back() = QChar(0x200b);
        m_paragraph += until - m_shown;
        m_shown = until;
        if (ends)
            m_paragraph = kMaxParagraph;
    }
    return piece;
}

qsizetype LongTextView::paragraphEnd(qsizetype from, qsizetype limit) const
{
    // After the last line feed, else the last blank, in the paragraph's second half.
    const QStringView window = QStringView(m_text).sliced(from, limit - from);
    if (const qsizetype feed = window.lastIndexOf(u'\n'); feed >= 0)
        return from + feed + 1;
    for (qsizetype i = window.size() - 1; i >= 0; --i) {
        if (window.at(i).isSpace())
            return from + i + 1;
    }
    // None: anywhere that keeps a pair of surrogates together, one past the bound if need be.
    if (!m_text.at(limit - 1).isHighSurrogate())
        return limit;
    return limit - 1 > from ? limit - 1 : limit + 1;
}

qsizetype LongTextView::textOffset(int position) const
{
    // Every paragraph break of the document is the view's own: the text has no character there.
    return position - document()->findBlock(position).blockNumber();
}

QMimeData *LongTextView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    const qsizetype start = textOffset(selection.selectionStart());
    auto *data = new QMimeData;
    data->setText(m_text.mid(start, textOffset(selection.selectionEnd()) - start));
    return data;
}

LongTextSlot::LongTextSlot(QLabel *label, QString viewName)
    : m_label(label)
    , m_viewName(std::move(viewName))
{}

void LongTextSlot::show(const QString &text)
{
    const bool isLong = LongTextView::suits(text);
    // The one not in use drops its text: a megabyte kept twice, or laid out in a hidden label,
    // is what the view is there to spare.
    if (isLong) {
        m_label->hide();
        m_label->clear();
        LongTextView *view = ensureView();
        view->showText(text);
        view->show();
        return;
    }
    if (m_view) {
        m_view->hide();
        m_view->showText(QString());
    }
    if (m_label->text() != text)
        m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

LongTextView *LongTextSlot::ensureView()
{
    if (m_view)
        return m_view;
    QWidget *parent = m_label->parentWidget();
    m_view = new LongTextView(parent);
    m_view->setObjectName(m_viewName);
    // Read in the label's type, whatever a style sheet made of it.
    m_label->ensurePolished();
    m_view->setFont(m_label->font());
    m_view->hide();
    if (QBoxLayout *box = boxHolding(parent->layout(), m_label)) {
        const int at = box->indexOf(m_label);
        box->insertWidget(at + 1, m_view, box->stretch(at), box->itemAt(at)->alignment());
    }
    return m_view;
}
